// The video recorder module: the MP4 engine, the only code that touches FFmpeg. The host
// opens it on the first recording (video_recorder_engine.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/machine/audio_output.h"
#include "host/core/pictures/picture_scale.h"
#include "host/native/video/video_recorder.h"
#include "host/native/video/video_recorder_engine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t DOTS_PER_FRAME = VideoRecorder::DOTS_PER_FRAME;
constexpr uint64_t NATIVE_RATE_NUM = VideoRecorder::NATIVE_RATE_NUM;
constexpr uint64_t NATIVE_RATE_DEN = VideoRecorder::NATIVE_RATE_DEN;
constexpr const char* PART_SUFFIX = VideoRecorder::PART_SUFFIX;
static_assert(Vga::DOT_CLOCK_HZ * VideoRecorder::NATIVE_RATE_DEN ==
                  DOTS_PER_FRAME * VideoRecorder::NATIVE_RATE_NUM,
              "the native rate is the VGA's frame rate");

constexpr int AUDIO_BIT_RATE = 192'000;
constexpr int KEYFRAME_SECONDS = 2;  // where a player can seek to
constexpr int MAX_ENCODER_THREADS = 4;
// Fast enough to record faster than real time at 1440x1080; CRF keeps the quality.
constexpr const char* PRESET = "superfast";

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct Encoder {
    const VideoFileHooks& hooks;
    fs::path file, part;
    VideoOptions options;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* to_yuv = nullptr;
    SwrContext* to_planar = nullptr;
    AVFrame* picture = nullptr;  // the latest picture, ready for the encoder
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    PictureScaler scaler;
    bool have_picture = false;
    bool file_open = false;
    uint64_t origin_frame = 0;   // the monitor's frame the recording begins with
    uint64_t origin_sample = 0;  // the first sound frame at or after its start
    uint64_t next_frame = 0;     // the next video frame's number (its pts)
    uint64_t frames = 0;
    uint64_t audio_frames = 0;
    std::vector<int16_t> pending;  // sound not yet a whole codec frame

    Encoder(const VideoFileHooks& h, const VideoOptions& o)
        : hooks(h), options(o), scaler(o.width, o.height) {}

    ~Encoder() {
        sws_freeContext(to_yuv);
        swr_free(&to_planar);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (file_open) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    AVRational video_time_base() const {
        if (options.fps == VideoOptions::NATIVE)
            return AVRational{int(NATIVE_RATE_DEN), int(NATIVE_RATE_NUM)};
        return AVRational{1, options.fps};
    }

    // ---- set-up ----------------------------------------------------------------------------

    bool open_video(std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) {
            error = "this FFmpeg has no H.264 encoder";
            return false;
        }
        video = avcodec_alloc_context3(codec);
        video->width = options.width;
        video->height = options.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = video_time_base();
        video->framerate = av_inv_q(video->time_base);
        video->sample_aspect_ratio = AVRational{1, 1};
        video->gop_size = int(KEYFRAME_SECONDS * av_q2d(video->framerate) + 0.5);
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->thread_count =
            int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, MAX_ENCODER_THREADS));
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* settings = nullptr;
        av_dict_set(&settings, "preset", PRESET, 0);
        av_dict_set_int(&settings, "crf", options.quality, 0);
        int code = avcodec_open2(video, codec, &settings);
        av_dict_free(&settings);
        if (code < 0) {
            error = "cannot open the H.264 encoder: " + av_error(code);
            return false;
        }
        video_stream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(video_stream->codecpar, video);
        video_stream->time_base = video->time_base;
        video_stream->avg_frame_rate = video->framerate;
        video_stream->r_frame_rate = video->framerate;

        picture = av_frame_alloc();
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        picture->color_range = video->color_range;
        picture->colorspace = video->colorspace;
        if (av_frame_get_buffer(picture, 0) < 0) {
            error = "out of memory for a picture";
            return false;
        }
        // The pictures are full-range RGB; the video is BT.709 at the usual studio range.
        to_yuv = sws_getContext(options.width, options.height, AV_PIX_FMT_BGR0, options.width,
                                options.height, AV_PIX_FMT_YUV420P, SWS_AREA | SWS_ACCURATE_RND,
                                nullptr, nullptr, nullptr);
        if (!to_yuv) {
            error = "cannot set up the colour conversion";
            return false;
        }
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        return true;
    }

    bool open_audio(std::string& error) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) {
            error = "this FFmpeg has no AAC encoder";
            return false;
        }
        audio = avcodec_alloc_context3(codec);
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = int(AudioOutput::RATE_HZ);
        audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        audio->bit_rate = AUDIO_BIT_RATE;
        audio->time_base = AVRational{1, audio->sample_rate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(audio, codec, nullptr);
        if (code < 0) {
            error = "cannot open the AAC encoder: " + av_error(code);
            return false;
        }
        audio_stream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(audio_stream->codecpar, audio);
        audio_stream->time_base = audio->time_base;

        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&to_planar, &stereo, AV_SAMPLE_FMT_FLTP, audio->sample_rate,
                                &stereo, AV_SAMPLE_FMT_S16, audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(to_planar) < 0) {
            error = "cannot set up the sound conversion";
            return false;
        }
        sound = av_frame_alloc();
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        sound->nb_samples = audio->frame_size;
        if (av_frame_get_buffer(sound, 0) < 0) {
            error = "out of memory for sound";
            return false;
        }
        return true;
    }

    bool open(std::string& error) {
        part = file;
        part += PART_SUFFIX;
        int code = avformat_alloc_output_context2(&format, nullptr, "mp4", part.c_str());
        if (code < 0 || !format) {
            error = "cannot set up an MP4 file: " + av_error(code);
            return false;
        }
        packet = av_packet_alloc();
        if (!open_video(error) || !open_audio(error)) return false;
        code = avio_open(&format->pb, part.c_str(), AVIO_FLAG_WRITE);
        if (code < 0) {
            error = "cannot create " + part.string() + ": " + av_error(code);
            return false;
        }
        file_open = true;
        hooks.file_made(part);
        code = avformat_write_header(format, nullptr);
        if (code < 0) {
            error = "cannot write " + part.string() + ": " + av_error(code);
            return false;
        }
        return true;
    }

    // ---- writing ---------------------------------------------------------------------------

    // Hands a frame to its encoder (nullptr drains it) and writes what comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
        int code = avcodec_send_frame(codec, frame);
        while (code >= 0) {
            code = avcodec_receive_packet(codec, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) break;
            if (codec == video && packet->duration == 0) packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = av_interleaved_write_frame(format, packet);
            if (code >= 0 && format->pb->error < 0) code = format->pb->error;
        }
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
            error = "cannot write " + file.string() + ": " + av_error(code);
            return false;
        }
        return true;
    }

    bool convert_picture(const ScreenPicture& screen, std::string& error) {
        if (av_frame_make_writable(picture) < 0) {
            error = "out of memory for a picture";
            return false;
        }
        const ScreenPicture& scaled = scaler.scale(screen);
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(scaled.rgb.data())};
        const int strides[1] = {scaled.width * 4};
        sws_scale(to_yuv, planes, strides, 0, scaled.height, picture->data, picture->linesize);
        have_picture = true;
        return true;
    }

    // The monitor's frame, counted from the origin, that video frame m shows.
    uint64_t monitor_frame_of(uint64_t m) const {
        if (options.fps == VideoOptions::NATIVE) return m;
        return uint64_t((unsigned __int128)m * Vga::DOT_CLOCK_HZ /
                        ((unsigned __int128)uint64_t(options.fps) * DOTS_PER_FRAME));
    }

    // Every video frame that shows monitor frame `shown` (from the origin) or an earlier one.
    bool emit_frames_up_to(uint64_t shown, std::string& error) {
        while (monitor_frame_of(next_frame) <= shown) {
            picture->pts = int64_t(next_frame);
            if (!encode(video, video_stream, picture, error)) return false;
            ++next_frame;
            ++frames;
        }
        return true;
    }

    bool add_sound(const int16_t* left_right, size_t count, std::string& error) {
        pending.insert(pending.end(), left_right, left_right + 2 * count);
        size_t frame_size = size_t(audio->frame_size);
        size_t used = 0;
        while (pending.size() - used >= 2 * frame_size) {
            if (!encode_sound(pending.data() + used, frame_size, error)) return false;
            used += 2 * frame_size;
        }
        pending.erase(pending.begin(), pending.begin() + long(used));
        return true;
    }

    bool encode_sound(const int16_t* left_right, size_t count, std::string& error) {
        if (av_frame_make_writable(sound) < 0) {
            error = "out of memory for sound";
            return false;
        }
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(left_right)};
        sound->nb_samples = int(count);
        if (swr_convert(to_planar, sound->data, int(count), in, int(count)) != int(count)) {
            error = "the sound conversion failed";
            return false;
        }
        sound->pts = int64_t(audio_frames);
        audio_frames += count;
        return encode(audio, audio_stream, sound, error);
    }

    bool complete(std::string& error) {
        if (!pending.empty()) {
            // A codec that wants whole frames gets the last one filled up with silence.
            size_t count = pending.size() / 2;
            if (!(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
                pending.resize(2 * size_t(audio->frame_size), 0);
            if (!encode_sound(pending.data(), pending.size() / 2, error)) return false;
            audio_frames -= pending.size() / 2 - count;
            pending.clear();
        }
        if (!encode(video, video_stream, nullptr, error) ||
            !encode(audio, audio_stream, nullptr, error))
            return false;
        int code = av_write_trailer(format);
        if (code >= 0) {
            avio_flush(format->pb);
            code = format->pb->error;
        }
        int closed = avio_closep(&format->pb);
        file_open = false;
        if (code >= 0) code = closed;
        if (code < 0) {
            error = "cannot write " + file.string() + ": " + av_error(code);
            return false;
        }
        std::error_code ec;
        fs::rename(part, file, ec);
        if (ec) {
            error = "cannot name the recording " + file.string() + ": " + ec.message();
            return false;
        }
        hooks.file_done(part);
        return true;
    }

    void remove_part() {
        if (file_open) {
            avio_closep(&format->pb);
            file_open = false;
        }
        std::error_code ec;
        fs::remove(part, ec);
        hooks.file_done(part);
    }
};

class Mp4Engine final : public VideoEngine {
  public:
    explicit Mp4Engine(const VideoFileHooks& hooks) : hooks_(hooks) {}
    ~Mp4Engine() override { abandon(); }

    bool start(const fs::path& file, const VideoOptions& options, VirtualTime from,
               std::string& error) override;
    bool recording() const override { return encoder_ != nullptr; }
    void push_picture(const ScreenPicture& picture, VirtualTime scanned_at) override;
    void push_same_picture(VirtualTime scanned_at) override;
    void push_audio(const int16_t* left_right, size_t frames, uint64_t first_frame) override;
    bool finish(std::string& error) override;
    void abandon() override;
    const std::string& error() const override { return error_; }
    uint64_t frames_written() const override;
    uint64_t audio_frames_written() const override;
    double seconds_written() const override;

  private:
    VideoFileHooks hooks_;
    std::unique_ptr<Encoder> encoder_;
    std::string error_;
    // What the last recording came to, for after it is finished.
    uint64_t frames_done_ = 0, audio_frames_done_ = 0;
    double seconds_done_ = 0;
};

}  // namespace

