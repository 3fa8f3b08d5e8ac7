#include "host/core/cleanup.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <atomic>
#include <cstring>

namespace pc::cleanup {

namespace {

// DELETING: taken off the list, its unlink() not yet known to be done.
enum SlotState : int { FREE, FILLING, LISTED, DELETING };

struct Slot {
    std::atomic<int> state{FREE};
    char path[LONGEST_PATH];
};

std::array<Slot, CAPACITY> slots;
std::array<Slot, 4> directories;

static_assert(std::atomic<int>::is_always_lock_free, "the list is walked in signal handlers");

bool same(const Slot& slot, const char* path) {
    return slot.state.load() == LISTED && std::strcmp(slot.path, path) == 0;
}

// Takes the slot out of the list; true for the one caller that got it.
bool claim(Slot& slot, int next) {
    int listed = LISTED;
    return slot.state.compare_exchange_strong(listed, next);
}


template <size_t N>
bool add_to(std::array<Slot, N>& list, const std::filesystem::path& file) {
    const std::string& text = file.native();
    if (text.empty() || text.size() >= LONGEST_PATH) return false;
    for (const Slot& slot : list)
        if (same(slot, text.c_str())) return true;
    for (Slot& slot : list) {
        int free = FREE;
        if (!slot.state.compare_exchange_strong(free, FILLING)) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.state.store(LISTED);  // only now may a handler see it
        return true;
    }
    return false;
}

// Unlinks what the folder holds, then the folder: getdents64 and unlinkat, because the
// directory functions of the C library may allocate.
void remove_flat_directory(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            struct Entry {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
            at += entry->length;
            if (std::strcmp(entry->name, ".") == 0 || std::strcmp(entry->name, "..") == 0)
                continue;
            unlinkat(fd, entry->name, 0);
        }
    }
    close(fd);
    rmdir(path);
}

}  // namespace

bool add(const std::filesystem::path& file) {
    return add_to(slots, file);
}

void forget(const std::filesystem::path& file) {
    for (Slot& slot : slots)
        if (same(slot, file.c_str())) claim(slot, FREE);
}

bool add_directory(const std::filesystem::path& directory) {
    return add_to(directories, directory);
}

void forget_directory(const std::filesystem::path& directory) {
    for (Slot& slot : directories)
        if (same(slot, directory.c_str())) claim(slot, FREE);
}

void remove_directories_from_signal() {
    for (Slot& slot : directories) {
        int state = slot.state.load();
        if (state != DELETING && !(state == LISTED && claim(slot, DELETING))) continue;
        remove_flat_directory(slot.path);
        slot.state.store(FREE);
    }
}

void forget_all() {
    for (Slot& slot : slots) claim(slot, FREE);
}

size_t delete_all() {
    size_t deleted = 0;
    for (Slot& slot : slots) {
        if (!claim(slot, DELETING)) continue;
        if (unlink(slot.path) == 0) ++deleted;
        slot.state.store(FREE);
    }
    for (Slot& slot : directories) {
        if (!claim(slot, DELETING)) continue;
        remove_flat_directory(slot.path);
        slot.state.store(FREE);
    }
    return deleted;
}

// A handler that interrupts delete_all() deletes what that had taken but perhaps not yet
// deleted: a second unlink of a gone file changes nothing, a skipped one would leave it.
void delete_all_from_signal() {
    for (Slot& slot : slots) {
        int state = slot.state.load();
        if (state != DELETING && !(state == LISTED && claim(slot, DELETING))) continue;
        unlink(slot.path);
        slot.state.store(FREE);
    }
    remove_directories_from_signal();
}

namespace {

struct FinisherSlot {
    std::atomic<int> state{FREE};
    Finisher finisher = nullptr;
    void* context = nullptr;
};

std::array<FinisherSlot, FINISHERS> finishers;

}  // namespace

bool add_finisher(Finisher finisher, void* context) {
    for (FinisherSlot& slot : finishers) {
        int free = FREE;
        if (!slot.state.compare_exchange_strong(free, FILLING)) continue;
        slot.finisher = finisher;
        slot.context = context;
        slot.state.store(LISTED);
        return true;
    }
    return false;
}

void remove_finisher(Finisher finisher, void* context) {
    for (FinisherSlot& slot : finishers) {
        if (slot.state.load() != LISTED || slot.finisher != finisher || slot.context != context)
            continue;
        int listed = LISTED;
        slot.state.compare_exchange_strong(listed, FREE);
    }
}

size_t finish_all_from_signal(const char* kept[FINISHERS]) {
    size_t count = 0;
    for (FinisherSlot& slot : finishers) {
        int listed = LISTED;
        if (!slot.state.compare_exchange_strong(listed, DELETING)) continue;
        if (const char* name = slot.finisher(slot.context)) kept[count++] = name;
    }
    return count;
}

size_t size() {
    size_t listed = 0;
    for (const Slot& slot : slots) listed += slot.state.load() == LISTED;
    return listed;
}

}  // namespace pc::cleanup
