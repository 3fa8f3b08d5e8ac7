/*
 * Offers DOS services to the programs on the emulated machine: text output, files, memory blocks
 * and the running of programs. File calls turn a DOS name into a path in the host's drive
 * directory and keep stdio streams in a handle table; memory calls work on an ordered list of
 * blocks, the arena. Both tables record the owning program's PSP segment, taken from current_psp_,
 * so that when a program ends its files and memory can be released together. Programs nest: each
 * run makes an environment and a PSP, calls the entry function, and ends by return or by the
 * ProgramExit that terminate throws. Service calls also advance the machine's virtual time.
 */
#include "platform/firmware/dos.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/firmware/bios.h"
#include "platform/machine/machine.h"
#include "platform/program/program.h"
#include "platform/program/program_loader.h"

namespace pc {

namespace fs = std::filesystem;

namespace {
constexpr uint16_t FIRST_HANDLE = 5;  // 0-4 are the standard devices
// Handles run from 5 to 19, so at most fifteen files are open at once, over all programs together.
constexpr uint16_t HANDLE_LIMIT = 20;
constexpr uint16_t PSP_PARAGRAPHS = 16;
constexpr uint16_t ENVIRONMENT_PARAGRAPHS = 16;
constexpr VirtualTime SERVICE_COST = BUS_SLICE;

// Host errors without a case of their own, a full disk among them, reach the program as access
// denied.
uint16_t error_from_errno(int e) {
    switch (e) {
        case ENOENT:
            return DOS_ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return DOS_ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return DOS_ERROR_TOO_MANY_FILES;
        default:
            return DOS_ERROR_ACCESS_DENIED;
    }
}

// The DOS read-only attribute is the host file's owner-write permission: the same for root,
// who may write anything, and for everyone else.
bool read_only(const fs::path& path) {
    // A path that is missing or cannot be examined counts as not read-only, so the caller's own
    // open or remove reports the real error.
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

DosResult success(uint32_t value = 0) {
    return DosResult{true, 0, value};
}
DosResult failure(uint16_t error, uint32_t value = 0) {
    return DosResult{false, error, value};
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Memory starts as one free block. Its segment lies one paragraph above FIRST_FREE_SEGMENT,
// leaving room for the arena header, and that paragraph is taken off its size as well. An owner of
// 0 marks a block as free throughout.
Dos::Dos(Machine& machine) : machine_(machine) {
    arena_.push_back(Block{uint16_t(FIRST_FREE_SEGMENT + 1),
                           uint16_t(END_OF_CONVENTIONAL - FIRST_FREE_SEGMENT - 1), 0});
}

Dos::~Dos() {
    close_all_files();
}

void Dos::close_all_files() {
    for (auto& [handle, f] : files_) std::fclose(f.file);
    files_.clear();
}

// ---- text ----------------------------------------------------------------------------------

void Dos::print(const char* text) {
    // The text ends at the first '$', which is not printed; a zero byte does not end it, so the
    // caller must supply the '$'. The screen gets the characters one by one, the host link the
    // whole text at once.
    machine_.advance(SERVICE_COST);
    size_t length = 0;
    while (text[length] != '$') ++length;
    for (size_t i = 0; i < length; ++i) machine_.bios().teletype(text[i]);
    if (HostLink* host = machine_.host()) host->console_text(text, length);
}

// ---- names and files -----------------------------------------------------------------------

// Plain 8.3 names only: whatever could reach outside the current directory is refused.
bool Dos::plain_name(const char* name) {
    if (!name) return false;
    std::string n(name);
    // Twelve is the longest 8.3 name: eight characters, the dot and three more.
    if (n.empty() || n.size() > 12) return false;
    for (unsigned char c : n)
        if (c < 0x21 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|' || c >= 0x7F)
            return false;
    size_t dot = n.find('.');
    if (dot == std::string::npos) return n.size() <= 8;
    if (n.find('.', dot + 1) != std::string::npos) return false;
    // GAME.EXE passes with its dot at 4 and three characters after it. A name that begins or ends
    // with a dot fails, which also shuts out "." and "..".
    return dot >= 1 && dot <= 8 && n.size() - dot - 1 <= 3 && n.size() - dot - 1 >= 1;
}

std::optional<fs::path> Dos::host_path(const char* name) const {
    if (!plain_name(name)) return std::nullopt;
    return machine_.settings().drive / name;
}

// DOS names are case-blind: an existing file is found whatever its case on the host.
std::optional<fs::path> Dos::find_existing(const char* name) const {
    // An empty result means only that the name was refused. A well-formed name that matches
    // nothing comes back as the path it would have, which create needs to make a new file and
    // which lets the other callers find out for themselves that it is missing.
    auto path = host_path(name);
    if (!path) return std::nullopt;
    std::error_code ec;
    // The exact spelling wins; only without it is the directory searched for a name that differs
    // in case.
    if (fs::exists(*path, ec)) return path;
    std::string wanted = lower(name);
    for (const auto& entry : fs::directory_iterator(machine_.settings().drive, ec))
        if (lower(entry.path().filename().string()) == wanted) return entry.path();
    return path;
}

// Gives the lowest free handle. 0 can stand for "none left" because it belongs to a standard
// device and is never handed out here.
uint16_t Dos::new_handle() {
    for (uint16_t h = FIRST_HANDLE; h < HANDLE_LIMIT; ++h)
        if (!files_.count(h)) return h;
    return 0;
}

Dos::OpenFile* Dos::file_for(uint16_t handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
}

// Without stdio's buffer a write's count is what reached the file, so a full disk is seen
// at the write that meets it.
void Dos::unbuffered(std::FILE* file) {
    std::setvbuf(file, nullptr, _IONBF, 0);
}

bool Dos::no_space(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// The show goes on as its rules say; the person at the host learns it once per file, and
// the run's status says that not everything was written.
void Dos::report_full(const fs::path& path, const char* what) {
    // The set remembers each path, so a file that keeps meeting a full disk is reported the first
    // time only.
    if (!reported_full_.insert(path).second) return;
    machine_.fail(RunFailure::DRIVE_FULL, "the drive " + machine_.settings().drive.string() +
                                              " is full: " + path.filename().string() +
                                              " could not be " + what);
}

// All refusals come before the fopen, since mode "w+b" empties an existing file at once. That is
// why the handle is found first: with a full table the old contents survive.
DosResult Dos::create(const char* name) {
    machine_.advance(SERVICE_COST);
    auto path = find_existing(name);
    if (!path) return failure(DOS_ERROR_PATH_NOT_FOUND);
    uint16_t handle = new_handle();
    if (!handle) return failure(DOS_ERROR_TOO_MANY_FILES);
    std::error_code ec;
    // Neither a directory nor a read-only file is replaced, as on DOS; the person at the
    // host may not know why a program went on without its file, so the machine says.
    if (fs::is_directory(*path, ec)) {
        machine_.note(path->string() + " is a directory, so no file of that name can be made");
        return failure(DOS_ERROR_ACCESS_DENIED);
    }
    if (read_only(*path)) {
        machine_.note(path->string() + " is read-only: it was left as it is");
        return failure(DOS_ERROR_ACCESS_DENIED);
    }
    // Remembered now because after fopen the file exists either way; only a file that was new is
    // announced to the host or withdrawn again.
    bool existed = fs::exists(*path, ec);
    // Listed for clean-up before it exists, so that no moment leaves it unlisted.
    HostLink* host = machine_.host();
    if (!existed && host) host->file_created(*path);
    std::FILE* f = std::fopen(path->c_str(), "w+b");
    if (!f) {
        // Saved at once, as the host call below may change errno.
        int error = errno;
        if (!existed && host) host->file_deleted(*path);
        if (no_space(error)) report_full(*path, "created");
        return failure(error_from_errno(error));
    }
    unbuffered(f);
    // The current PSP becomes the owner, by which close_files_of finds the file when the program
    // ends.
    files_[handle] = OpenFile{f, *path, DOS_ACCESS_READ_WRITE, current_psp_};
    return success(handle);
}

DosResult Dos::open(const char* name, uint8_t access) {
    machine_.advance(SERVICE_COST);
    auto path = find_existing(name);
    if (!path) return failure(DOS_ERROR_PATH_NOT_FOUND);
    // Only the low three bits choose between reading, writing and both; the higher bits of the
    // access byte are ignored.
    if ((access & 7) > DOS_ACCESS_READ_WRITE) return failure(DOS_ERROR_INVALID_ACCESS);
    uint16_t handle = new_handle();
    if (!handle) return failure(DOS_ERROR_TOO_MANY_FILES);
    std::error_code ec;
    if (fs::is_directory(*path, ec)) return failure(DOS_ERROR_ACCESS_DENIED);
    if ((access & 7) != DOS_ACCESS_READ && read_only(*path))
        return failure(DOS_ERROR_ACCESS_DENIED);
    // Write-only files are opened "r+b" too, because "wb" would empty them; read refuses such
    // handles by the stored access instead.
    std::FILE* f = std::fopen(path->c_str(), (access & 7) == DOS_ACCESS_READ ? "rb" : "r+b");
    if (!f) return failure(error_from_errno(errno));
    unbuffered(f);
    files_[handle] = OpenFile{f, *path, uint8_t(access & 7), current_psp_};
    return success(handle);
}

DosResult Dos::close(uint16_t handle) {
    machine_.advance(SERVICE_COST);
    OpenFile* f = file_for(handle);
    if (!f) return failure(DOS_ERROR_INVALID_HANDLE);
    std::fclose(f->file);
    files_.erase(handle);
    return success();
}

DosResult Dos::read(uint16_t handle, void* buffer, uint16_t count) {
    machine_.advance(SERVICE_COST);
    OpenFile* f = file_for(handle);
    if (!f) return failure(DOS_ERROR_INVALID_HANDLE);
    if (f->access == DOS_ACCESS_WRITE) return failure(DOS_ERROR_ACCESS_DENIED);
    // C streams need a flush or a seek between a write and a following read on the same file.
    std::fflush(f->file);
    size_t got = std::fread(buffer, 1, count, f->file);
    // At the end of the file the count is short or 0, and that is still a success.
    return success(uint32_t(got));
}

DosResult Dos::write(uint16_t handle, const void* buffer, uint16_t count) {
    machine_.advance(SERVICE_COST);
    OpenFile* f = file_for(handle);
    if (!f) return failure(DOS_ERROR_INVALID_HANDLE);
    if (f->access == DOS_ACCESS_READ) return failure(DOS_ERROR_ACCESS_DENIED);
    if (count == 0) {  // a write of nothing sets the file's size to the position
        // ftruncate works on the descriptor beneath the stream, so the stream is flushed first.
        // With the position at 100, a longer file is cut to 100 bytes and a shorter one is
        // extended to 100.
        std::fflush(f->file);
        long pos = std::ftell(f->file);
        if (pos < 0 || ftruncate(fileno(f->file), pos) != 0)
            return failure(DOS_ERROR_ACCESS_DENIED);
        return success(0);
    }
    // Cleared so that an old error cannot be taken for the cause of a short write.
    errno = 0;
    size_t put = std::fwrite(buffer, 1, count, f->file);
    if (put < count) {
        int error = errno;
        // Takes the error mark off the stream, so that the handle stays usable after the failed
        // write.
        std::clearerr(f->file);
        if (no_space(error)) report_full(f->path, "written");
    }
    return success(uint32_t(put));  // a full disk shows as a short count, as on DOS
}

DosResult Dos::remove(const char* name) {
    machine_.advance(SERVICE_COST);
    auto path = find_existing(name);
    if (!path) return failure(DOS_ERROR_PATH_NOT_FOUND);
    std::error_code ec;
    // Directories and missing names both end here as "file not found".
    if (!fs::is_regular_file(*path, ec)) return failure(DOS_ERROR_FILE_NOT_FOUND);
    if (read_only(*path)) return failure(DOS_ERROR_ACCESS_DENIED);
    if (!fs::remove(*path, ec)) return failure(DOS_ERROR_ACCESS_DENIED);
    // The host is told only after the file is really gone.
    if (HostLink* host = machine_.host()) host->file_deleted(*path);
    return success();
}

DosResult Dos::seek(uint16_t handle, uint8_t origin, int32_t offset) {
    machine_.advance(SERVICE_COST);
    OpenFile* f = file_for(handle);
    if (!f) return failure(DOS_ERROR_INVALID_HANDLE);
    if (origin > DOS_SEEK_END) return failure(1);
    int whence = origin == DOS_SEEK_START     ? SEEK_SET
                 : origin == DOS_SEEK_CURRENT ? SEEK_CUR
                                              : SEEK_END;
    if (std::fseek(f->file, offset, whence) != 0) return failure(DOS_ERROR_ACCESS_DENIED);
    // The value is the new position from the start of the file, whatever the origin; a seek of 0
    // from the end therefore yields the file's size.
    return success(uint32_t(std::ftell(f->file)));
}

// Erasing returns the next entry, so the loop steps forward by hand only when it keeps one.
void Dos::close_files_of(uint16_t psp) {
    for (auto it = files_.begin(); it != files_.end();) {
        if (it->second.owner == psp) {
            std::fclose(it->second.file);
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- memory --------------------------------------------------------------------------------
// Every block is preceded by a one-paragraph arena header, as in DOS.

void Dos::merge_free() {
    // The index stays put after a merge, so a run of three or more free blocks collapses into one.
    // The swallowed block's header paragraph becomes usable space: free blocks of 10 and 5 make 10
    // + 1 + 5 = 16.
    for (size_t i = 0; i + 1 < arena_.size();) {
        if (arena_[i].owner == 0 && arena_[i + 1].owner == 0) {
            arena_[i].paragraphs = uint16_t(arena_[i].paragraphs + 1 + arena_[i + 1].paragraphs);
            arena_.erase(arena_.begin() + long(i) + 1);
        } else {
            ++i;
        }
    }
}

uint16_t Dos::largest_free_block() const {
    uint16_t best = 0;
    for (const Block& b : arena_)
        if (b.owner == 0) best = std::max(best, b.paragraphs);
    return best;
}

// A sum over all free blocks, so one request for this much can still fail when memory is split up;
// largest_free_block tells what a single request can get.
uint16_t Dos::free_paragraphs() const {
    uint32_t sum = 0;
    for (const Block& b : arena_)
        if (b.owner == 0) sum += b.paragraphs;
    return uint16_t(std::min<uint32_t>(sum, 0xFFFF));
}

// Takes the first free block that is large enough and splits off the rest, whose header costs one
// paragraph: 30 out of 100 leaves a free block of 69 that starts 31 paragraphs further on. A rest
// of 0 paragraphs is possible and stays in the list until a free neighbour absorbs it.
DosResult Dos::allocate_for(uint16_t paragraphs, uint16_t owner) {
    for (size_t i = 0; i < arena_.size(); ++i) {
        Block& b = arena_[i];
        if (b.owner != 0 || b.paragraphs < paragraphs) continue;
        uint16_t segment = b.segment;
        if (b.paragraphs > paragraphs) {
            Block rest{uint16_t(segment + paragraphs + 1), uint16_t(b.paragraphs - paragraphs - 1),
                       0};
            b.paragraphs = paragraphs;
            arena_.insert(arena_.begin() + long(i) + 1, rest);
        }
        // Indexed afresh because the insert may have moved the vector's elements and left b
        // dangling.
        arena_[i].owner = owner;
        return success(segment);
    }
    // As in DOS, the failure carries the size of the largest free block, so the program can ask
    // again for that much.
    return failure(DOS_ERROR_INSUFFICIENT_MEMORY, largest_free_block());
}

DosResult Dos::allocate(uint16_t paragraphs) {
    machine_.advance(SERVICE_COST);
    // Without a running program the owner is 8, since 0 would leave the block marked as free.
    return allocate_for(paragraphs, current_psp_ ? current_psp_ : 8);
}

DosResult Dos::free(uint16_t segment) {
    machine_.advance(SERVICE_COST);
    // Only the exact segment that allocate returned matches; an address inside a block, or one
    // already freed, is an invalid block.
    for (Block& b : arena_)
        if (b.segment == segment && b.owner != 0) {
            b.owner = 0;
            merge_free();
            return success();
        }
    return failure(DOS_ERROR_INVALID_BLOCK);
}

DosResult Dos::resize(uint16_t segment, uint16_t paragraphs) {
    machine_.advance(SERVICE_COST);
    for (size_t i = 0; i < arena_.size(); ++i) {
        Block& b = arena_[i];
        if (b.segment != segment || b.owner == 0) continue;
        if (paragraphs < b.paragraphs) {
            // Shrinking 10 paragraphs to 6 frees 3, because one goes to the new header. merge_free
            // then joins them to a free block that follows.
            Block rest{uint16_t(segment + paragraphs + 1), uint16_t(b.paragraphs - paragraphs - 1),
                       0};
            b.paragraphs = paragraphs;
            arena_.insert(arena_.begin() + long(i) + 1, rest);
            merge_free();
            return success(segment);
        }
        // The block can grow only upwards and in place, so its segment never changes. The room is
        // its own size plus, if the next block is free, that block and its header.
        uint32_t room = b.paragraphs;
        bool next_free = i + 1 < arena_.size() && arena_[i + 1].owner == 0;
        if (next_free) room += 1u + arena_[i + 1].paragraphs;
        if (room < paragraphs) return failure(DOS_ERROR_INSUFFICIENT_MEMORY, room);
        if (paragraphs > b.paragraphs) {  // grows into the free block that follows
            // Enough room for a larger size means that the next block is free, so it may be
            // erased. With blocks of 10 and 5 the room is 16; growing to 12 leaves 4, one for a
            // header and 3 for the new free block.
            arena_.erase(arena_.begin() + long(i) + 1);
            uint32_t left = room - paragraphs;
            arena_[i].paragraphs = paragraphs;
            if (left > 0)
                arena_.insert(arena_.begin() + long(i) + 1,
                              Block{uint16_t(segment + paragraphs + 1), uint16_t(left - 1), 0});
            else
                arena_[i].paragraphs = uint16_t(room);
        }
        return success(segment);
    }
    return failure(DOS_ERROR_INVALID_BLOCK);
}

// Also frees the program's environment, which was given the same owner when the program started.
void Dos::free_owned_by(uint16_t psp) {
    for (Block& b : arena_)
        if (b.owner == psp) b.owner = 0;
    merge_free();
}

// ---- processes -----------------------------------------------------------------------------

uint16_t Dos::make_environment(uint16_t owner, uint16_t source_env, const std::string& program) {
    DosResult block = allocate_for(ENVIRONMENT_PARAGRAPHS, owner);
    if (!block.ok) return 0;
    uint16_t segment = uint16_t(block.value);
    uint8_t* env = machine_.physical(physical_address(segment, 0));
    std::memset(env, 0, ENVIRONMENT_PARAGRAPHS * 16);
    size_t length = 0;
    if (source_env) {
        // Copy the strings up to the double zero.
        const uint8_t* src = machine_.physical(physical_address(source_env, 0));
        while (length + 1 < ENVIRONMENT_PARAGRAPHS * 16u - 40 &&
               !(src[length] == 0 && src[length + 1] == 0))
            ++length;
        std::memcpy(env, src, length + 1);
        // Steps over both closing zeros. Only the first was copied; the second is written below.
        length += 2;
    } else {
        static const char defaults[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0";
        std::memcpy(env, defaults, sizeof defaults);
        length = sizeof defaults;  // includes the closing zero
    }
    env[length - 1] = 0;
    env[length] = 1;  // one string follows: the program's own name
    env[length + 1] = 0;
    std::string full = "C:\\" + program;
    for (char& c : full) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::memcpy(env + length + 2, full.c_str(), std::min<size_t>(full.size() + 1, 38));
    return segment;
}

// Fills in the 256-byte block that precedes a program in memory. The caller has already reserved
// the paragraphs; nothing is allocated here, and the segment is returned as it came.
uint16_t Dos::build_psp(uint16_t segment, uint16_t paragraphs, uint16_t parent,
                        uint16_t environment, const uint8_t* tail, const uint8_t* fcb1,
                        const uint8_t* fcb2) {
    uint8_t* psp = machine_.physical(physical_address(segment, 0));
    std::memset(psp, 0, 256);
    psp[0] = 0xCD;  // INT 20h
    psp[1] = 0x20;
    // The first segment past the program's memory: a block at 0x1000 with 0x8000 paragraphs has
    // its top at 0x9000.
    uint16_t top = uint16_t(segment + paragraphs);
    std::memcpy(psp + 0x02, &top, 2);
    std::memcpy(psp + 0x16, &parent, 2);
    std::memcpy(psp + 0x2C, &environment, 2);
    // The first block gets 16 bytes because the second begins right there: 0x5C + 16 = 0x6C. The
    // second ends at 0x6C + 20 = 0x80, where the command tail starts.
    if (fcb1) std::memcpy(psp + 0x5C, fcb1, 16);
    if (fcb2) std::memcpy(psp + 0x6C, fcb2, 20);
    // tail[0] counts the characters after it. The cap of 126 puts the closing carriage return at
    // 0x81 + 126 = 0xFF, the last byte of the PSP.
    uint8_t length = tail ? std::min<uint8_t>(tail[0], 126) : 0;
    psp[0x80] = length;
    if (length) std::memcpy(psp + 0x81, tail + 1, length);
    psp[0x81 + length] = 0x0D;
    return segment;
}

namespace {
// A control block that names no file: drive byte 0 and eleven spaces for name and extension.
std::vector<uint8_t> blank_fcb() {
    std::vector<uint8_t> fcb(20, 0);
    std::memset(fcb.data() + 1, ' ', 11);
    return fcb;
}
}  // namespace

// Runs the first program, whose code is already at hand as a function, with no parent PSP. Its
// exit code is what entry passed to terminate, or 0 if entry simply returned.
int Dos::run_root(const std::string& name, const std::string& command_tail, void (*entry)()) {
    // The environment first, then all the rest for the program, as COMMAND.COM does.
    uint16_t environment = make_environment(0xFFFF, 0, name);
    DosResult block = allocate_for(largest_free_block(), 0xFFFF);
    uint16_t psp_segment = uint16_t(block.value);
    for (Block& b : arena_)
        if (b.owner == 0xFFFF) b.owner = psp_segment;
    std::vector<uint8_t> tail(1, 0);
    // DOS tails begin with the space that followed the program's name: "/X" is stored as " /X"
    // with a count of 3.
    std::string text = command_tail.empty() ? "" : " " + command_tail;
    if (text.size() > 126) text.resize(126);
    tail[0] = uint8_t(text.size());
    tail.insert(tail.end(), text.begin(), text.end());
    std::vector<uint8_t> fcb = blank_fcb();
    uint16_t paragraphs = 0;
    for (const Block& b : arena_)
        if (b.segment == psp_segment) paragraphs = b.paragraphs;
    build_psp(psp_segment, paragraphs, 0, environment, tail.data(), fcb.data(), fcb.data());
    current_psp_ = psp_segment;
    int code = 0;
    try {
        entry();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    // Files and memory go back while psp_segment still identifies them; current_psp_ = 0 then says
    // that no program runs.
    close_files_of(psp_segment);
    free_owned_by(psp_segment);
    current_psp_ = 0;
    last_exit_code_ = code;
    return code;
}

// Never returns to the program: the exception unwinds to the catch in run_root or
// run_program_file, whichever started it last, and the clean-up happens there.
[[noreturn]] void Dos::terminate(uint8_t exit_code) {
    machine_.advance(SERVICE_COST);
    throw ProgramExit{exit_code};
}

// Runs a child to its end before it returns; the parent waits inside this call. On success the
// value is the child's exit code.
DosResult Dos::exec(const char* name, const ExecParamBlock& block) {
    machine_.advance(SERVICE_COST);
    auto path = find_existing(name);
    if (!path) return failure(DOS_ERROR_PATH_NOT_FOUND);
    std::error_code ec;
    // The program that asked may go on without a word, as its rules allow: the machine
    // tells the person at the host what happened.
    if (!fs::is_regular_file(*path, ec)) {
        machine_.fail(RunFailure::PROGRAM_MISSING, "the program file " + std::string(name) +
                                                       " was not found in " +
                                                       machine_.settings().drive.string());
        return failure(DOS_ERROR_FILE_NOT_FOUND);
    }
    std::string refusal;
    DosResult result = run_program_file(*path, block, refusal);
    if (!result.ok && result.error == DOS_ERROR_BAD_FORMAT)
        machine_.fail(RunFailure::PROGRAM_REFUSED, path->string() + " " + refusal);
    else if (!result.ok && result.error == DOS_ERROR_INSUFFICIENT_MEMORY)
        machine_.note("not enough free memory to run " + std::string(name));
    return result;
}

// Loads the image, gives it an environment and the largest free block, builds its PSP and calls
// its entry. On a bad format, refusal carries the reason back to exec for its message.
DosResult Dos::run_program_file(const fs::path& path, const ExecParamBlock& block,
                                std::string& refusal) {
    // The image is loaded before any memory is taken, so a refused file leaves nothing to undo.
    ProgramLoad load = load_program_image(path);
    if (!load.image) {
        refusal = load.refusal;
        return failure(DOS_ERROR_BAD_FORMAT);
    }
    std::unique_ptr<ProgramImage>& program = load.image;
    uint16_t parent = current_psp_;
    // The PSP's 16 paragraphs plus the image rounded up: 1000 bytes need 63, so 79 in all. 32 bits
    // keep a huge image from wrapping round to a small number.
    uint32_t needed = PSP_PARAGRAPHS + (program->header().image_bytes + 15) / 16;
    // An environment named by the caller is used as it stands and keeps its owner. Otherwise the
    // child gets a copy of its parent's, found at offset 0x2C of the parent's PSP, or the defaults
    // when there is no parent.
    uint16_t environment =
        block.environment_segment
            ? block.environment_segment
            : make_environment(0xFFFE,
                               parent ? *reinterpret_cast<uint16_t*>(
                                            machine_.physical(physical_address(parent, 0x2C)))
                                      : 0,
                               path.filename().string());
    // Measured only now, because the environment may have come out of the largest block.
    uint16_t largest = largest_free_block();
    if (largest < needed || needed > 0xFFFF) {
        // Gives back the new environment, the one block that can bear this owner here.
        free_owned_by(0xFFFE);
        return failure(DOS_ERROR_INSUFFICIENT_MEMORY);
    }
    // The size asked for is exactly that of the largest block, so it is taken whole, without a
    // split. Until the PSP's segment is known, 0xFFFE stands in as the owner.
    uint16_t psp = uint16_t(allocate_for(largest, 0xFFFE).value);
    for (Block& b : arena_)
        if (b.owner == 0xFFFE) b.owner = psp;
    const uint8_t* tail =
        machine_.physical(physical_address(block.command_tail_segment, block.command_tail_offset));
    const uint8_t* fcb1 =
        machine_.physical(physical_address(block.fcb1_segment, block.fcb1_offset));
    const uint8_t* fcb2 =
        machine_.physical(physical_address(block.fcb2_segment, block.fcb2_offset));
    build_psp(psp, largest, parent, environment, tail, fcb1, fcb2);
    // A copy of the tail as text, without its count byte, cut to the same 126 characters as in the
    // PSP.
    last_child_tail_.assign(reinterpret_cast<const char*>(tail + 1),
                            std::min<uint8_t>(tail[0], 126));
    // From here on, files and memory that the child asks for are recorded as its own.
    current_psp_ = psp;
    int code = 0;
    try {
        program->header().entry(&platform_api());
    } catch (const ProgramExit& exit) {
        // A child that calls terminate lands here; one that returns from its entry leaves the code
        // at 0.
        code = exit.code;
    } catch (...) {
        // The run is being abandoned by the host; the code may still be running in the
        // image, so it stays loaded.
        program->keep_loaded();
        // The same release as after a normal end, done before the exception travels on to whoever
        // runs the parent.
        close_files_of(psp);
        free_owned_by(psp);
        current_psp_ = parent;
        throw;
    }
    close_files_of(psp);
    free_owned_by(psp);
    // The parent is current again before exec returns, so its next allocations and files are its
    // own once more.
    current_psp_ = parent;
    last_exit_code_ = code;
    return success(uint32_t(code));
}

}  // namespace pc