bool Mp4Engine::start(const fs::path& file, const VideoOptions& options, VirtualTime from,
                      std::string& error) {
    abandon();
    error_.clear();
    frames_done_ = audio_frames_done_ = 0;
    seconds_done_ = 0;
    if (options.width < 2 || options.height < 2 || options.width % 2 || options.height % 2) {
        error = "the video size must be even numbers";
        return false;
    }
    if (options.fps < 0 || options.quality < 0 || options.quality > 51) {
        error = "unusable video options";
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    auto encoder = std::make_unique<Encoder>(hooks_, options);
    encoder->file = file;
    encoder->origin_frame = VideoRecorder::monitor_frame_at(from);
    VirtualTime origin = VideoRecorder::monitor_frame_start(encoder->origin_frame);
    encoder->origin_sample = uint64_t(
        ((unsigned __int128)origin * AudioOutput::RATE_HZ + PS_PER_SECOND - 1) / PS_PER_SECOND);
    if (!encoder->open(error)) {
        encoder->remove_part();
        return false;
    }
    encoder_ = std::move(encoder);
    return true;
}

void Mp4Engine::push_picture(const ScreenPicture& picture, VirtualTime scanned_at) {
    if (!encoder_ || !error_.empty()) return;
    uint64_t frame = VideoRecorder::monitor_frame_at(scanned_at);
    if (frame < encoder_->origin_frame) return;
    if (encoder_->convert_picture(picture, error_))
        encoder_->emit_frames_up_to(frame - encoder_->origin_frame, error_);
}

void Mp4Engine::push_same_picture(VirtualTime scanned_at) {
    if (!encoder_ || !error_.empty() || !encoder_->have_picture) return;
    uint64_t frame = VideoRecorder::monitor_frame_at(scanned_at);
    if (frame < encoder_->origin_frame) return;
    encoder_->emit_frames_up_to(frame - encoder_->origin_frame, error_);
}

void Mp4Engine::push_audio(const int16_t* left_right, size_t frames, uint64_t first_frame) {
    if (!encoder_ || !error_.empty()) return;
    // The sound keeps to the timeline: what a seek back plays again is left out, and what a
    // seek forward passed over is silence, so that the sound stays in step with the pictures.
    uint64_t next = encoder_->origin_sample + encoder_->audio_frames + encoder_->pending.size() / 2;
    if (first_frame + frames <= next) return;
    if (first_frame < next) {
        size_t skip = size_t(next - first_frame);
        left_right += 2 * skip;
        frames -= skip;
    } else if (first_frame > next) {
        encoder_->pending.resize(encoder_->pending.size() + 2 * size_t(first_frame - next), 0);
    }
    encoder_->add_sound(left_right, frames, error_);
}

bool Mp4Engine::finish(std::string& error) {
    if (!encoder_) return true;
    bool ok = error_.empty() && encoder_->complete(error_);
    frames_done_ = frames_written();
    audio_frames_done_ = audio_frames_written();
    seconds_done_ = seconds_written();
    if (!ok) {
        error = error_;
        encoder_->remove_part();
    }
    encoder_.reset();
    return ok;
}

void Mp4Engine::abandon() {
    if (!encoder_) return;
    frames_done_ = audio_frames_done_ = 0;
    seconds_done_ = 0;
    encoder_->remove_part();
    encoder_.reset();
}

uint64_t Mp4Engine::frames_written() const {
    return encoder_ ? encoder_->frames : frames_done_;
}

uint64_t Mp4Engine::audio_frames_written() const {
    return encoder_ ? encoder_->audio_frames : audio_frames_done_;
}

double Mp4Engine::seconds_written() const {
    if (!encoder_) return seconds_done_;
    return double(encoder_->frames) * av_q2d(encoder_->video_time_base());
}

}  // namespace pc

extern "C" __attribute__((visibility("default"))) pc::VideoEngine* make_video_engine(
    int version, const pc::VideoFileHooks& hooks) {
    if (version != pc::VIDEO_ENGINE_VERSION) return nullptr;
    return new pc::Mp4Engine(hooks);
}
