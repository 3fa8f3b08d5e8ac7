/*
 * Renders a one-note square module through modtool's own render and measures the pitch in the
 * recording. square_tone_module builds the module, render_tone writes it to a temporary drive,
 * plays it and hands back mono samples, and fundamental_hz or tick_pitches finds the frequency in
 * them. blaster_frame_rate and blaster_step_pitch work out separately what the Blaster should
 * play, rounding included, and cents_between gives the distance between two pitches. The functions
 * share no state; samples pass from one to the next as plain vectors.
 */
#include "tools/modtool/testing/tone_pitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/testing/machine_fixture.h"
#include "tools/modtool/render_gus.h"
#include "tools/modtool/render_mix.h"

namespace mixer::testing {

namespace {

constexpr uint8_t TABLE_NOTES = 36;  // C-1 to B-3
constexpr int8_t SQUARE_HIGH = 100;
constexpr size_t WAV_HEADER_BYTES = 44;

// The frames of a 16-bit stereo WAV file as modtool writes it, left and right added.
std::vector<double> wav_mono(const std::string& path, size_t skip_frames) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    // A file that could not be opened reads as no bytes and ends here too, so the caller gets an
    // empty vector.
    if (bytes.size() < WAV_HEADER_BYTES) return out;
    const size_t frames = (bytes.size() - WAV_HEADER_BYTES) / 4;
    for (size_t f = skip_frames; f < frames; ++f) {
        int16_t lr[2];
        // Copied because the bytes need not be aligned for int16_t; WAV samples are little-endian,
        // and so must the host be.
        std::memcpy(lr, bytes.data() + WAV_HEADER_BYTES + 4 * f, sizeof lr);
        out.push_back(double(lr[0]) + double(lr[1]));
    }
    return out;
}

}  // namespace

double blaster_frame_rate(const ToneCard& card) {
    if (card.dsp_version >= 0x0400) return card.mix_rate;
    const unsigned bytes_per_frame = card.stereo ? 2 : 1;
    // Both divisions drop their fractions, as whole microseconds are what the card is given. At
    // 22000 Hz in stereo: 45 per frame, 22 per byte, so 44 per frame and about 22727 Hz.
    const unsigned microseconds_per_byte = (1'000'000u / card.mix_rate) / bytes_per_frame;
    return 1e6 / (double(microseconds_per_byte) * bytes_per_frame);
}

double blaster_step_pitch(const ToneCard& card, uint16_t loop_bytes, uint16_t period) {
    const double rate = blaster_frame_rate(card);
    // The truncations are part of the result. For that 22727 Hz and period 428 the numerator is
    // 40319 and the step 94, so a 32-byte loop sounds at about 260.8 Hz where the period itself
    // asks for 261.4.
    const uint32_t numerator = uint32_t(256.0 * PLAYER_CLOCK_HZ / rate);
    const uint32_t step = numerator / period;
    return double(step) / 256.0 * rate / loop_bytes;
}

module::testing::ModuleSpec square_tone_module(uint16_t loop_bytes, uint16_t period) {
    module::testing::ModuleSpec spec;
    // Lengths count words of two bytes, so an even loop_bytes keeps the declared length equal to
    // the data.
    module::testing::SampleSpec& s = spec.sample(1, uint16_t(loop_bytes / 2));
    s.loop_start_words = 0;
    s.loop_length_words = uint16_t(loop_bytes / 2);
    s.data.assign(loop_bytes, int8_t(-SQUARE_HIGH));
    for (uint16_t i = 0; i < loop_bytes / 2; ++i) s.data[i] = SQUARE_HIGH;
    // The table's periods fall as the notes rise: the last one not below the period.
    uint8_t note = 0;
    while (note + 1 < TABLE_NOTES && module::testing::period_of(uint8_t(note + 1)) >= period)
        ++note;
    const uint16_t table_period = module::testing::period_of(note);
    // Zero when the period is on the table or above its first note; the cell then carries no
    // effect.
    const uint16_t slide = table_period > period ? uint16_t(table_period - period) : 0;
    module::testing::FileCell& cell = spec.cell(0, 0, 0);
    cell = module::testing::FileCell{table_period, 1, 0, 0};
    if (slide != 0) {
        cell.effect = 0xE;
        // The low nibble holds the slide, 0 to 15: from 428 to 420 it is 8 and the param 0x18.
        cell.param = uint8_t(0x10 | (slide & 0x0F));
    }
    return spec;
}

