// The video recorder module: the video engine, the only code that touches FFmpeg's encoders
// and muxers. The host opens it on the first recording (video_recorder_engine.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/machine/audio_output.h"
#include "host/core/pictures/picture_scale.h"
#include "host/native/video/video_containers.h"
#include "host/native/video/video_recorder.h"
#include "host/native/video/video_recorder_engine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t DOTS_PER_FRAME = VideoRecorder::DOTS_PER_FRAME;
constexpr uint64_t NATIVE_RATE_NUM = VideoRecorder::NATIVE_RATE_NUM;
constexpr uint64_t NATIVE_RATE_DEN = VideoRecorder::NATIVE_RATE_DEN;
constexpr const char* PART_SUFFIX = VideoRecorder::PART_SUFFIX;
// Multiplied crosswise to stay in whole numbers: 25,175,000 x 1,796 and 359,200 x 125,875 both
// give 45,214,300,000.
static_assert(Vga::DOT_CLOCK_HZ * VideoRecorder::NATIVE_RATE_DEN ==
                  DOTS_PER_FRAME * VideoRecorder::NATIVE_RATE_NUM,
              "the native rate is the VGA's frame rate");

// An animated PNG's delays are fractions of 16-bit numbers, and the monitor's period,
// 1796 / 125875 s, has too large a denominator. In ticks of 1000 dots (1 / 25175 s) a period
// is 359.2 ticks: every frame starts within 0.4 ticks (16 us) of its time, and every fifth
// exactly on it.
constexpr int APNG_TICKS_PER_SECOND = int(Vga::DOT_CLOCK_HZ / 1000);
constexpr uint64_t DOTS_PER_APNG_TICK = 1000;
// A remainder would make the whole-number tick rate above wrong, and the pictures would drift.
static_assert(Vga::DOT_CLOCK_HZ % DOTS_PER_APNG_TICK == 0);

constexpr int AAC_BIT_RATE = 192'000;
constexpr int OPUS_BIT_RATE = 160'000;
constexpr int KEYFRAME_SECONDS = 2;  // where a player can seek to
// Fast enough to record faster than real time at 1440x1080; CRF keeps the quality.
constexpr const char* X264_PRESET = "superfast";
// VP9 at its fastest, which keeps up with the monitor at 1440x1080 on a few cores; rows and
// tiles in parallel.
constexpr int VP9_CPU_USED = 8;
// Black at the studio range: the bars beside a picture of another shape.
constexpr uint8_t BLACK_Y = 16, BLACK_CHROMA = 128;

// One recording, from its set-up to its file. FileEngine::start fills in file, container, origin
// and end before open(); then pictures and sound come in, and complete() or remove_part() ends it.
// The destructor releases memory and the file handle but deletes no file, so an unfinished
// recording needs remove_part() first.
struct Encoder {
    // Refers to FileEngine's hooks_, which is declared before the encoder there and so outlives
    // it.
    const VideoFileHooks& hooks;
    fs::path file, part;
    VideoStart start;
    // Bound to this object's own `start`, which must therefore be declared first. A copied Encoder
    // would still refer to the options of the one it was copied from.
    VideoOptions& options = start.options;
    VideoContainer container = VideoContainer::MP4;
    ContainerSpec spec{};
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* to_yuv = nullptr;
    SwrContext* to_codec = nullptr;
    AVFrame* picture = nullptr;  // the latest picture, ready for the encoder
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    PictureArea area{};          // where the picture lies in the frame
    PictureScaler scaler{2, 2};  // to the area's size
    std::unordered_map<uint32_t, uint8_t> palette_index;  // an animated PNG's colours
    bool have_picture = false;
    bool file_open = false;
    uint64_t origin_frame = 0;   // the monitor's frame the recording begins with
    uint64_t origin_sample = 0;  // the first sound frame at or after its start
    std::optional<uint64_t> end_frame;  // the first monitor frame after the clip
    std::optional<uint64_t> end_sample;
    uint64_t next_frame = 0;  // the next video frame's number
    uint64_t frames = 0;
    // What went to the sound encoder, and so the next block's timestamp. Sound waiting in
    // `pending` is not in it, which is why push_audio adds the two up.
    uint64_t audio_frames = 0;
    std::vector<int16_t> pending;  // sound not yet a whole codec frame

    Encoder(const VideoFileHooks& h, VideoStart s) : hooks(h), start(std::move(s)) {}

