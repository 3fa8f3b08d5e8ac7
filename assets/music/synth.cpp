#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>

#include "periods.h"

namespace music {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Score parameters of one instrument, with defaults; any key the recipe does not read is an
// error, so a typing mistake in the score cannot pass unnoticed.
class Params {
  public:
    explicit Params(const InstrumentDef& def) : def_(def) {}
    double number(const std::string& key, double fallback) {
        used_.insert(key);
        auto it = def_.params.find(key);
        if (it == def_.params.end()) return fallback;
        char* end = nullptr;
        const double value = std::strtod(it->second.c_str(), &end);
        if (end == it->second.c_str() || *end != '\0') {
            throw std::invalid_argument(def_.name + ": " + key + " is not a number");
        }
        return value;
    }
    double rate_hz(const std::string& key, const std::string& fallback_note) {
        used_.insert(key);
        auto it = def_.params.find(key);
        const std::string name = it == def_.params.end() ? fallback_note : it->second;
        const auto note = parse_note_name(name);
        if (!note) throw std::invalid_argument(def_.name + ": " + key + " is not a note");
        return note_rate_hz(*note);
    }
    void require_all_used() const {
        for (const auto& [key, value] : def_.params) {
            if (!used_.count(key))
                throw std::invalid_argument(def_.name + ": unknown parameter " + key);
        }
    }

  private:
    const InstrumentDef& def_;
    std::set<std::string> used_;
};

// Deterministic white noise in -1..1 (xorshift32), so every build writes the same bytes.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    uint32_t state_;
};

// Scales to the given peak and rounds into signed bytes.
std::vector<int8_t> to_bytes(const std::vector<double>& signal, double peak) {
    double max_abs = 0.0;
    for (double v : signal) max_abs = std::max(max_abs, std::abs(v));
    const double scale = max_abs > 0.0 ? peak / max_abs : 0.0;
    std::vector<int8_t> bytes(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        const long v = std::lround(signal[i] * scale);
        bytes[i] = static_cast<int8_t>(std::clamp(v, -128L, 127L));
    }
    return bytes;
}

// Fades the last part of a one-shot sound to silence so that it ends without a click, and
// lets the first four samples rise from zero so that a note start does not jump.
void fade_tail(std::vector<double>& signal, double fraction) {
    for (size_t i = 0; i < 4 && i < signal.size(); ++i) signal[i] *= static_cast<double>(i) / 4.0;
    const size_t n = signal.size();
    const size_t fade = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(n) * fraction));
    for (size_t i = 0; i < fade; ++i) {
        const double g = static_cast<double>(i) / static_cast<double>(fade);  // 0 at the very end
        signal[n - 1 - i] *= g * g;
    }
}

// The phase within the loop at which the loop should start. The loop is exactly periodic,
// so the only seam is the mixing player's: it leaves out the loop's last byte and goes from
// the byte before it straight to the loop start. Put the start where the wave is flattest
// over two bytes, near zero when there is a choice.
int quiet_loop_phase(const std::vector<double>& loop_wave) {
    const int n = static_cast<int>(loop_wave.size());
    double peak = 0.0;
    for (double v : loop_wave) peak = std::max(peak, std::abs(v));
    int best = 0;
    double best_cost = 1e30;
    for (int j = 0; j < n; ++j) {
        const double here = loop_wave[j];
        const double two_back = loop_wave[(j + n - 2) % n];
        const double cost = std::abs(here - two_back) + 0.1 * std::abs(here);
        if (cost < best_cost - 1e-12 * peak) {
            best_cost = cost;
            best = j;
        }
    }
    return best;
}

// A looped sound made of a time-varying periodic waveform: wave(phase_index, time_index),
// where phase_index counts samples modulo the loop. The steady state (time at the loop start)
// must be independent of time, so the loop repeats exactly.
SampleData build_looped(const InstrumentDef& def, double peak,
                        const std::function<double(long phase, int time)>& wave) {
    const int length = def.length_bytes;
    const int loop = def.loop_bytes;
    const int loop_start = length - loop;
    std::vector<double> steady(loop);
    for (int j = 0; j < loop; ++j) steady[j] = wave(j, loop_start);
    const long offset = quiet_loop_phase(steady) - loop_start + 64L * loop;
    std::vector<double> signal(length);
    for (int i = 0; i < length; ++i) signal[i] = wave((i + offset) % loop, std::min(i, loop_start));
    SampleData out;
    out.bytes = to_bytes(signal, peak);
    out.loop_start_bytes = static_cast<uint16_t>(loop_start);
    out.loop_length_bytes = static_cast<uint16_t>(loop);
    return out;
}

