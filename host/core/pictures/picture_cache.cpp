/*
 * Redraws the kept picture only when needed.
 */
#include "host/core/pictures/picture_cache.h"

namespace pc {

bool PictureCache::update(Machine& machine, Vga& vga, VirtualTime at) {
    // The state updates first, so || cannot skip it while there is no picture.
    bool changed = state_.update(machine, vga) || !have_picture_;
    if (changed) {
        picture_ = vga.picture();
        picture_at_ = at;
        have_picture_ = true;
        shown_ = false;
    }
    return changed;
}

}  // namespace pc
