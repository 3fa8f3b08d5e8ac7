#include "host/core/cleanup.h"

#include <unistd.h>

#include <array>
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

static_assert(std::atomic<int>::is_always_lock_free, "the list is walked in signal handlers");

bool same(const Slot& slot, const char* path) {
    return slot.state.load() == LISTED && std::strcmp(slot.path, path) == 0;
}

// Takes the slot out of the list; true for the one caller that got it.
bool claim(Slot& slot, int next) {
    int listed = LISTED;
    return slot.state.compare_exchange_strong(listed, next);
}

}  // namespace

bool add(const std::filesystem::path& file) {
    const std::string& text = file.native();
    if (text.empty() || text.size() >= LONGEST_PATH) return false;
    for (const Slot& slot : slots)
        if (same(slot, text.c_str())) return true;
    for (Slot& slot : slots) {
        int free = FREE;
        if (!slot.state.compare_exchange_strong(free, FILLING)) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.state.store(LISTED);  // only now may a handler see it
        return true;
    }
    return false;
}

void forget(const std::filesystem::path& file) {
    for (Slot& slot : slots)
        if (same(slot, file.c_str())) claim(slot, FREE);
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
}

size_t size() {
    size_t listed = 0;
    for (const Slot& slot : slots) listed += slot.state.load() == LISTED;
    return listed;
}

}  // namespace pc::cleanup