// Goes from 1 at time 0 to exactly 0 at time `end`, falling fast at first.
double settle(int time, int end, double time_constant) {
    if (time >= end) return 0.0;
    const double floor = std::exp(-end / time_constant);
    return (std::exp(-time / time_constant) - floor) / (1.0 - floor);
}

void require_loop(const InstrumentDef& def) {
    if (def.loop_bytes == 0) throw std::invalid_argument(def.name + ": this synth needs loop=");
}
void require_one_shot(const InstrumentDef& def) {
    if (def.loop_bytes != 0) throw std::invalid_argument(def.name + ": this synth plays once");
}

// Bass drum: a sine that sweeps down from a knock to a low boom, driven into soft clipping,
// with a short noise click on top.
SampleData kick(const InstrumentDef& def, Params& p) {
    require_one_shot(def);
    const double rate = p.rate_hz("rate_note", "G-2");
    const double f_start = p.number("start_hz", 170.0), f_end = p.number("end_hz", 46.0);
    const double sweep_s = p.number("sweep_ms", 28.0) / 1000.0;
    const double decay_s = p.number("decay_ms", 170.0) / 1000.0;
    const double click = p.number("click", 0.25), drive = p.number("drive", 2.0);
    Noise noise(static_cast<uint32_t>(p.number("seed", 11)));
    std::vector<double> s(def.length_bytes);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = f_end + (f_start - f_end) * std::exp(-t / sweep_s);
        const double body = std::sin(phase) * std::exp(-t / decay_s);
        const double knock = click * noise.next() * std::exp(-t / 0.0015);
        s[i] = std::tanh(drive * (body + knock)) / std::tanh(drive);
        phase += TWO_PI * f / rate;
    }
    fade_tail(s, 0.15);
    return {to_bytes(s, p.number("peak", 122)), 0, 0};
}

// Snare: two damped drum-head tones and a longer burst of brightened noise.
SampleData snare(const InstrumentDef& def, Params& p) {
    require_one_shot(def);
    const double rate = p.rate_hz("rate_note", "A-2");
    const double tone_hz = p.number("tone_hz", 185.0);
    const double tone_s = p.number("tone_ms", 40.0) / 1000.0;
    const double noise_s = p.number("noise_ms", 55.0) / 1000.0;
    const double tone_level = p.number("tone", 0.55), noise_level = p.number("noise", 0.8);
    Noise noise(static_cast<uint32_t>(p.number("seed", 23)));
    std::vector<double> s(def.length_bytes);
    double previous = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tone =
            std::sin(TWO_PI * tone_hz * t) + 0.5 * std::sin(TWO_PI * tone_hz * 1.78 * t);
        const double white = noise.next();
        const double bright = white - 0.6 * previous;  // tilt the noise towards the highs
        previous = white;
        s[i] = tone_level * tone * std::exp(-t / tone_s) +
               noise_level * bright * std::exp(-t / noise_s);
        s[i] = std::tanh(1.5 * s[i]);
    }
    fade_tail(s, 0.2);
    return {to_bytes(s, p.number("peak", 120)), 0, 0};
}

// Hi-hat: high-passed noise and a cluster of clashing square waves, very short.
SampleData hat(const InstrumentDef& def, Params& p) {
    require_one_shot(def);
    const double rate = p.rate_hz("rate_note", "D-4");
    const double decay_s = p.number("decay_ms", 7.0) / 1000.0;
    const double metal = p.number("metal", 0.35);
    Noise noise(static_cast<uint32_t>(p.number("seed", 5)));
    constexpr double PARTIALS_HZ[] = {2050.0, 3040.0, 3690.0, 5220.0, 5400.0, 8000.0};
    std::vector<double> s(def.length_bytes);
    double x1 = 0.0, y1 = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double cluster = 0.0;
        for (double f : PARTIALS_HZ) cluster += std::sin(TWO_PI * f * t) > 0.0 ? 1.0 : -1.0;
        const double x = (1.0 - metal) * noise.next() + metal * cluster / 6.0;
        const double y = 0.7 * (y1 + x - x1);  // one-pole high pass
        x1 = x;
        y1 = y;
        s[i] = y * std::exp(-t / decay_s);
    }
    fade_tail(s, 0.3);
    return {to_bytes(s, p.number("peak", 118)), 0, 0};
}