    // Runs on half-opened encoders too: FFmpeg's free functions accept the null pointers of what
    // was not set up. The file is closed before the format context goes, since the context holds
    // the pointer to it.
    ~Encoder() {
        sws_freeContext(to_yuv);
        swr_free(&to_codec);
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

    bool apng() const { return container == VideoContainer::APNG; }

    // The codec's time base: the frame period at a fixed rate or the monitor's; an animated
    // PNG counts in ticks of 1000 dots at the monitor's rate.
    AVRational video_time_base() const {
        if (options.fps != VideoOptions::NATIVE) return AVRational{1, options.fps};
        if (apng()) return AVRational{1, APNG_TICKS_PER_SECOND};
        return AVRational{int(NATIVE_RATE_DEN), int(NATIVE_RATE_NUM)};
    }
    AVRational frame_rate() const {
        // The rate of the pictures themselves, even where the time base counts finer ticks. The
        // keyframe distance and seconds_written() are worked out from it.
        if (options.fps != VideoOptions::NATIVE) return AVRational{options.fps, 1};
        return AVRational{int(NATIVE_RATE_NUM), int(NATIVE_RATE_DEN)};
    }
    // When video frame m begins, in the codec's time base.
    int64_t pts_of(uint64_t m) const {
        // Here one unit of the time base is one frame, so the number is the time.
        if (!apng() || options.fps != VideoOptions::NATIVE) return int64_t(m);
        // Rounded to the nearest tick from the frame's exact dot count, so that errors do not add
        // up: frames 1, 2 and 3 start at 359, 718 and 1078, and frame 5 at exactly 1796.
        return int64_t((m * DOTS_PER_FRAME + DOTS_PER_APNG_TICK / 2) / DOTS_PER_APNG_TICK);
    }

    // ---- set-up ----------------------------------------------------------------------------

    void set_video_codec_options(AVDictionary** settings) const {
        switch (container) {
            case VideoContainer::WEBM:
                // VP9's constant quality: the H.264 scale carried over (18 becomes 31, the
                // usual choice for 1080p); 0 stays lossless.
                if (options.quality == 0) {
                    av_dict_set(settings, "lossless", "1", 0);
                } else {
                    // The scale ends at 63: a quality of 36 becomes 62, and from 37 on the result
                    // is 63.
                    av_dict_set_int(settings, "crf", std::min(63, options.quality * 31 / 18), 0);
                }
                // With a bit rate of 0 libvpx takes crf as constant quality; with another it would
                // treat the rate as a ceiling.
                av_dict_set(settings, "b", "0", 0);
                av_dict_set(settings, "deadline", "realtime", 0);
                av_dict_set_int(settings, "cpu-used", VP9_CPU_USED, 0);
                av_dict_set(settings, "row-mt", "1", 0);
                // The value is a power of two: up to 4 columns.
                av_dict_set(settings, "tile-columns", "2", 0);
                av_dict_set(settings, "frame-parallel", "0", 0);
                break;
            case VideoContainer::APNG:
                // The PNG encoder picks the filter row by row, which costs time and makes smaller
                // files.
                av_dict_set(settings, "pred", "mixed", 0);
                break;
            // MP4 and Matroska both come here, with H.264. The quality is x264's own scale, which
            // start() has checked to lie in 0 to 51.
            default:
                av_dict_set(settings, "preset", X264_PRESET, 0);
                av_dict_set_int(settings, "crf", options.quality, 0);
        }
    }

    // Opens the picture encoder, adds its stream and prepares the one frame that all pictures are
    // converted into. It needs `format` and `spec`, which open() sets up before. What it has
    // allocated when it fails is left to the destructor.
    bool open_video(std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.video_codec);
        if (!codec) {
            error = std::string("this FFmpeg has no ") + spec.video_codec + " encoder";
            return false;
        }
        video = avcodec_alloc_context3(codec);
        video->width = options.width;
        video->height = options.height;
        video->time_base = video_time_base();
        video->framerate = frame_rate();
        video->sample_aspect_ratio = AVRational{1, 1};
        if (apng()) {
            // A palette makes one byte per pixel, an index; without one the pixels are stored as
            // three bytes.
            video->pix_fmt = start.palette.empty() ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_PAL8;
        } else {
            video->pix_fmt = AV_PIX_FMT_YUV420P;
            // Rounded to whole frames: at the native rate 2 x 70.086 + 0.5 gives 140, at 60 frames
            // a second 120.
            video->gop_size = int(KEYFRAME_SECONDS * av_q2d(video->framerate) + 0.5);
            video->color_range = AVCOL_RANGE_MPEG;
            video->colorspace = AVCOL_SPC_BT709;
            video->color_primaries = AVCOL_PRI_BT709;
            video->color_trc = AVCOL_TRC_BT709;
        }
        // 0: the encoder takes as many threads as the cores this process may run on.
        video->thread_count = 0;
        // Some containers keep the codec's headers once, in the file's header. The encoder must
        // know this before it is opened, since it then puts them in its extradata.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* settings = nullptr;
        set_video_codec_options(&settings);
        int code = avcodec_open2(video, codec, &settings);
        // avcodec_open2 leaves the options it did not know in the dictionary. Freeing it before
        // the result is checked covers both ways out.
        av_dict_free(&settings);
        if (code < 0) {
            error = std::string("cannot open the ") + spec.video_codec + " encoder: " + av_error(code);
            return false;
        }
        video_stream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(video_stream->codecpar, video);
        // A proposal to the muxer, which may choose another time base when the header is written;
        // encode() therefore converts each packet's times.
        video_stream->time_base = video->time_base;
        video_stream->avg_frame_rate = video->framerate;
        video_stream->r_frame_rate = video->framerate;

        picture = av_frame_alloc();
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        picture->color_range = video->color_range;
        picture->colorspace = video->colorspace;
        // Format and size must be set by now, since the buffer's layout is worked out from them.
        if (av_frame_get_buffer(picture, 0) < 0) {
            error = "out of memory for a picture";
            return false;
        }
        if (apng()) {
            area = PictureArea{0, 0, options.width, options.height};
            if (!start.palette.empty()) {
                // In a palette picture the second plane is the colour table, 256 entries of opaque
                // ARGB. Entries past the clip's palette are filled with black.
                auto* colours = reinterpret_cast<uint32_t*>(picture->data[1]);
                for (size_t i = 0; i < 256; ++i) {
                    uint32_t rgb = i < start.palette.size() ? start.palette[i] : 0;
                    colours[i] = 0xFF000000u | (rgb & 0xFFFFFF);
                    // The reverse table for convert_to_palette. A colour listed twice keeps its
                    // first index. The index fits a byte because start() refuses palettes of more
                    // than 256 colours.
                    if (i < start.palette.size()) palette_index.emplace(rgb & 0xFFFFFF, uint8_t(i));
                }
            }
        } else {
            area = picture_area(options.width, options.height);
            // The pictures are full-range RGB; the video is BT.709 at the usual studio range.
            to_yuv = sws_getContext(area.width, area.height, AV_PIX_FMT_BGR0, area.width,
                                    area.height, AV_PIX_FMT_YUV420P, SWS_AREA | SWS_ACCURATE_RND,
                                    nullptr, nullptr, nullptr);
            if (!to_yuv) {
                error = "cannot set up the colour conversion";
                return false;
            }
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // The 1 stands for full range on the source side, the 0 for studio range on the
            // video's; brightness is unchanged, and 1 << 16 is a contrast and saturation of 1.0 in
            // fixed point. Without this call swscale would use its BT.601 default, against the
            // BT.709 marks set on the codec.
            sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
        // Scaling is done here alone: the swscale context has the same size on both sides and
        // changes just the colour format.
        scaler = PictureScaler(area.width, area.height);
        return true;
    }

    // Opens the sound encoder, its stream and the conversion from the machine's 16-bit samples.
    // open() skips it for a container without sound; `audio` then stays null, and the later steps
    // test for that.
    bool open_audio(std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.audio_codec);
        if (!codec) {
            error = std::string("this FFmpeg has no ") + spec.audio_codec + " encoder";
            return false;
        }
        audio = avcodec_alloc_context3(codec);
        // The first format the encoder lists, or planar floats when it lists none. to_codec
        // bridges the difference.
        audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = int(AudioOutput::RATE_HZ);
        audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        audio->bit_rate = container == VideoContainer::WEBM ? OPUS_BIT_RATE : AAC_BIT_RATE;
        // One unit is one sound frame, so timestamps are plain counts of frames.
        audio->time_base = AVRational{1, audio->sample_rate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(audio, codec, nullptr);
        if (code < 0) {
            error = std::string("cannot open the ") + spec.audio_codec + " encoder: " + av_error(code);
            return false;
        }
        audio_stream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(audio_stream->codecpar, audio);
        audio_stream->time_base = audio->time_base;

        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Rate and layout are the same on both sides, so nothing is resampled or held back: a
        // block comes out as long as it went in, which encode_sound() insists on.
        if (swr_alloc_set_opts2(&to_codec, &stereo, audio->sample_fmt, audio->sample_rate,
                                &stereo, AV_SAMPLE_FMT_S16, audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(to_codec) < 0) {
            error = "cannot set up the sound conversion";
            return false;
        }
        sound = av_frame_alloc();
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        // frame_size is known only once the encoder is open. It is also the largest block that
        // `sound` has room for.
        sound->nb_samples = audio->frame_size;
        if (av_frame_get_buffer(sound, 0) < 0) {
            error = "out of memory for sound";
            return false;
        }
        return true;
    }

    void set_tags() {
        const VideoTags& tags = start.tags;
        auto tag = [&](const char* key, const std::string& value) {
            // An empty tag is left out instead of being written as an empty entry. The metadata
            // has to be in place before the header is written.
            if (!value.empty()) av_dict_set(&format->metadata, key, value.c_str(), 0);
        };
        tag("title", tags.title);
        tag("artist", tags.artist);
        tag("date", tags.year);
        tag("comment", tags.comment);
    }

    // Sets up everything up to the written file header. The encoders come before the file, because
    // the header describes their streams and because an encoder that cannot be opened then creates
    // no file. On failure the caller has to call remove_part().
    bool open(std::string& error) {
        part = file;
        part += PART_SUFFIX;
        spec = spec_of(container);
        // The muxer is named outright, since FFmpeg could not tell it from a name that ends in
        // ".part".
        int code = avformat_alloc_output_context2(&format, nullptr, spec.muxer, part.c_str());
        if (code < 0 || !format) {
            error = std::string("cannot set up a ") + spec.name + " file: " + av_error(code);
            return false;
        }
        packet = av_packet_alloc();
        if (!open_video(error)) return false;
        if (spec.audio_codec && !open_audio(error)) return false;
        set_tags();
        code = avio_open(&format->pb, part.c_str(), AVIO_FLAG_WRITE);
        if (code < 0) {
            error = "cannot create " + part.string() + ": " + av_error(code);
            return false;
        }
        // Set before any later step can fail, so that remove_part() knows there is a handle to
        // close.
        file_open = true;
        // Reported once the file exists, and before the first byte of the header goes out.
        hooks.file_made(part);
        AVDictionary* settings = nullptr;
        // The index before the data, so that a player can start before the whole file is in.
        if (container == VideoContainer::MP4) av_dict_set(&settings, "movflags", "+faststart", 0);
        if (apng()) av_dict_set(&settings, "plays", "0", 0);  // over and over
        code = avformat_write_header(format, &settings);
        av_dict_free(&settings);
        if (code < 0) {
            error = "cannot write " + part.string() + ": " + av_error(code);
            return false;
        }
        return true;
    }

    // ---- writing ---------------------------------------------------------------------------

    // Hands a frame to its encoder (nullptr drains it) and writes what comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
        // One frame in may give no packet, one or several, as encoders hold frames back. The loop
        // takes packets until the encoder wants more input (EAGAIN) or is drained (EOF); both are
        // a normal end.
        int code = avcodec_send_frame(codec, frame);
        while (code >= 0) {
            code = avcodec_receive_packet(codec, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) break;
            // Durations that the encoder has filled in are kept.
            if (codec == video && packet->duration == 0) {
                // An animated PNG takes each frame's delay from its duration.
                uint64_t m = uint64_t(packet->pts);
                if (apng() && options.fps == VideoOptions::NATIVE) {
                    // Finds the frame number again from its time in ticks, to the nearest: 359
                    // gives 1 and 718 gives 2. Their durations are then 718 - 359 = 359 and 1078 -
                    // 718 = 360 ticks, so the delays add up to the exact times.
                    uint64_t n = (m * DOTS_PER_APNG_TICK * 2 + DOTS_PER_FRAME) / (2 * DOTS_PER_FRAME);
                    packet->duration = pts_of(n + 1) - pts_of(n);
                } else {
                    packet->duration = 1;
                }
            }
            // From the codec's time base to the one the muxer settled on; this must follow the
            // duration, which is converted along with the timestamps.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer puts the packets of both streams in time order. It takes over the packet's
            // data and leaves the packet blank, ready for the next round.
            code = av_interleaved_write_frame(format, packet);
            // Output is buffered, so a failed write may show up in the file context and not in the
            // return value. Looking here reports a full disk while recording, not just at the end.
            if (code >= 0 && format->pb->error < 0) code = format->pb->error;
        }
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
            error = "cannot write " + file.string() + ": " + av_error(code);
            return false;
        }
        return true;
    }

