/*
 * Writes each requested screenshot from a timer on the machine. wants_picture() asks for the frame
 * that the next shot needs, and when the timer fires take() reads the picture cache, scales if
 * asked and writes the PNG. next_, the first shot not yet taken, ties them together and also tells
 * missed() where to begin.
 */
#include "host/core/pictures/screenshots.h"

#include <algorithm>

#include "host/core/pictures/picture_scale.h"
#include "host/core/pictures/png.h"

namespace pc {

Screenshots::Screenshots(Machine& machine, const std::vector<TimedScreenshot>& shots,
                         bool four_three, const PictureCache& pictures)
    : machine_(machine), shots_(shots), four_three_(four_three), pictures_(pictures) {
    // The screenshots are sorted by time, so their timers fire in index order.
    for (size_t i = 0; i < shots_.size(); ++i) {
        Timer& shot = machine_.add_timer([this, i] { take(i); });
        shot.arm_at(shots_[i].at);
        timers_.push_back(&shot);
    }
}

Screenshots::~Screenshots() {
    // The callbacks hold `this`, so no timer may outlive the object.
    for (Timer* timer : timers_) machine_.remove_timer(*timer);
}

bool Screenshots::wants_picture(const ScannedFrame& frame) const {
    // With a retrace due at 170, a shot at 150 wants this frame, but one at exactly 170 waits for
    // the following frame.
    return next_ < shots_.size() && shots_[next_].at < frame.next_retrace;
}

void Screenshots::take(size_t index) {
    // Advanced before the write, so a failed shot appears in errors_ and not in missed() as well.
    next_ = index + 1;
    const TimedScreenshot& shot = shots_[index];
    // Before the first retrace the monitor has shown no whole picture: take the screen as is.
    ScreenPicture early;
    if (!pictures_.have_picture()) early = machine_.vga().picture();
    const ScreenPicture& picture = pictures_.have_picture() ? pictures_.picture() : early;
    std::string error;
    bool written = four_three_
                       ? write_png(scale_picture(picture, ASPECT_WIDTH, ASPECT_HEIGHT), shot.file,
                                   error)
                       : write_png(picture, shot.file, error);
    if (written) {
        ++taken_;
    } else {
        errors_.push_back(error);
    }
}

std::vector<TimedScreenshot> Screenshots::missed() const {
    return std::vector<TimedScreenshot>(shots_.begin() + long(std::min(next_, shots_.size())),
                                        shots_.end());
}

}  // namespace pc