// Band-limited saw harmonic h (sign alternates so that the sum is a falling ramp).
double saw_partial(int h, double phase_cycles) {
    return ((h & 1) ? 1.0 : -1.0) * std::sin(TWO_PI * h * phase_cycles) / h;
}

// Bass: a saw whose low-pass closes from bright to round during the attack, gently driven.
SampleData bass(const InstrumentDef& def, Params& p) {
    require_loop(def);
    const int cycle = static_cast<int>(p.number("cycle", 128));
    const double bright = p.number("bright", 24.0), round = p.number("round", 5.0);
    const double close_samples = p.number("close", 500.0);
    const double drive = p.number("drive", 1.8);
    const double peak = p.number("peak", 120);
    if (def.loop_bytes % cycle != 0)
        throw std::invalid_argument(def.name + ": loop must hold whole cycles");
    const int loop_start = def.length_bytes - def.loop_bytes;
    const int top = cycle / 2 - 1;
    const auto raw = [=](double x, double cutoff) {
        double v = 0.0;
        for (int h = 1; h <= top; ++h) {
            const double r = h / cutoff;
            v += saw_partial(h, x) / std::sqrt(1.0 + r * r * r * r);
        }
        return v;
    };
    // Drive is measured against the sustained wave, so it only rounds the peaks there; the
    // brighter attack pushes harder and growls.
    double sustain_peak = 0.0;
    for (int j = 0; j < cycle; ++j)
        sustain_peak = std::max(sustain_peak, std::abs(raw(double(j) / cycle, round)));
    return build_looped(def, peak, [=](long phase, int time) {
        const double cutoff = round + (bright - round) * settle(time, loop_start, close_samples);
        const double v = raw(static_cast<double>(phase % cycle) / cycle, cutoff) / sustain_peak;
        const double attack = std::min(1.0, time / 24.0);
        return attack * std::tanh(drive * v) / std::tanh(drive);
    });
}

// Lead: three saw-and-square voices, one in tune and two a cycle per loop above and below,
// so the loop itself beats slowly like a chorus. A bright, slightly louder start settles at
// the loop start.
SampleData lead(const InstrumentDef& def, Params& p) {
    require_loop(def);
    const int cycle = static_cast<int>(p.number("cycle", 64));
    const double square_mix = p.number("square", 0.35);
    const double side = p.number("side", 0.6);
    const double sustain_cutoff = p.number("cutoff", 9.0),
                 attack_cutoff = p.number("attack_cutoff", 22.0);
    const double settle_samples = p.number("settle", 900.0);
    const double peak = p.number("peak", 118);
    const int loop = def.loop_bytes;
    if (loop % cycle != 0) throw std::invalid_argument(def.name + ": loop must hold whole cycles");
    const int cycles_per_loop = loop / cycle;
    const int loop_start = def.length_bytes - loop;
    return build_looped(def, peak, [=](long phase, int time) {
        const double fade = settle(time, loop_start, settle_samples);
        const double cutoff = sustain_cutoff + (attack_cutoff - sustain_cutoff) * fade;
        double v = 0.0;
        for (int voice = -1; voice <= 1; ++voice) {
            const int k = cycles_per_loop + voice;
            const double x = static_cast<double>((phase * k) % loop) / loop;
            const int top = static_cast<int>(0.45 * loop / k);
            double w = 0.0;
            for (int h = 1; h <= top; ++h) {
                const double r = h / cutoff;
                const double g = 1.0 / std::sqrt(1.0 + r * r * r * r);
                w += g * (saw_partial(h, x) +
                          ((h & 1) ? square_mix * std::sin(TWO_PI * h * x) / h : 0.0));
            }
            v += (voice == 0 ? 1.0 : side) * w;
        }
        const double attack = std::min(1.0, time / 40.0);
        return attack * v * (1.0 + 0.3 * fade);
    });
}

