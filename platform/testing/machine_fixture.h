// A fresh machine for tests: a private drive directory, keys typed ahead or pressed at given
// virtual times, a program run on it, and what it left behind — the screen, the text screen,
// the console output, the files and the sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/chips/vga.h"

namespace pc::testing {

class TempDrive {
  public:
    TempDrive();
    ~TempDrive();
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> names() const;  // sorted

  private:
    std::filesystem::path path_;
};

class MachineFixture : public HostLink {
  public:
    explicit MachineFixture(MachineSettings settings = {});
    ~MachineFixture() override;

    Machine& machine() { return *machine_; }
    TempDrive& drive() { return drive_; }

    // Keys typed ahead into the BIOS buffer (characters as on a US keyboard).
    void type(const std::string& keys);
    // A key pressed at a virtual time and released `hold_seconds` later.
    void press_at(double seconds, uint8_t scancode, double hold_seconds = 0.2);
    // Keeps a copy of the screen as scanned at each of these virtual times.
    void capture_at(double seconds);

    int run(void (*entry)(), const std::string& command_tail = "");

    const std::string& console() const { return console_; }
    std::vector<std::string> text_lines() { return machine_->vga().text_lines(); }
    const std::map<double, ScreenPicture>& captures() const { return captures_; }
    const std::vector<int16_t>& sound() const { return sound_; }  // stereo frames, 48 kHz
    const std::vector<std::filesystem::path>& files_created() const { return created_; }

    // HostLink
    void frame_scanned(Vga& vga, VirtualTime at) override;
    void audio_frames(const int16_t* left_right, size_t frames) override;
    void console_text(const char* text, size_t length) override;
    bool wait_for_input(VirtualTime now, VirtualTime until) override;
    void file_created(const std::filesystem::path& path) override { created_.push_back(path); }

  private:
    TempDrive drive_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<MachineScope> scope_;
    std::string console_;
    std::vector<double> capture_times_;
    std::map<double, ScreenPicture> captures_;
    std::vector<int16_t> sound_;
    std::vector<std::filesystem::path> created_;
    int pending_key_events_ = 0;
};

}  // namespace pc::testing
