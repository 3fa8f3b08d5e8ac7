/*
 * Builds a machine on a temporary drive and registers itself as its host, so that pictures, sound
 * and console text reach its own buffers through callbacks while a program runs. Key presses and
 * capture times are queued first and used up as virtual time passes. The drive is declared before
 * the machine, so its directory is removed only after the machine is gone.
 */
#include "platform/testing/machine_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/firmware/bios.h"
#include "platform/chips/keyboard.h"
#include "platform/firmware/scancodes.h"

namespace pc::testing {

namespace fs = std::filesystem;

TempDrive::TempDrive() {
    std::string pattern = (fs::temp_directory_path() / "drive-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp overwrites the X's in place, so it needs a writable buffer ending in a null.
    name.push_back(0);
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary drive");
    path_ = name.data();
}

TempDrive::~TempDrive() {
    std::error_code ec;
    // A directory left without write permission would keep its entries from being deleted. The
    // error_code forms keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempDrive::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> TempDrive::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool TempDrive::exists(const std::string& name) const {
    return fs::exists(path_ / name);
}

std::vector<std::string> TempDrive::names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

MachineFixture::MachineFixture(MachineSettings settings) {
    // These two override whatever the caller's settings say.
    settings.drive = drive_.path();
    settings.real_time = false;
    machine_ = std::make_unique<Machine>(settings);
    scope_ = std::make_unique<MachineScope>(*machine_);
    machine_->set_host(this);
}

MachineFixture::~MachineFixture() {
    // Detached first, so that no late callback reaches buffers already destroyed.
    machine_->set_host(nullptr);
    scope_.reset();
}

void MachineFixture::type(const std::string& keys) {
    for (char c : keys) {
        auto key = key_for_character(c);
        // The characters before an unknown one have already been typed when this throws.
        if (!key) throw std::invalid_argument(std::string("no key types '") + c + "'");
        machine_->bios().type_ahead(key->bios_key());
    }
}

void MachineFixture::press_at(double seconds, uint8_t scancode, double hold_seconds) {
    // Press and release are both counted now, so wait_for_input() stays true until the release has
    // fired.
    pending_key_events_ += 2;
    Keyboard& kbd = machine_->keyboard();
    Timer& down = machine_->add_timer([this, &kbd, scancode] {
        --pending_key_events_;
        kbd.host_scancode(scancode);
    });
    down.arm_at(from_seconds(seconds));
    Timer& up = machine_->add_timer([this, &kbd, scancode] {
        --pending_key_events_;
        kbd.host_scancode(uint8_t(scancode | SCAN_BREAK_BIT));
    });
    up.arm_at(from_seconds(seconds + hold_seconds));
}

void MachineFixture::capture_at(double seconds) {
    capture_times_.push_back(seconds);
    std::sort(capture_times_.begin(), capture_times_.end());
}

int MachineFixture::run(void (*entry)(), const std::string& command_tail) {
    int code = machine_->run_program("program", command_tail, entry);
    // Without this, sound() would lack whatever was not yet rendered when the program ended.
    machine_->audio().render_to(machine_->now());
    return code;
}

void MachineFixture::frame_scanned(Vga& vga, VirtualTime at) {
    // Each requested time gets the last picture completed by then.
    VirtualTime next = vga.next_retrace_start(at);
    // With retraces at 0.100 s and 0.114 s, a request for 0.110 s takes the picture at 0.100 s;
    // one for exactly 0.114 s waits for the next call.
    while (!capture_times_.empty() && from_seconds(capture_times_.front()) < next) {
        captures_[capture_times_.front()] = vga.picture();
        capture_times_.erase(capture_times_.begin());
    }
}

void MachineFixture::audio_frames(const int16_t* left_right, size_t frames) {
    // A frame is a left and a right sample, hence twice as many values as frames.
    sound_.insert(sound_.end(), left_right, left_right + 2 * frames);
}

void MachineFixture::console_text(const char* text, size_t length) {
    console_.append(text, length);
}

bool MachineFixture::wait_for_input(VirtualTime, VirtualTime) {
    return pending_key_events_ > 0;
}

}  // namespace pc::testing
