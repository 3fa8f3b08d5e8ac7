// --screenshot: the picture of each requested virtual time as a PNG. A screenshot at T is the
// last whole picture scanned before T, so the sink asks for the frame whose period holds T and
// a timer at T writes it.
#pragma once

#include <string>
#include <vector>

#include "host/core/options/options.h"
#include "host/core/pictures/picture_cache.h"
#include "host/core/sinks.h"
#include "platform/machine/machine.h"

namespace pc {

class Screenshots final : public PictureSink {
  public:
    // `shots` sorted by time; `four_three` writes them at the monitor's 4:3 (--aspect 4:3).
    Screenshots(Machine& machine, const std::vector<TimedScreenshot>& shots, bool four_three,
                const PictureCache& pictures);
    ~Screenshots() override;
    Screenshots(const Screenshots&) = delete;
    Screenshots& operator=(const Screenshots&) = delete;

    bool wants_picture(const ScannedFrame& frame) const override;
    // The picture is taken from the cache when the screenshot's time comes.
    void take_picture(const ScreenPicture&, const ScannedFrame&, bool) override {}

    // Screenshots whose time the run never reached.
    std::vector<TimedScreenshot> missed() const;
    // Screenshots that could not be written, one line each.
    const std::vector<std::string>& errors() const { return errors_; }
    size_t taken() const { return taken_; }

  private:
    void take(size_t index);

    Machine& machine_;
    const std::vector<TimedScreenshot>& shots_;
    bool four_three_;
    const PictureCache& pictures_;
    std::vector<Timer*> timers_;
    size_t next_ = 0;
    size_t taken_ = 0;
    std::vector<std::string> errors_;
};

}  // namespace pc