    void fill_bars() {
        // The picture covers the whole frame, so there are no bars.
        if (area.width == options.width && area.height == options.height) return;
        for (int plane = 0; plane < 3; ++plane) {
            // The two chroma planes have half the width and height. With an area 1440 wide at x =
            // 240 in a frame of 1920, the luma bars are columns 0 to 239 and 1680 to 1919, the
            // chroma bars 0 to 119 and 840 to 959.
            int shift = plane ? 1 : 0;
            uint8_t value = plane ? BLACK_CHROMA : BLACK_Y;
            int width = options.width >> shift, height = options.height >> shift;
            int x0 = area.x >> shift, x1 = (area.x + area.width) >> shift;
            int y0 = area.y >> shift, y1 = (area.y + area.height) >> shift;
            for (int y = 0; y < height; ++y) {
                uint8_t* row = picture->data[plane] + ptrdiff_t(y) * picture->linesize[plane];
                if (y < y0 || y >= y1) {
                    std::memset(row, value, size_t(width));
                } else {
                    std::memset(row, value, size_t(x0));
                    std::memset(row + x1, value, size_t(width - x1));
                }
            }
        }
    }

    bool convert_to_palette(const ScreenPicture& scaled, std::string& error) {
        // No masked colour has its top byte set, so the first pixel is sure to be looked up. After
        // that, runs of one colour reuse the last index and spare the hash table.
        uint32_t last_rgb = 0xFFFFFFFF;
        uint8_t last_index = 0;
        for (int y = 0; y < scaled.height; ++y) {
            const uint32_t* in = scaled.rgb.data() + size_t(y) * size_t(scaled.width);
            // Rows are addressed through linesize, as FFmpeg may pad them beyond the picture's
            // width.
            uint8_t* out = picture->data[0] + ptrdiff_t(y) * picture->linesize[0];
            for (int x = 0; x < scaled.width; ++x) {
                uint32_t rgb = in[x] & 0xFFFFFF;
                if (rgb != last_rgb) {
                    auto found = palette_index.find(rgb);
                    // Ends the recording: the message lands in FileEngine's error_, later pushes
                    // are ignored, and finish() fails and removes the file.
                    if (found == palette_index.end()) {
                        error = "a picture has a colour that the clip's palette lacks";
                        return false;
                    }
                    last_rgb = rgb;
                    last_index = found->second;
                }
                out[x] = last_index;
            }
        }
        return true;
    }