// Pad: a chord of soft saws, each note with two neighbours one cycle per loop apart (a slow
// chorus), swelling in over the part before the loop.
SampleData pad(const InstrumentDef& def, Params& p) {
    require_loop(def);
    const int root_cycle = static_cast<int>(p.number("cycle", 32));
    const double third = p.number("third", 3);  // semitones above the root: 3 minor, 4 major
    const int harmonics = static_cast<int>(p.number("harmonics", 4));
    const double peak = p.number("peak", 116);
    const int loop = def.loop_bytes;
    if (loop % root_cycle != 0)
        throw std::invalid_argument(def.name + ": loop must hold whole cycles");
    const int root = loop / root_cycle;
    // Whole cycles per loop for root, third, fifth and octave, tempered to the nearest cycle.
    const int notes[] = {root, static_cast<int>(std::lround(root * std::pow(2.0, third / 12.0))),
                         static_cast<int>(std::lround(root * std::pow(2.0, 7.0 / 12.0))), 2 * root};
    const double weights[] = {1.0, 0.8, 0.8, 0.45};
    struct Partial {
        int cycles;
        double gain;
        double phase;
    };
    std::vector<Partial> partials;
    Noise phases(static_cast<uint32_t>(p.number("seed", 77)));
    for (int n = 0; n < 4; ++n) {
        for (int spread = -1; spread <= 1; ++spread) {
            if (n == 3 && spread != 0) continue;
            const int k = notes[n] + spread;
            for (int h = 1; h <= harmonics; ++h) {
                if (2 * k * h >= loop) break;
                partials.push_back({k * h, weights[n] * (spread == 0 ? 1.0 : 0.7) / (h * h),
                                    TWO_PI * phases.next()});
            }
        }
    }
    const int loop_start = def.length_bytes - loop;
    return build_looped(def, peak, [=](long phase, int time) {
        double v = 0.0;
        for (const auto& part : partials) {
            v += part.gain *
                 std::sin(TWO_PI * static_cast<double>((phase * part.cycles) % loop) / loop +
                          part.phase);
        }
        const double swell =
            loop_start == 0 ? 1.0 : std::sin(0.5 * std::numbers::pi * time / loop_start);
        return v * swell * swell;
    });
}

// Chip: a pulse whose width sweeps once per loop (the classic moving square), made as the
// difference of two band-limited saws, so it buzzes without the harshness of a raw square.
SampleData chip(const InstrumentDef& def, Params& p) {
    require_loop(def);
    const int cycle = static_cast<int>(p.number("cycle", 32));
    const double depth = p.number("depth", 0.32);
    const int harmonics = static_cast<int>(p.number("harmonics", 10));
    const double peak = p.number("peak", 110);
    const int loop = def.loop_bytes;
    if (loop % cycle != 0) throw std::invalid_argument(def.name + ": loop must hold whole cycles");
    return build_looped(def, peak, [=](long phase, int time) {
        const double sweep = static_cast<double>(phase) / loop;  // 0..1 over the loop
        const double tri = 1.0 - 2.0 * std::abs(sweep - 0.5);    // 0..1..0
        const double duty = 0.5 - depth * tri;
        const double x = static_cast<double>(phase % cycle) / cycle;
        double pulse = 0.0;
        for (int h = 1; h <= harmonics && 2 * h < cycle; ++h) {
            const double soft = 1.0 - 0.5 * h / (harmonics + 1.0);
            pulse += soft * (saw_partial(h, x) - saw_partial(h, x - duty));
        }
        return pulse * std::min(1.0, time / 12.0);
    });
}

}  // namespace

SampleData synthesise(const InstrumentDef& instrument) {
    static const std::map<std::string, std::function<SampleData(const InstrumentDef&, Params&)>>
        RECIPES = {
            {"kick", kick}, {"snare", snare}, {"hat", hat},   {"bass", bass},
            {"lead", lead}, {"pad", pad},     {"chip", chip},
        };
    auto it = RECIPES.find(instrument.synth);
    if (it == RECIPES.end())
        throw std::invalid_argument(instrument.name + ": unknown synth " + instrument.synth);
    Params params(instrument);
    SampleData sample = it->second(instrument, params);
    params.require_all_used();
    if (static_cast<int>(sample.bytes.size()) != instrument.length_bytes) {
        throw std::logic_error(instrument.name + ": synthesised the wrong length");
    }
    return sample;
}

bool loop_joins_smoothly(const SampleData& sample) {
    if (sample.loop_length_bytes == 0) return true;
    const int start = sample.loop_start_bytes;
    const int end = start + sample.loop_length_bytes;
    int largest_inside = 0;
    for (int i = start + 1; i < end; ++i) {
        largest_inside = std::max(largest_inside, std::abs(sample.bytes[i] - sample.bytes[i - 1]));
    }
    return std::abs(sample.bytes[end - 1] - sample.bytes[start]) <= largest_inside;
}

}  // namespace music
