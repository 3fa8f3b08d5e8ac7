// The two fan-outs a host feeds its sinks through: a picture is made only when a sink asks for
// it and goes to those that asked; sound goes to every sink in the order they were added.
#include "host/core/sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc {
namespace {

// Both sinks of a test write into one log, so the order in which the fan-out called them can be
// read from it.
struct PictureLog {
    std::vector<std::string> taken;  // "name@at:changed"
};

class ScriptedPictureSink final : public PictureSink {
  public:
    // Keeps a reference to the log, so the log must be declared before the sink and outlive it.
    ScriptedPictureSink(std::string name, PictureLog& log, bool during_seek)
        : name_(std::move(name)), log_(log), during_seek_(during_seek) {}
    // A sink built with during_seek false stops asking as soon as seeking_to holds a time, while
    // one built with true goes on asking. Clearing wanting silences either kind.
    bool wants_picture(const ScannedFrame& frame) const override {
        return wanting && (during_seek_ || !frame.seeking_to);
    }
    void take_picture(const ScreenPicture& picture, const ScannedFrame& frame,
                      bool changed) override {
        // For the first picture the window sink adds "window@10:new:320", so one string shows who
        // got it, at what time, whether it had changed and that the right picture came.
        log_.taken.push_back(name_ + "@" + std::to_string(frame.at) + ":" +
                             (changed ? "new" : "same") + ":" + std::to_string(picture.width));
    }
    bool wanting = true;

  private:
    std::string name_;
    PictureLog& log_;
    bool during_seek_;
};

TEST(HostSinks, APictureGoesOnlyToTheSinksThatAskedForIt) {
    PictureLog log;
    ScriptedPictureSink window("window", log, false), shots("shots", log, true);
    PictureSinks sinks;
    sinks.add(window);
    sinks.add(shots);
    ScreenPicture picture{320, 200, std::vector<uint32_t>(320 * 200)};

    ScannedFrame plain{10, 20, std::nullopt};
    ASSERT_TRUE(sinks.wanted(plain));
    sinks.give(picture, plain, true);

    // With seeking_to set, window declines and shots still asks. The give that follows must
    // therefore add one entry and not two.
    ScannedFrame seeking{20, 30, VirtualTime(100)};
    ASSERT_TRUE(sinks.wanted(seeking));  // the screenshots still ask on the way
    sinks.give(picture, seeking, false);

    // Now neither sink asks: shots is switched off and window declines during a seek, so wanted
    // must turn false.
    shots.wanting = false;
    EXPECT_FALSE(sinks.wanted(seeking));

    EXPECT_EQ(log.taken, (std::vector<std::string>{"window@10:new:320", "shots@10:new:320",
                                                   "shots@20:same:320"}));
}

class RecordingSoundSink final : public SoundSink {
  public:
    RecordingSoundSink(char name, std::string& log) : name_(name), log_(log) {}
    // Reads left_right[0] without looking at frames, so a test must hand over at least one frame.
    void take_sound(const int16_t* left_right, size_t frames, uint64_t first) override {
        log_ += name_;
        log_ += std::to_string(first) + "+" + std::to_string(frames) + "=" +
                std::to_string(left_right[0]) + " ";
    }

  private:
    char name_;
    std::string& log_;
};

TEST(HostSinks, SoundGoesToEverySinkInTheOrderTheyWereAdded) {
    std::string log;
    RecordingSoundSink speaker('s', log), wav('w', log);
    SoundSinks sinks;
    sinks.add(speaker);
    sinks.add(wav);
    const int16_t sound[4] = {7, -7, 8, -8};
    // The count is in stereo frames, so the four samples are two frames, and 480 is the position
    // of the first one. Each sink must see the same three values, speaker first.
    sinks.give(sound, 2, 480);
    EXPECT_EQ(log, "s480+2=7 w480+2=7 ");
}

}  // namespace
}  // namespace pc
