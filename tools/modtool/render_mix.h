// modtool render: plays a module through MixPlayer on the emulated Sound Blaster (mono) or
// Sound Blaster Pro (stereo), headless and as fast as the host allows, into a 48 kHz 16-bit
// stereo WAV file of what the card played. The options, the staging of the file and the WAV
// sink serve the UltraSound player's render too (render_gus.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "host/core/sound/wav.h"
#include "platform/machine/machine.h"
#include "tools/modtool/modtool.h"

namespace mixer {

struct RenderOptions {
    std::string file;
    std::string wav;
    bool stereo = true;  // the Sound Blaster Pro unless told otherwise
    bool gus = false;  // the UltraSound player; --dsp and --rate are the Blaster's only
    uint16_t dsp_version = 0x0302;
    uint16_t mix_rate = 22000;
    // Without a length the render ends when the song has come round: it ended, wrapped, or
    // jumped back to music it has played.
    std::optional<double> seconds;
};

// Rates whose buffer geometry fits the mix region, in mono and in stereo.
inline constexpr uint16_t RENDER_RATE_MIN_HZ = 5000;
inline constexpr uint16_t RENDER_RATE_MAX_HZ = 25600;
// A song that never ends or wraps is cut here.
inline constexpr double RENDER_SECONDS_MAX = 3600;

// Reads "3.02" or "4.05" as major << 8 | minor.
std::optional<uint16_t> parse_dsp_version(const std::string& text);

struct RenderResult {
    bool ok = false;
    std::string problem;
    uint64_t frames = 0;      // 48 kHz frames written
    double seconds = 0;       // virtual time played
    uint32_t song_wraps = 0;  // times the song came round (wrapped or went back), not ended
    uint64_t card_bytes = 0;  // bytes the card took from DMA (the UltraSound: into its memory)
};
// Only the WAV file takes the sound and nothing waits on the host, so the machine hands the
// sound over in pieces of this length rather than every millisecond: the cost of each piece
// stays small beside its frames. The frames are the same for any length.
inline constexpr pc::VirtualTime RENDER_PACE_INTERVAL = 16 * pc::PS_PER_MS;
RenderResult render_module(const RenderOptions& options,
                           pc::VirtualTime pace_interval = RENDER_PACE_INTERVAL);

// The module under a DOS name in a drive of its own; an empty directory when it cannot be
// staged.
class StagedDrive {
  public:
    static constexpr const char* MODULE_NAME = "MODULE.MOD";
    explicit StagedDrive(const std::filesystem::path& file);
    ~StagedDrive();
    StagedDrive(const StagedDrive&) = delete;
    StagedDrive& operator=(const StagedDrive&) = delete;
    const std::filesystem::path& directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
};

class WavSink : public pc::HostLink {
  public:
    explicit WavSink(pc::WavWriter& wav, pc::VirtualTime pace_interval = RENDER_PACE_INTERVAL)
        : wav_(wav), pace_interval_(pace_interval) {}
    void audio_frames(const int16_t* left_right, size_t frames) override {
        wav_.write(left_right, frames);
    }
    pc::VirtualTime pace_interval() const override { return pace_interval_; }

  private:
    pc::WavWriter& wav_;
    pc::VirtualTime pace_interval_;
};

// What every render needs before its machine starts: a module file (looked at before it is
// copied, so a FIFO or a device is never read), staged on a drive of its own, and the WAV file
// opened. Empty when all is ready, else the problem in one line.
std::string prepare_render(const RenderOptions& options, std::optional<StagedDrive>& drive,
                           pc::WavWriter& wav);

// The problem on err (exit 1), or the figures of a finished render on out (exit 0).
int report_render(const RenderOptions& options, const RenderResult& result, std::ostream& out,
                  std::ostream& err);

}  // namespace mixer
