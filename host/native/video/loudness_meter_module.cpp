// The loudness meter of the video recorder module: FFmpeg's ebur128 filter (EBU R128
// integrated loudness, true peak by 4x oversampling) in a filter graph of its own.
#include <cstdint>  // before FFmpeg's headers, which need its constant macros

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/native/video/loudness_meter.h"

namespace pc {

namespace {

constexpr int RATE_HZ = 48000;
// The filter works out its figures every 100 ms and hangs them on the frame that completes
// the step; the sound's end is rounded up to a whole step with silence, so that the peaks of
// the last part are counted too.
constexpr size_t STEP_FRAMES = RATE_HZ / 10;
// Filter ends below this many decibels are taken as silence.
constexpr double SILENT_DBTP = -200;

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class Ebur128Engine final : public LoudnessEngine {
  public:
    ~Ebur128Engine() override {
        av_frame_free(&in_);
        av_frame_free(&out_);
        avfilter_graph_free(&graph_);
    }

    bool open(std::string& error) {
        av_log_set_level(AV_LOG_ERROR);  // the filter's summary is the host's to say
        graph_ = avfilter_graph_alloc();
        in_ = av_frame_alloc();
        out_ = av_frame_alloc();
        if (!graph_ || !in_ || !out_) {
            error = "out of memory for the loudness meter";
            return false;
        }
        char source_args[160];
        std::snprintf(source_args, sizeof source_args,
                      "time_base=1/%d:sample_rate=%d:sample_fmt=s16:channel_layout=stereo",
                      RATE_HZ, RATE_HZ);
        AVFilterContext* meter = nullptr;
        int code = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in",
                                                source_args, nullptr, graph_);
        if (code >= 0)
            code = avfilter_graph_create_filter(&meter, avfilter_get_by_name("ebur128"), "meter",
                                                "peak=true:metadata=1", nullptr, graph_);
        if (code >= 0)
            code = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"),
                                                "out", nullptr, nullptr, graph_);
        if (code >= 0) code = avfilter_link(source_, 0, meter, 0);
        if (code >= 0) code = avfilter_link(meter, 0, sink_, 0);
        if (code >= 0) code = avfilter_graph_config(graph_, nullptr);
        if (code < 0) {
            error = "cannot set up FFmpeg's ebur128 filter: " + av_error(code);
            return false;
        }
        return true;
    }

    bool add(const int16_t* left_right, size_t frames, std::string& error) override {
        while (frames > 0) {
            size_t count = std::min<size_t>(frames, STEP_FRAMES);
            if (!send(left_right, count, error)) return false;
            left_right += 2 * count;
            frames -= count;
        }
        return true;
    }

    bool finish(Loudness& result, std::string& error) override {
        if (size_t rest = frames_ % STEP_FRAMES) {
            std::vector<int16_t> silence(2 * (STEP_FRAMES - rest), 0);
            if (!send(silence.data(), STEP_FRAMES - rest, error)) return false;
        }
        int code = av_buffersrc_add_frame(source_, nullptr);
        if (code < 0 || !drain(error)) {
            if (error.empty()) error = "the loudness meter failed: " + av_error(code);
            return false;
        }
        result.integrated_lufs = integrated_;
        // The filter's integrated loudness stays at the gate until a block passes it.
        result.gated_out = !measured_ || integrated_ <= -70.0 || peak_ <= 0;
        result.true_peak_dbtp = peak_ > 0 ? 20 * std::log10(peak_) : SILENT_DBTP;
        return true;
    }

  private:
    bool send(const int16_t* left_right, size_t count, std::string& error) {
        in_->format = AV_SAMPLE_FMT_S16;
        in_->sample_rate = RATE_HZ;
        in_->nb_samples = int(count);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&in_->ch_layout, &stereo);
        in_->pts = int64_t(frames_);
        int code = av_frame_get_buffer(in_, 0);
        if (code >= 0) {
            std::memcpy(in_->data[0], left_right, count * 4);
            code = av_buffersrc_add_frame(source_, in_);  // takes the frame's buffers
        }
        av_frame_unref(in_);
        if (code < 0) {
            error = "the loudness meter failed: " + av_error(code);
            return false;
        }
        frames_ += count;
        return drain(error);
    }

    bool drain(std::string& error) {
        for (;;) {
            int code = av_buffersink_get_frame(sink_, out_);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) {
                error = "the loudness meter failed: " + av_error(code);
                return false;
            }
            if (const AVDictionaryEntry* i = av_dict_get(out_->metadata, "lavfi.r128.I", nullptr, 0)) {
                integrated_ = std::strtod(i->value, nullptr);
                measured_ = true;
            }
            for (const char* key : {"lavfi.r128.true_peaks_ch0", "lavfi.r128.true_peaks_ch1"})
                if (const AVDictionaryEntry* p = av_dict_get(out_->metadata, key, nullptr, 0))
                    peak_ = std::max(peak_, std::strtod(p->value, nullptr));
            av_frame_unref(out_);
        }
    }

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* in_ = nullptr;
    AVFrame* out_ = nullptr;
    uint64_t frames_ = 0;
    double integrated_ = -70;
    double peak_ = 0;  // linear, full scale 1
    bool measured_ = false;
};

}  // namespace

}  // namespace pc

extern "C" __attribute__((visibility("default"))) pc::LoudnessEngine* make_loudness_engine(
    int version, std::string& error) {
    if (version != pc::LOUDNESS_ENGINE_VERSION) return nullptr;
    auto engine = std::make_unique<pc::Ebur128Engine>();
    if (!engine->open(error)) return nullptr;
    return engine.release();
}
