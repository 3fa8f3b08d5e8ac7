/*
 * Passes timed pictures between two threads through a bounded queue; one mutex guards the queue,
 * the spare buffers and the drop count. push() adds at the back, while take() lets
 * choose_picture() pick an entry, moves it out to the caller and discards the older ones. Pixel
 * storage circulates: what either method retires goes to spare_, and push() fills its next entry
 * from there.
 */
#include "host/core/pictures/picture_ring.h"

#include <utility>

namespace pc {

std::optional<size_t> choose_picture(const std::vector<VirtualTime>& times,
                                     std::optional<VirtualTime> heard, VirtualTime tolerance) {
    if (times.empty()) return std::nullopt;
    if (!heard) return times.size() - 1;
    std::optional<size_t> chosen;
    // Stops at the first time beyond the limit, hence the need for ascending order: times 10, 20,
    // 30 with heard 18 and tolerance 3 give a limit of 21 and index 1.
    for (size_t i = 0; i < times.size() && times[i] <= *heard + tolerance; ++i) chosen = i;
    return chosen;
}

void PictureRing::push(const ScreenPicture& picture, VirtualTime at) {
    std::lock_guard lock(mutex_);
    auto recycle = [this](TimedPicture& old) { spare_.push_back(std::move(old.picture)); };
    // Clearing here keeps the queue ascending for choose_picture(); equal times are accepted, and
    // the forgotten pictures are not counted in dropped_.
    if (!pictures_.empty() && at < pictures_.back().at) {
        for (TimedPicture& old : pictures_) recycle(old);
        pictures_.clear();
    }
    if (pictures_.size() == CAPACITY) {
        recycle(pictures_.front());
        pictures_.pop_front();
        ++dropped_;
    }
    TimedPicture entry;
    if (!spare_.empty()) {
        entry.picture = std::move(spare_.back());
        spare_.pop_back();
    }
    // Assigning into storage of the same size copies without allocating.
    entry.picture.width = picture.width;
    entry.picture.height = picture.height;
    entry.picture.rgb.assign(picture.rgb.begin(), picture.rgb.end());
    entry.at = at;
    pictures_.push_back(std::move(entry));
}

bool PictureRing::take(std::optional<VirtualTime> heard, VirtualTime tolerance, TimedPicture& shown,
                       uint64_t& passed_over) {
    std::lock_guard lock(mutex_);
    // Reported and reset even when the call then returns false.
    passed_over = std::exchange(dropped_, 0);
    std::vector<VirtualTime> times;
    times.reserve(pictures_.size());
    for (const TimedPicture& entry : pictures_) times.push_back(entry.at);
    std::optional<size_t> chosen = choose_picture(times, heard, tolerance);
    if (!chosen) return false;
    // The index equals the number of older entries skipped.
    passed_over += *chosen;
    for (size_t i = 0; i < *chosen; ++i) spare_.push_back(std::move(pictures_[i].picture));
    spare_.push_back(std::move(shown.picture));
    shown = std::move(pictures_[*chosen]);
    pictures_.erase(pictures_.begin(), pictures_.begin() + long(*chosen) + 1);
    return true;
}

size_t PictureRing::size() const {
    std::lock_guard lock(mutex_);
    return pictures_.size();
}

}  // namespace pc