    void convert_to_rgb(const ScreenPicture& scaled) {
        for (int y = 0; y < scaled.height; ++y) {
            const uint32_t* in = scaled.rgb.data() + size_t(y) * size_t(scaled.width);
            uint8_t* out = picture->data[0] + ptrdiff_t(y) * picture->linesize[0];
            for (int x = 0; x < scaled.width; ++x) {
                // A pixel is 0x00RRGGBB, the output bytes are red, green, blue: 0xFF8000 becomes
                // FF 80 00.
                out[3 * x] = uint8_t(in[x] >> 16);
                out[3 * x + 1] = uint8_t(in[x] >> 8);
                out[3 * x + 2] = uint8_t(in[x]);
            }
        }
    }

    bool convert_picture(const ScreenPicture& screen, std::string& error) {
        // The encoder may still hold a reference to the picture sent before. This gives the frame
        // a buffer of its own in that case; writing without it would alter frames not yet encoded.
        if (av_frame_make_writable(picture) < 0) {
            error = "out of memory for a picture";
            return false;
        }
        const ScreenPicture& scaled = scaler.scale(screen);
        if (scaled.width != area.width || scaled.height != area.height) return true;  // no screen
        if (apng()) {
            if (start.palette.empty()) {
                convert_to_rgb(scaled);
            } else if (!convert_to_palette(scaled, error)) {
                return false;
            }
        } else {
            fill_bars();
            // The planes start at the area's top left corner but keep the full frame's row length,
            // so the conversion lands between the bars.
            uint8_t* planes[3];
            for (int p = 0; p < 3; ++p) {
                int shift = p ? 1 : 0;
                planes[p] = picture->data[p] + ptrdiff_t(area.y >> shift) * picture->linesize[p] +
                            (area.x >> shift);
            }
            const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(scaled.rgb.data())};
            const int strides[1] = {scaled.width * 4};
            sws_scale(to_yuv, source, strides, 0, scaled.height, planes, picture->linesize);
        }
        have_picture = true;
        return true;
    }

    // The monitor's frame, counted from the origin, that video frame m shows.
    uint64_t monitor_frame_of(uint64_t m) const {
        // At the native rate video frames and monitor frames are the same thing.
        if (options.fps == VideoOptions::NATIVE) return m;
        // The time m / fps in monitor periods, rounded down. At 60 frames a second, frames 5 and 6
        // show monitor frames 5 and 7, so 6 is passed over; at 100, frames 0 to 4 show 0, 0, 1, 2,
        // 2. The product is formed in 128 bits so that it cannot overflow.
        return uint64_t((unsigned __int128)m * Vga::DOT_CLOCK_HZ /
                        ((unsigned __int128)uint64_t(options.fps) * DOTS_PER_FRAME));
    }

    // Every video frame that shows monitor frame `shown` (from the origin) or an earlier one.
    bool emit_frames_up_to(uint64_t shown, std::string& error) {
        // At a fixed rate a call may write no frame, one or several. Frames that fell due since
        // the last call are written with the current picture, so a gap between pushes leaves no
        // hole in the video.
        while (monitor_frame_of(next_frame) <= shown) {
            // Both sides count from the origin. With origin 100 and end 103, frames showing 0, 1
            // and 2 are written and the one showing 3 is not. push_same_picture() relies on this
            // check for the clip's end.
            if (end_frame && monitor_frame_of(next_frame) >= *end_frame - origin_frame) break;
            picture->pts = pts_of(next_frame);
            if (!encode(video, video_stream, picture, error)) return false;
            ++next_frame;
            ++frames;
        }
        return true;
    }

    // Collects sound until there is enough for whole codec frames. `pending` holds single samples,
    // two per sound frame, hence the factors of 2. With a codec frame of 1024, a push of 1500
    // encodes 1024 and leaves 476 waiting.
    bool add_sound(const int16_t* left_right, size_t count, std::string& error) {
        pending.insert(pending.end(), left_right, left_right + 2 * count);
        size_t frame_size = size_t(audio->frame_size);
        size_t used = 0;
        while (pending.size() - used >= 2 * frame_size) {
            if (!encode_sound(pending.data() + used, frame_size, error)) return false;
            used += 2 * frame_size;
        }
        // Removed in one go after the loop, so that the rest is moved once and not for each block.
        pending.erase(pending.begin(), pending.begin() + long(used));
        return true;
    }

    // Converts and encodes one block. `count` must not exceed the codec's frame size, the room
    // that `sound` was allocated with.
    bool encode_sound(const int16_t* left_right, size_t count, std::string& error) {
        if (av_frame_make_writable(sound) < 0) {
            error = "out of memory for sound";
            return false;
        }
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(left_right)};
        sound->nb_samples = int(count);
        if (swr_convert(to_codec, sound->data, int(count), in, int(count)) != int(count)) {
            error = "the sound conversion failed";
            return false;
        }
        // Taken before the count goes up, so the first block starts at 0.
        sound->pts = int64_t(audio_frames);
        audio_frames += count;
        return encode(audio, audio_stream, sound, error);
    }

    // Finishes the file in a fixed order: the last sound, the frames held back in the encoders,
    // the trailer, closing, the tags, the final name. The target's name appears last, so a failure
    // at any earlier step leaves just the temporary file, which the caller removes.
    bool complete(std::string& error) {
        if (audio && !pending.empty()) {
            // A codec that wants whole frames gets the last one filled up with silence.
            size_t count = pending.size() / 2;
            if (!(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
                pending.resize(2 * size_t(audio->frame_size), 0);
            if (!encode_sound(pending.data(), pending.size() / 2, error)) return false;
            // Takes the silence out of the count again: 476 waiting frames filled up to 1024 add
            // 1024, and 1024 - 476 = 548 come off. Nothing comes off when the codec accepts a
            // short last frame.
            audio_frames -= pending.size() / 2 - count;
            pending.clear();
        }
        // The null frame drains each encoder. Both have to be empty before the trailer, which
        // closes the list of packets.
        if (!encode(video, video_stream, nullptr, error) ||
            (audio && !encode(audio, audio_stream, nullptr, error)))
            return false;
        int code = av_write_trailer(format);
        if (code >= 0) {
            // Pushes out what is still buffered, so that its error is seen before the file gets
            // its name.
            avio_flush(format->pb);
            code = format->pb->error;
        }
        int closed = avio_closep(&format->pb);
        file_open = false;
        // An earlier error is kept; closing counts only if all went well until then.
        if (code >= 0) code = closed;
        if (code < 0) {
            error = "cannot write " + file.string() + ": " + av_error(code);
            return false;
        }
        // The file must be closed by now, since add_png_text() reads it back and rewrites it.
        // Doing this before the rename keeps an untagged file from appearing under the final name.
        if (apng() && !add_png_text(part,
                                    {{"Title", start.tags.title},
                                     {"Author", start.tags.artist},
                                     {"Creation Time", start.tags.year},
                                     {"Comment", start.tags.comment}},
                                    error))
            return false;
        std::error_code ec;
        // Both names are in the same directory, so this is a plain rename, and a file already
        // there is replaced.
        fs::rename(part, file, ec);
        if (ec) {
            error = "cannot name the recording " + file.string() + ": " + ec.message();
            return false;
        }
        // From here on the temporary name no longer exists. On the failures above, remove_part()
        // makes this call.
        hooks.file_done(part);
        return true;
    }

    // Closes the file if it is open, then deletes it. An error of the removal is dropped, because
    // open() may have failed before there was a file.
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

// Holds at most one Encoder, and its presence is what "recording" means. A fault while recording
// goes into error_ and turns later pushes into no-ops, but the encoder stays until finish() or
// abandon(), so recording() remains true in between.
class FileEngine final : public VideoEngine {
  public:
    explicit FileEngine(const VideoFileHooks& hooks) : hooks_(hooks) {}
    ~FileEngine() override { abandon(); }

    bool start(const fs::path& file, const VideoStart& start, std::string& error) override;
    bool recording() const override { return encoder_ != nullptr; }
    bool has_picture() const override { return encoder_ && encoder_->have_picture; }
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
    // A copy, so the caller's hooks need not live on. It must stay declared before encoder_, which
    // refers to it.
    VideoFileHooks hooks_;
    std::unique_ptr<Encoder> encoder_;
    std::string error_;
    // What the last recording came to, for after it is finished.
    uint64_t frames_done_ = 0, audio_frames_done_ = 0;
    double seconds_done_ = 0;
};

// Rounded up, so that no sample from before `t` gets in: monitor frame 1 begins 684.87 sound
// frames after power-on, which gives 685. The product needs 128 bits; at 48 kHz, 64 would overflow
// after about 384 seconds.
uint64_t first_sample_at(VirtualTime t) {
    return uint64_t(((unsigned __int128)t * AudioOutput::RATE_HZ + PS_PER_SECOND - 1) /
                    PS_PER_SECOND);
}

}  // namespace

bool FileEngine::start(const fs::path& file, const VideoStart& start, std::string& error) {
    // A recording still going on is dropped together with its temporary file. The checks that
    // follow come before anything is created, so a refused start leaves no file behind.
    abandon();
    error_.clear();
    frames_done_ = audio_frames_done_ = 0;
    seconds_done_ = 0;
    const VideoOptions& options = start.options;
    auto container = video_container_of(file);
    if (!container) {
        error = "the file name must end in .mp4, .mkv, .webm or .apng";
        return false;
    }
    // H.264 and VP9 are fed chroma planes of half the size, which needs even sides. An animated
    // PNG has none and may be odd.
    bool even = options.width % 2 == 0 && options.height % 2 == 0;
    if (options.width < 2 || options.height < 2 || (*container != VideoContainer::APNG && !even)) {
        error = "the video size must be even numbers";
        return false;
    }
    // 51 is the end of the H.264 quality scale, and 256 is what a one-byte palette index can
    // reach. The end must lie after the start.
    if (options.fps < 0 || options.quality < 0 || options.quality > 51 ||
        start.palette.size() > 256 || (start.to && *start.to <= start.from)) {
        error = "unusable video options";
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    auto encoder = std::make_unique<Encoder>(hooks_, start);
    encoder->file = file;
    encoder->container = *container;
    encoder->origin_frame = VideoRecorder::monitor_frame_at(start.from);
    // Counted from the start of the frame's scan and not from `from`, which may fall in the middle
    // of it; otherwise sound and picture would begin apart.
    encoder->origin_sample =
        first_sample_at(VideoRecorder::monitor_frame_start(encoder->origin_frame));
    if (start.to) {
        encoder->end_frame = VideoRecorder::monitor_frame_at(*start.to);
        encoder->end_sample = first_sample_at(VideoRecorder::monitor_frame_start(*encoder->end_frame));
    }
    if (!encoder->open(error)) {
        // The encoder is not in encoder_ yet, so abandon() could not reach it; its temporary file
        // has to go here.
        encoder->remove_part();
        return false;
    }
    encoder_ = std::move(encoder);
    return true;
}

void FileEngine::push_picture(const ScreenPicture& picture, VirtualTime scanned_at) {
    if (!encoder_ || !error_.empty()) return;
    uint64_t frame = VideoRecorder::monitor_frame_at(scanned_at);
    // Beyond dropping the picture, this keeps the unsigned subtraction below from wrapping around
    // to a huge frame number.
    if (frame < encoder_->origin_frame) return;
    if (encoder_->end_frame && frame >= *encoder_->end_frame) return;
    // The results need no further handling: both calls leave their message in error_, and the next
    // push sees it.
    if (encoder_->convert_picture(picture, error_))
        encoder_->emit_frames_up_to(frame - encoder_->origin_frame, error_);
}

void FileEngine::push_same_picture(VirtualTime scanned_at) {
    // Without a first picture there is nothing to repeat.
    if (!encoder_ || !error_.empty() || !encoder_->have_picture) return;
    uint64_t frame = VideoRecorder::monitor_frame_at(scanned_at);
    if (frame < encoder_->origin_frame) return;
    encoder_->emit_frames_up_to(frame - encoder_->origin_frame, error_);
}

void FileEngine::push_audio(const int16_t* left_right, size_t frames, uint64_t first_frame) {
    if (!encoder_ || !error_.empty() || !encoder_->audio) return;
    if (encoder_->end_sample) {
        // Nothing past the clip's end.
        uint64_t end = *encoder_->end_sample;
        if (first_frame >= end) return;
        // A block that reaches across the end is cut to the part before it.
        frames = size_t(std::min<uint64_t>(frames, end - first_frame));
    }
    // The sound keeps to the timeline: what a seek back plays again is left out, and what a
    // seek forward passed over is silence, so that the sound stays in step with the pictures.
    uint64_t next = encoder_->origin_sample + encoder_->audio_frames + encoder_->pending.size() / 2;
    // `next` is the first sound frame still missing, in the machine's count. With next = 1000, a
    // block of 200 from 900 loses its first 100, one from 1100 gets 100 frames of silence before
    // it, and one that ends by 1000 is dropped. Sound from before the origin falls away by the
    // same rule.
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

// With no recording this succeeds and does nothing. After an earlier fault the file is not
// completed: that fault is reported and the temporary file removed.
bool FileEngine::finish(std::string& error) {
    if (!encoder_) return true;
    bool ok = error_.empty() && encoder_->complete(error_);
    // Saved while the encoder still exists, as these calls read from it; after the reset they
    // answer from the saved values.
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

void FileEngine::abandon() {
    // Nothing to drop, so the figures of a recording that finished earlier are kept.
    if (!encoder_) return;
    frames_done_ = audio_frames_done_ = 0;
    seconds_done_ = 0;
    encoder_->remove_part();
    encoder_.reset();
}

uint64_t FileEngine::frames_written() const {
    return encoder_ ? encoder_->frames : frames_done_;
}

uint64_t FileEngine::audio_frames_written() const {
    return encoder_ ? encoder_->audio_frames : audio_frames_done_;
}

double FileEngine::seconds_written() const {
    if (!encoder_) return seconds_done_;
    // Frames divided by the rate: 701 frames at the native rate are 701 x 1,796 / 125,875, about
    // 10.0 seconds.
    return double(encoder_->frames) / av_q2d(encoder_->frame_rate());
}

}  // namespace pc

// C linkage keeps the name unmangled, so that the host can look it up as the string in
// VIDEO_ENGINE_ENTRY. The caller owns the engine and deletes it through the virtual destructor.
extern "C" __attribute__((visibility("default"))) pc::VideoEngine* make_video_engine(
    int version, const pc::VideoFileHooks& hooks) {
    if (version != pc::VIDEO_ENGINE_VERSION) return nullptr;
    return new pc::FileEngine(hooks);
}