std::vector<double> render_tone(const module::testing::ModuleSpec& spec, const ToneCard& card,
                                double seconds, double skip_seconds, std::string& problem) {
    pc::testing::TempDrive dir;
    dir.write("tone.mod", spec.file_bytes());
    RenderOptions o;
    o.file = (dir.path() / "tone.mod").string();
    o.wav = (dir.path() / "tone.wav").string();
    o.stereo = card.stereo;
    o.gus = card.gus;
    o.dsp_version = card.dsp_version;
    o.mix_rate = card.mix_rate;
    o.seconds = seconds;
    const RenderResult r = card.gus ? ultrasound::render_module_on_gus(o) : render_module(o);
    if (!r.ok) {
        problem = r.problem;
        return {};
    }
    // Skipped frames count at the recording's rate, not the card's mix rate. The samples are in
    // memory before dir goes out of scope.
    return wav_mono(o.wav, size_t(skip_seconds * pc::AudioOutput::RATE_HZ));
}

double fundamental_hz(const std::vector<double>& samples, double rate_hz) {
    if (samples.empty()) return 0;
    double mean = 0, low = samples[0], high = samples[0];
    for (double v : samples) {
        mean += v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    mean /= double(samples.size());
    // A sixth of the swing on either side of the mean: a swing of 600 gives 100, so noise within
    // that band cannot arm or complete a crossing.
    const double threshold = (high - low) / 6;
    // Upward crossings of the mean, each counted once the signal has been below -threshold
    // and then rises above +threshold, so ringing near an edge adds none.
    std::vector<double> crossings;
    bool armed = false;
    double crossing = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1] - mean, b = samples[i] - mean;
        if (b < -threshold) {
            armed = true;
            crossing = -1;
        }
        // Until the signal passes +threshold a later crossing replaces an earlier one. With a =
        // -30 and b = 10 it lies 0.75 of a sample after i - 1.
        if (armed && a < 0 && b >= 0) crossing = double(i - 1) + a / (a - b);
        if (armed && crossing >= 0 && b > threshold) {
            crossings.push_back(crossing);
            armed = false;
        }
    }
    // Four crossings bound three cycles; they also keep the divisor of the fit below from being
    // zero.
    if (crossings.size() < 4) return 0;
    // Least squares of crossing time against cycle number: the slope is the period.
    const double n = double(crossings.size());
    double sum_k = 0, sum_t = 0, sum_kk = 0, sum_kt = 0;
    for (size_t k = 0; k < crossings.size(); ++k) {
        sum_k += double(k);
        sum_t += crossings[k];
        sum_kk += double(k) * double(k);
        sum_kt += double(k) * crossings[k];
    }
    const double period_samples = (n * sum_kt - sum_k * sum_t) / (n * sum_kk - sum_k * sum_k);
    return period_samples > 0 ? rate_hz / period_samples : 0;
}

size_t onset_frame(const std::vector<double>& samples) {
    double loudest = 0;
    for (double v : samples) loudest = std::max(loudest, std::abs(v));
    // In all-zero samples the loudest is 0 and frame 0 already qualifies.
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) >= loudest / 3) return i;
    return samples.size();
}

std::vector<double> tick_pitches(const std::vector<double>& samples, size_t onset, size_t ticks,
                                 double tick_seconds, double rate_hz) {
    constexpr double EDGE = 0.1;  // of a tick, left out at either end
    double loudest = 0;
    for (double v : samples) loudest = std::max(loudest, std::abs(v));
    std::vector<double> pitches;
    for (size_t k = 0; k < ticks; ++k) {
        const double start = double(onset) + (double(k) + EDGE) * tick_seconds * rate_hz;
        const double end = double(onset) + (double(k) + 1 - EDGE) * tick_seconds * rate_hz;
        // Ticks beyond the recording are left out, so the result can be shorter than `ticks`.
        if (end > double(samples.size())) break;
        // A tick must span enough frames to leave this part non-empty, as part[0] is read next.
        // 960 frames leave 768.
        const std::vector<double> part(samples.begin() + long(start), samples.begin() + long(end));
        double low = part[0], high = part[0];
        for (double v : part) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // loudest is a peak and a full swing is twice that, so a fifth of it is a tenth of the
        // swing. Too few cycles within the part also give 0.
        pitches.push_back(high - low < loudest / 5 ? 0.0 : fundamental_hz(part, rate_hz));
    }
    return pitches;
}

// An octave up is 1200 and an octave down -1200. Both pitches must be above zero: a 0 from
// fundamental_hz as f gives minus infinity.
double cents_between(double f, double reference) {
    return 1200.0 * std::log2(f / reference);
}

}  // namespace mixer::testing
