// The virtual DOS: text output, files in one current directory on the host, the memory arena
// of conventional memory in paragraphs, processes with their PSPs, load-and-execute of
// program files and terminate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/program/pc.h"

namespace pc {

class Machine;

class Dos {
  public:
    static constexpr uint16_t FIRST_FREE_SEGMENT = 0x0800;   // below: vectors, BIOS data, DOS
    static constexpr uint16_t END_OF_CONVENTIONAL = 0xA000;  // 640 KiB
    static constexpr uint16_t PROGRAM_FILE_SEGMENT_LIMIT = 0xA000;

    explicit Dos(Machine& machine);
    ~Dos();

    void print(const char* text);
    DosResult create(const char* name);
    DosResult open(const char* name, uint8_t access);
    DosResult close(uint16_t handle);
    DosResult read(uint16_t handle, void* buffer, uint16_t count);
    DosResult write(uint16_t handle, const void* buffer, uint16_t count);
    DosResult remove(const char* name);
    DosResult seek(uint16_t handle, uint8_t origin, int32_t offset);
    DosResult allocate(uint16_t paragraphs);
    DosResult free(uint16_t segment);
    DosResult resize(uint16_t segment, uint16_t paragraphs);
    DosResult exec(const char* name, const ExecParamBlock& block);
    [[noreturn]] void terminate(uint8_t exit_code);
    uint16_t current_psp() const { return current_psp_; }
    void set_current_psp(uint16_t segment) { current_psp_ = segment; }

    // The first process, for a program built into the host executable.
    int run_root(const std::string& name, const std::string& command_tail, void (*entry)());

    // For the host and tests.
    std::optional<std::filesystem::path> host_path(const char* name) const;  // nullptr: refused
    uint16_t largest_free_block() const;
    uint16_t free_paragraphs() const;
    struct Block {
        uint16_t segment;
        uint16_t paragraphs;
        uint16_t owner;  // PSP segment, 0 = free
    };
    const std::vector<Block>& arena() const { return arena_; }
    // What the last child received: its command tail (without length byte and CR).
    const std::string& last_child_command_tail() const { return last_child_tail_; }
    int last_exit_code() const { return last_exit_code_; }
    void close_all_files();

  private:
    struct OpenFile {
        std::FILE* file;
        std::filesystem::path path;
        uint8_t access;
        uint16_t owner;  // PSP of the process that opened it
    };
    void close_files_of(uint16_t psp);
    static void unbuffered(std::FILE* file);
    static bool no_space(int error);
    void report_full(const std::filesystem::path& path, const char* what);
    static bool plain_name(const char* name);
    std::optional<std::filesystem::path> find_existing(const char* name) const;
    uint16_t new_handle();
    OpenFile* file_for(uint16_t handle);
    DosResult allocate_for(uint16_t paragraphs, uint16_t owner);
    void free_owned_by(uint16_t psp);
    void merge_free();
    uint16_t build_psp(uint16_t segment, uint16_t paragraphs, uint16_t parent, uint16_t environment,
                       const uint8_t* tail, const uint8_t* fcb1, const uint8_t* fcb2);
    uint16_t make_environment(uint16_t owner_after, uint16_t source_env,
                              const std::string& program);
    // `refusal` says why a file that is no program to run was refused.
    DosResult run_program_file(const std::filesystem::path& path, const ExecParamBlock& block,
                               std::string& refusal);

    Machine& machine_;
    std::vector<Block> arena_;
    std::map<uint16_t, OpenFile> files_;
    std::set<std::filesystem::path> reported_full_;  // files a full drive was said of
    uint16_t current_psp_ = 0;
    std::string last_child_tail_;
    int last_exit_code_ = 0;
};

}  // namespace pc
