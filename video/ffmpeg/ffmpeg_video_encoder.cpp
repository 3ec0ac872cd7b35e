// The FFmpeg side of the video writer, built as a library of its own that the writer loads the
// first time a video is opened: the only code of ours that includes an FFmpeg header or links
// FFmpeg. Everything but the entry point is hidden from the programs that load it.
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "video/ffmpeg/frame_conversion.h"
#include "video/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

// How one codec is set up: the container it goes in, FFmpeg's encoder and the pixels it takes.
// Its file name and size limits are the writer's, which checks them without this library.
struct CodecRecipe {
    VideoCodec codec;
    const char* muxer;
    const char* encoder;  // null: the frames are stored as they are
    AVPixelFormat pixels;
    Conversion convert;
    void (*configure)(AVCodecContext& encoder, AVDictionary** options);
    const char* muxerOptions;
    bool timestamps;  // the container keeps each frame's time (an .avi only counts frames)
    int threads;      // the encoder's own, 0: as many as it likes
    // Every frame a key frame that carries nothing over from the one before, so that encoders
    // of their own, one frame each at a time, give the bytes of one encoder (see FrameLanes).
    bool sideBySide;
};

// Intra-only, so every frame is a key frame. The finest quantiser: fractal pictures are all
// one-pixel detail and hard edges, which quantiser 2 already blurs below 40 dB.
void ConfigureMotionJpeg(AVCodecContext& encoder, AVDictionary**) {
    encoder.flags |= AV_CODEC_FLAG_QSCALE;
    encoder.qmin = 1;
    encoder.global_quality = 1 * FF_QP2LAMBDA;
    encoder.color_range = AVCOL_RANGE_JPEG;
    encoder.colorspace = AVCOL_SPC_BT470BG;
}

// Visually lossless at a tenth of the medium preset's time: on these pictures the fastest
// preset at quality 18 keeps more than medium at 17 (PSNR 45 against 44 dB at 1920 x 1080, the
// same structural similarity) in a file about 40 % larger. Its 8 x 8 transform, which costs
// nothing here, makes it High profile, which at 8-bit 4:2:0 plays in every browser; BT.709
// tagged, as the colours were converted, so players turn them back the same way.
void ConfigureH264(AVCodecContext& encoder, AVDictionary** options) {
    av_dict_set(options, "preset", "ultrafast", 0);
    av_dict_set(options, "x264-params", "8x8dct=1", 0);
    av_dict_set(options, "profile", "high", 0);
    av_dict_set(options, "crf", "18", 0);
    encoder.chroma_sample_location = AVCHROMA_LOC_LEFT;
    encoder.color_range = AVCOL_RANGE_MPEG;
    encoder.colorspace = AVCOL_SPC_BT709;
    encoder.color_primaries = AVCOL_PRI_BT709;
    encoder.color_trc = AVCOL_TRC_BT709;
}

// FFV1 version 3 cuts a picture into v rows of h slices, v <= h < 2v, each small enough for
// its state (at most 8 << 24 bits of samples for our three planes of 8 bits); its encoder takes
// a count only when some such grid fits, trying rows in this order, from two rows on for
// pictures above 352 x 288. FFmpeg's decoder loses the pixels of slices one pixel high or
// wide, so every slice here is at least two each way. The first grid that fits with at least
// kFfv1Slices slices, or the largest there is for a smaller picture; 0 when none fits (a
// picture one pixel high or wide, or two pixels wide and tall).
constexpr int kFfv1Slices = 16;

int Ffv1Slices(int width, int height) {
    int best = 0;
    for (int rows = width > 352 || height > 288 ? 2 : 1; rows < 32; ++rows) {
        for (int columns = rows; columns < 2 * rows; ++columns) {
            const std::int64_t sliceWidth = (width + columns - 1) / columns;
            const std::int64_t sliceHeight = (height + rows - 1) / rows;
            if (width / columns < 2 || height / rows < 2 || rows * columns > 256 ||
                sliceWidth * sliceHeight * (8 + 1) * 3 > std::int64_t{8} << 24) {
                continue;
            }
            if (rows * columns >= kFfv1Slices) {
                return rows * columns;
            }
            best = std::max(best, rows * columns);
        }
    }
    return best;
}

// Every frame a key frame, so an editor can cut anywhere; version 3, in slices, which its
// threads share out, or version 1 (one slice) for the pictures no grid of slices fits.
void ConfigureFfv1(AVCodecContext& encoder, AVDictionary**) {
    const int slices = Ffv1Slices(encoder.width, encoder.height);
    encoder.level = slices > 0 ? 3 : 1;
    encoder.gop_size = 1;
    encoder.slices = slices;
}

void ConfigureNothing(AVCodecContext&, AVDictionary**) {}

// x264 takes frames on threads of its own, each waiting on the rows of the one before; with its
// default of 1.5 a processor, beside render workers on every processor, those waits add up: a
// 192-frame flight took 1.29 and 1.33 times the render alone at 640 x 512 and 1920 x 1080, and
// 1.20 and 1.14 with four. Encoding alone, four are faster at 640 x 512 (40 frames in 21 ms
// against 33) and slower at 1920 x 1080 (96 frames in 0.26 s against 0.19), the same quality.
constexpr int kX264Threads = 4;

// The index before the frames lets browsers start playing while loading; DIB frames keep the
// bottom-up rows of the pictures (and so decode right way up).
const CodecRecipe kRecipes[] = {
    {VideoCodec::kMotionJpeg, "avi", "mjpeg", AV_PIX_FMT_YUVJ444P, Conversion::kJpegYuv444,
     ConfigureMotionJpeg, "", false, 0, false},
    {VideoCodec::kUncompressed,
     "avi",
     nullptr,
     AV_PIX_FMT_BGR24,
     {},
     ConfigureNothing,
     "flipped_raw_rgb=1",
     false,
     0,
     false},
    {VideoCodec::kH264, "mp4", "libx264", AV_PIX_FMT_YUV420P, Conversion::kBt709Yuv420,
     ConfigureH264, "movflags=+faststart+use_metadata_tags", true, kX264Threads, false},
    {VideoCodec::kFfv1, "matroska", "ffv1", AV_PIX_FMT_BGR0, Conversion::kBgr0, ConfigureFfv1, "",
     true, 0, true},
};

const CodecRecipe& RecipeOf(VideoCodec codec) {
    for (const CodecRecipe& r : kRecipes) {
        if (r.codec == codec) {
            return r;
        }
    }
    std::abort();  // every enumerator has a row
}

std::string FfmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// DIB rows are padded to four bytes.
std::size_t DibRowBytes(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

// FFmpeg's own explanation of the latest error on this thread, for the status message; its
// log would otherwise go to the standard error, which the explorer's user never sees.
thread_local std::string lastFfmpegError;

void KeepErrors(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512];
    int prefix = 0;  // no "[encoder @ address]"
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    if (!text.empty()) {
        lastFfmpegError = text;
    }
}

void CaptureFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(KeepErrors); });
}

EncoderResult Failure(WriteCode code, std::string reason) {
    return {code, std::move(reason)};
}

EncoderResult FfmpegFailure(WriteCode code, const char* what, int error) {
    std::string reason = std::string(what) + ": " + FfmpegError(error);
    if (!lastFfmpegError.empty()) {
        reason += " (" + lastFfmpegError + ")";
    }
    return {code, reason};
}

// Frames side by side: four, each in slices on threads of its own, a quarter of the processors
// each, within kLaneBytes of converted pictures. One frame at a time waits for its slowest
// slice, all the more while render workers hold the processors: a 192-frame flight took 2.0 to
// 2.5 times the render alone, with four lanes 1.6 to 1.8; 200 frames at 640 x 512 encoded
// alone 400 ms, with four lanes 270 to 280 (40 frames: 100 ms either way). More lanes gained
// nothing, and a lane per processor cost more processor time at 1920 x 1080.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kLaneBytes = std::size_t{256} << 20;

struct LaneShape {
    std::size_t lanes = 0;  // 0: one encoder, called by the writer's thread
    int threads = 0;        // each encoder's own, 0: as many as it likes
};

LaneShape LanesFor(std::size_t frameBytes) {
    cpu_set_t set;
    std::size_t processors = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        processors = static_cast<std::size_t>(CPU_COUNT(&set));
    }
    LaneShape shape;
    shape.lanes = std::clamp<std::size_t>(
        std::min({kLanes, processors, kLaneBytes / std::max<std::size_t>(frameBytes, 1)}), 1,
        kLanes);
    shape.threads = static_cast<int>((processors + shape.lanes - 1) / shape.lanes);
    return shape;
}

// Frames encoded side by side: frame n goes to lane n mod count, each lane an encoder of its
// own on a thread of its own, and the caller writes the packets in the frames' order. For a
// codec whose frames share nothing (CodecRecipe::sideBySide) the bytes are those of one
// encoder.
//
// Contract: the caller converts frame n into the frame of lane n mod count only after Collect
// has had that lane's previous packet written (or returned its failure), and then calls Give.
// Packets are written on the caller's thread only; a lane's thread touches its encoder, frame
// and packet only between Give and the moment it reports the frame done.
class FrameLanes {
  public:
    struct Lane {
        AVCodecContext* encoder = nullptr;  // owned
        AVFrame* frame = nullptr;           // owned, the lane's converted picture
        AVPacket* packet = nullptr;         // owned, its packet until the caller writes it
        bool given = false;                 // a frame given and not handed back yet
        bool done = false;                  // its packet (or failure) is ready
        EncoderResult result;               // of the frame given
    };

    FrameLanes() = default;
    ~FrameLanes() { Stop(); }
    FrameLanes(const FrameLanes&) = delete;
    FrameLanes& operator=(const FrameLanes&) = delete;

    // Lanes for open encoders (taken over, freed with the lanes). Starts a thread per lane;
    // fewer lanes when the system gives fewer threads, a failure when it gives none.
    EncoderResult Begin(std::vector<AVCodecContext*> encoders) {
        lanes_.resize(encoders.size());
        for (std::size_t i = 0; i < encoders.size(); ++i) {
            lanes_[i].encoder = encoders[i];
        }
        for (Lane& l : lanes_) {
            l.packet = av_packet_alloc();
            if (l.packet == nullptr) {
                return {WriteCode::EncoderError, "out of memory"};
            }
        }
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            try {
                threads_.emplace_back([this, i] { Run(lanes_[i]); });
            } catch (const std::system_error&) {
                if (i == 0) {
                    return {WriteCode::EncoderError, "cannot start the encoding thread"};
                }
                break;
            }
        }
        return {};
    }

    // Lanes that run.
    std::size_t count() const { return threads_.size(); }
    Lane& lane(std::size_t i) { return lanes_[i]; }

    // Waits until the frame last given to lane i is encoded, then lets write have its packet
    // (when it was encoded without a failure); the first failure of either. A lane with no
    // frame given returns at once.
    template <typename Write>
    EncoderResult Collect(std::size_t i, const Write& write) {
        Lane& l = lanes_[i];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !l.given || l.done; });
            if (!l.given) {
                return {};
            }
            l.given = false;
            l.done = false;
        }
        if (!l.result.ok()) {
            return std::move(l.result);
        }
        return write(*l.packet);
    }

    // Lane i encodes its frame.
    void Give(std::size_t i) {
        {
            const std::lock_guard lock(mutex_);
            lanes_[i].given = true;
        }
        changed_.notify_all();
    }

    // Ends the threads after the frames they encode (frames given and not begun are dropped)
    // and frees the lanes. Harmless twice.
    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
        for (Lane& l : lanes_) {
            av_frame_free(&l.frame);
            av_packet_free(&l.packet);
            avcodec_free_context(&l.encoder);
        }
        lanes_.clear();
    }

  private:
    void Run(Lane& l) {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || (l.given && !l.done); });
                if (stopping_) {
                    return;
                }
            }
            lastFfmpegError.clear();
            EncoderResult result;
            int error = avcodec_send_frame(l.encoder, l.frame);
            if (error >= 0) {
                error = avcodec_receive_packet(l.encoder, l.packet);
            }
            if (error < 0) {
                result = FfmpegFailure(WriteCode::EncoderError, "encoding failed", error);
            }
            {
                const std::lock_guard lock(mutex_);
                l.result = std::move(result);
                l.done = true;
            }
            changed_.notify_all();
        }
    }

    std::vector<Lane> lanes_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
};

// Each call starts by forgetting FFmpeg's last complaint, so that a failure quotes its own.
class FfmpegVideoEncoder final : public VideoEncoder {
  public:
    FfmpegVideoEncoder() { CaptureFfmpegLog(); }
    ~FfmpegVideoEncoder() override {
        lanes_.Stop();
        for (AVFrame*& f : framePool_) {
            av_frame_free(&f);
        }
        av_packet_free(&packet_);
        avcodec_free_context(&encoder_);
        Close();
        avformat_free_context(container_);
    }

    EncoderResult Start(const std::string& file, const VideoFormat& format,
                        const std::string& metadata) override;
    EncoderResult AddFrame(const std::uint8_t* pixels) override;
    EncoderResult Finish() override;
    void Close() override {
        lanes_.Stop();
        if (container_ != nullptr) {
            avio_closep(&container_->pb);
        }
    }

  private:
    EncoderResult OpenEncoder();
    EncoderResult OpenContext(int threads, AVCodecContext*& into);
    EncoderResult NewFrame(AVFrame*& frame);
    EncoderResult FreeFrame(AVFrame*& frame);
    EncoderResult WritePacket(AVPacket& packet);
    EncoderResult WritePackets(AVCodecContext* encoder);
    EncoderResult Drain(AVCodecContext* encoder);
    EncoderResult WriteStored(const std::uint8_t* pixels);
    EncoderResult AddSideBySide(const std::uint8_t* pixels);
    void Convert(const std::uint8_t* pixels, AVFrame& frame);

    VideoFormat format_;
    const CodecRecipe* recipe_ = nullptr;
    AVFormatContext* container_ = nullptr;
    // The stream's encoder, null for frames stored as they are; with lanes it only describes
    // the stream, and the lanes' encoders, of the same settings, encode.
    AVCodecContext* encoder_ = nullptr;
    FrameLanes lanes_;
    AVStream* stream_ = nullptr;
    // Encoder threads keep a reference to the frames they work on, so each new frame goes
    // into the first one no thread holds any more: as many as the encoder keeps at once.
    std::vector<AVFrame*> framePool_;
    AVPacket* packet_ = nullptr;
    AVRational timeBase_{1, 1};
    std::int64_t frames_ = 0;  // the next frame's number, its timestamp in frames
};

EncoderResult FfmpegVideoEncoder::OpenContext(int threads, AVCodecContext*& into) {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe_->encoder);
    if (codec == nullptr) {
        return Failure(WriteCode::EncoderError,
                       std::string("the encoder ") + recipe_->encoder + " is not installed");
    }
    into = avcodec_alloc_context3(codec);
    if (into == nullptr) {
        return Failure(WriteCode::EncoderError, "out of memory");
    }
    into->thread_count = threads;
    into->width = format_.width;
    into->height = format_.height;
    into->pix_fmt = recipe_->pixels;
    into->time_base = timeBase_;
    into->framerate = av_inv_q(timeBase_);
    into->sample_aspect_ratio = {1, 1};
    AVDictionary* options = nullptr;
    recipe_->configure(*into, &options);
    if (container_->oformat->flags & AVFMT_GLOBALHEADER) {
        into->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int opened = avcodec_open2(into, codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return FfmpegFailure(WriteCode::EncoderError, "the encoder refused its settings", opened);
    }
    return {};
}

EncoderResult FfmpegVideoEncoder::OpenEncoder() {
    // The codecs' own threads: the command line encodes while its workers render the next
    // frames, and one encoding thread would be the slower of the two. ThreadSanitizer cannot
    // see how FFmpeg's threads hand buffers over (its atomics are not instrumented), so under
    // it each encoder keeps to the thread that calls it (or to its lane).
#if defined(__SANITIZE_THREAD__)
    constexpr bool kCodecThreads = false;
#else
    constexpr bool kCodecThreads = true;
#endif
    const LaneShape shape =
        recipe_->sideBySide
            ? LanesFor(static_cast<std::size_t>(std::max(
                  0, av_image_get_buffer_size(recipe_->pixels, format_.width, format_.height, 1))))
            : LaneShape{0, recipe_->threads};
    const int threads = kCodecThreads ? shape.threads : 1;
    // With lanes this one only describes the stream: no threads of its own.
    EncoderResult s = OpenContext(shape.lanes > 0 ? 1 : threads, encoder_);
    if (!s.ok()) {
        return s;
    }
    const int error = avcodec_parameters_from_context(stream_->codecpar, encoder_);
    if (error < 0) {
        return FfmpegFailure(WriteCode::EncoderError, "stream set-up", error);
    }
    if (shape.lanes == 0) {
        return {};
    }
    std::vector<AVCodecContext*> encoders(shape.lanes, nullptr);
    for (AVCodecContext*& e : encoders) {
        s = OpenContext(threads, e);
        if (!s.ok()) {
            for (AVCodecContext*& opened : encoders) {
                avcodec_free_context(&opened);
            }
            return s;
        }
    }
    return lanes_.Begin(std::move(encoders));
}

EncoderResult FfmpegVideoEncoder::NewFrame(AVFrame*& frame) {
    frame = av_frame_alloc();
    if (frame == nullptr) {
        return Failure(WriteCode::EncoderError, "out of memory for a frame");
    }
    frame->format = recipe_->pixels;
    frame->width = format_.width;
    frame->height = format_.height;
    frame->color_range = encoder_->color_range;
    frame->colorspace = encoder_->colorspace;
    frame->chroma_location = encoder_->chroma_sample_location;
    const int error = av_frame_get_buffer(frame, 0);
    if (error < 0) {
        return FfmpegFailure(WriteCode::EncoderError, "frame buffer", error);
    }
    return {};
}

EncoderResult FfmpegVideoEncoder::FreeFrame(AVFrame*& frame) {
    for (AVFrame* f : framePool_) {
        if (av_frame_is_writable(f)) {
            frame = f;
            return {};
        }
    }
    AVFrame* added = nullptr;
    const EncoderResult made = NewFrame(added);
    if (added != nullptr) {
        framePool_.push_back(added);  // freed with the pool, also without its buffer
    }
    if (made.ok()) {
        frame = added;
    }
    return made;
}

EncoderResult FfmpegVideoEncoder::Start(const std::string& file, const VideoFormat& format,
                                        const std::string& metadata) {
    lastFfmpegError.clear();
    format_ = format;
    recipe_ = &RecipeOf(format.codec);
    frames_ = recipe_->timestamps ? format.firstFrame : 0;
    av_reduce(&timeBase_.num, &timeBase_.den, format.rate.scale, format.rate.rate, INT32_MAX);
    int error = avformat_alloc_output_context2(&container_, nullptr, recipe_->muxer, file.c_str());
    if (error < 0 || container_ == nullptr) {
        return FfmpegFailure(WriteCode::EncoderError, "container set-up", error);
    }
    if (!metadata.empty() &&
        av_dict_set(&container_->metadata, "quilvane", metadata.c_str(), 0) < 0) {
        return Failure(WriteCode::EncoderError, "out of memory");
    }
    stream_ = avformat_new_stream(container_, nullptr);
    if (stream_ == nullptr) {
        return Failure(WriteCode::EncoderError, "out of memory");
    }
    stream_->time_base = timeBase_;
    stream_->avg_frame_rate = av_inv_q(timeBase_);
    stream_->r_frame_rate = stream_->avg_frame_rate;

    if (recipe_->encoder != nullptr) {
        const EncoderResult s = OpenEncoder();
        if (!s.ok()) {
            return s;
        }
    } else {
        AVCodecParameters& par = *stream_->codecpar;
        par.codec_type = AVMEDIA_TYPE_VIDEO;
        par.codec_id = AV_CODEC_ID_RAWVIDEO;
        par.codec_tag = 0;  // BI_RGB
        par.format = AV_PIX_FMT_BGR24;
        par.bits_per_coded_sample = 24;
        par.width = format_.width;
        par.height = format_.height;
    }

    packet_ = av_packet_alloc();
    if (packet_ == nullptr) {
        return Failure(WriteCode::EncoderError, "out of memory");
    }
    error = avio_open(&container_->pb, file.c_str(), AVIO_FLAG_WRITE);
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotCreate, "cannot open the file", error);
    }
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, recipe_->muxerOptions, "=", ",", 0);
    error = avformat_write_header(container_, &options);
    av_dict_free(&options);
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotWrite, "cannot write the video header", error);
    }
    return {};
}

// The packets encoder has ready, written.
EncoderResult FfmpegVideoEncoder::WritePackets(AVCodecContext* encoder) {
    for (;;) {
        int error = avcodec_receive_packet(encoder, packet_);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
            return {};
        }
        if (error < 0) {
            return FfmpegFailure(WriteCode::EncoderError, "encoding failed", error);
        }
        const EncoderResult written = WritePacket(*packet_);
        if (!written.ok()) {
            return written;
        }
    }
}

// Takes the packet's data, which the container holds from here.
EncoderResult FfmpegVideoEncoder::WritePacket(AVPacket& packet) {
    av_packet_rescale_ts(&packet, encoder_->time_base, stream_->time_base);
    packet.stream_index = stream_->index;
    const int error = av_interleaved_write_frame(container_, &packet);
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotWrite, "writing failed", error);
    }
    return {};
}

// DIB frames go into the container as they are: bottom-up rows, padded to four bytes.
EncoderResult FfmpegVideoEncoder::WriteStored(const std::uint8_t* pixels) {
    const std::size_t rowBytes = static_cast<std::size_t>(format_.width) * 3;
    const std::size_t stride = DibRowBytes(format_.width);
    int error = av_new_packet(packet_, static_cast<int>(stride * format_.height));
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotWrite, "frame buffer", error);
    }
    for (int y = 0; y < format_.height; ++y) {
        std::uint8_t* row = packet_->data + stride * y;
        std::memcpy(row, pixels + rowBytes * y, rowBytes);
        std::memset(row + rowBytes, 0, stride - rowBytes);
    }
    packet_->pts = packet_->dts = av_rescale_q(frames_, timeBase_, stream_->time_base);
    packet_->duration = av_rescale_q(1, timeBase_, stream_->time_base);
    packet_->flags |= AV_PKT_FLAG_KEY;
    packet_->stream_index = stream_->index;
    error = av_interleaved_write_frame(container_, packet_);
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotWrite, "writing failed", error);
    }
    ++frames_;
    return {};
}

EncoderResult FfmpegVideoEncoder::AddFrame(const std::uint8_t* pixels) {
    lastFfmpegError.clear();
    if (encoder_ == nullptr) {
        return WriteStored(pixels);
    }
    if (lanes_.count() > 0) {
        return AddSideBySide(pixels);
    }
    AVFrame* frame = nullptr;
    const EncoderResult free = FreeFrame(frame);
    if (!free.ok()) {
        return free;
    }
    Convert(pixels, *frame);
    const int error = avcodec_send_frame(encoder_, frame);
    if (error < 0) {
        return FfmpegFailure(WriteCode::EncoderError, "encoding failed", error);
    }
    const EncoderResult written = WritePackets(encoder_);
    if (written.ok()) {
        ++frames_;
    }
    return written;
}

void FfmpegVideoEncoder::Convert(const std::uint8_t* pixels, AVFrame& frame) {
    ConvertPicture(recipe_->convert, pixels, format_.width, format_.height,
                   {{frame.data[0], frame.data[1], frame.data[2]},
                    {frame.linesize[0], frame.linesize[1], frame.linesize[2]}});
    frame.pts = frames_;
    frame.quality = encoder_->global_quality;  // what a fixed quantiser reads
}

// Frame n goes to lane n mod count once that lane's frame n - count is written: the oldest
// frame not written yet, so packets reach the container in order.
EncoderResult FfmpegVideoEncoder::AddSideBySide(const std::uint8_t* pixels) {
    const auto i = static_cast<std::size_t>(frames_ % static_cast<std::int64_t>(lanes_.count()));
    const EncoderResult previous =
        lanes_.Collect(i, [this](AVPacket& packet) { return WritePacket(packet); });
    if (!previous.ok()) {
        return previous;
    }
    FrameLanes::Lane& lane = lanes_.lane(i);
    if (lane.frame == nullptr) {
        const EncoderResult made = NewFrame(lane.frame);
        if (!made.ok()) {
            return made;
        }
    }
    const int error = av_frame_make_writable(lane.frame);
    if (error < 0) {
        return FfmpegFailure(WriteCode::EncoderError, "frame buffer", error);
    }
    Convert(pixels, *lane.frame);
    lanes_.Give(i);
    ++frames_;
    return {};
}

// What encoder still keeps, written: its last packets.
EncoderResult FfmpegVideoEncoder::Drain(AVCodecContext* encoder) {
    const int error = avcodec_send_frame(encoder, nullptr);
    if (error < 0) {
        return FfmpegFailure(WriteCode::EncoderError, "encoding failed", error);
    }
    return WritePackets(encoder);
}

EncoderResult FfmpegVideoEncoder::Finish() {
    lastFfmpegError.clear();
    if (lanes_.count() > 0) {
        // The frames still in the lanes, oldest first, then whatever an encoder keeps to the
        // end; the lanes are idle from the first loop on.
        const std::size_t count = lanes_.count();
        for (std::size_t k = 0; k < count; ++k) {
            const auto i = static_cast<std::size_t>((frames_ + static_cast<std::int64_t>(k)) %
                                                    static_cast<std::int64_t>(count));
            const EncoderResult written =
                lanes_.Collect(i, [this](AVPacket& packet) { return WritePacket(packet); });
            if (!written.ok()) {
                return written;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            const EncoderResult drained = Drain(lanes_.lane(i).encoder);
            if (!drained.ok()) {
                return drained;
            }
        }
    } else if (encoder_ != nullptr) {
        const EncoderResult drained = Drain(encoder_);
        if (!drained.ok()) {
            return drained;
        }
    }
    int error = av_write_trailer(container_);
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotWrite, "cannot finish the video", error);
    }
    avio_flush(container_->pb);
    error = container_->pb->error;
    if (error >= 0) {
        error = avio_closep(&container_->pb);
    }
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotWrite, "cannot finish the video", error);
    }
    return {};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) VideoEncoder* QuilvaneCreateVideoEncoder() {
    return new (std::nothrow) FfmpegVideoEncoder;
}

extern "C" __attribute__((visibility("default"))) EncoderResult QuilvaneReadVideoTag(
    const std::string& path, std::string& text) {
    text.clear();
    lastFfmpegError.clear();
    AVFormatContext* container = nullptr;
    int error = avformat_open_input(&container, path.c_str(), nullptr, nullptr);
    if (error < 0) {
        return FfmpegFailure(WriteCode::CannotCreate, "cannot be read as a video", error);
    }
    // Matroska names its tags in capitals.
    EncoderResult result;
    if (const AVDictionaryEntry* tag = av_dict_get(container->metadata, "quilvane", nullptr, 0)) {
        text = tag->value;
    }
    avformat_close_input(&container);
    return result;
}

namespace {

// One piece being joined, open for reading.
class PieceReader {
  public:
    ~PieceReader() { avformat_close_input(&container_); }

    EncoderResult Open(const std::string& path) {
        int error = avformat_open_input(&container_, path.c_str(), nullptr, nullptr);
        if (error < 0) {
            return FfmpegFailure(WriteCode::Refused, "cannot be read as a video", error);
        }
        error = av_find_best_stream(container_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (error < 0 || container_->nb_streams != 1) {
            return Failure(WriteCode::Refused, "is not a video of one stream");
        }
        stream_ = container_->streams[error];
        rate_ = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
        if (rate_.num <= 0 || rate_.den <= 0) {
            return Failure(WriteCode::Refused, "has no frame rate");
        }
        return {};
    }

    const AVCodecParameters& parameters() const { return *stream_->codecpar; }
    AVRational rate() const { return rate_; }
    std::string tag() const {
        const AVDictionaryEntry* tag = av_dict_get(container_->metadata, "quilvane", nullptr, 0);
        return tag != nullptr ? tag->value : "";
    }

    // The next packet, with its timestamps in frames; false at the end.
    EncoderResult Next(AVPacket& packet, bool& got) {
        got = false;
        const int error = av_read_frame(container_, &packet);
        if (error == AVERROR_EOF) {
            return {};
        }
        if (error < 0) {
            return FfmpegFailure(WriteCode::Refused, "is damaged", error);
        }
        av_packet_rescale_ts(&packet, stream_->time_base, av_inv_q(rate_));
        got = true;
        return {};
    }

  private:
    AVFormatContext* container_ = nullptr;
    AVStream* stream_ = nullptr;
    AVRational rate_{0, 1};
};

std::string SizeText(const AVCodecParameters& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height);
}

std::string RateText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// How a piece differs from the first, or "" when it does not.
std::string Mismatch(const PieceReader& first, const PieceReader& piece) {
    const AVCodecParameters &a = first.parameters(), &b = piece.parameters();
    if (a.width != b.width || a.height != b.height) {
        return "its frames are " + SizeText(b) + ", the first piece's " + SizeText(a);
    }
    if (a.codec_id != b.codec_id) {
        return std::string("holds ") + avcodec_get_name(b.codec_id) + " video, the first piece " +
               avcodec_get_name(a.codec_id);
    }
    if (av_cmp_q(first.rate(), piece.rate()) != 0) {
        return "runs at " + RateText(piece.rate()) + " frames per second, the first piece at " +
               RateText(first.rate());
    }
    if (first.tag() != piece.tag()) {
        return "is a piece of another animation (its scene differs from the first piece's)";
    }
    return {};
}

// The output of a join: the pieces' stream, copied.
class JoinedVideo {
  public:
    ~JoinedVideo() {
        if (container_ != nullptr) {
            avio_closep(&container_->pb);
        }
        avformat_free_context(container_);
    }

    EncoderResult Start(const std::string& file, const CodecRecipe& recipe,
                        const PieceReader& first) {
        int error =
            avformat_alloc_output_context2(&container_, nullptr, recipe.muxer, file.c_str());
        if (error < 0 || container_ == nullptr) {
            return FfmpegFailure(WriteCode::EncoderError, "container set-up", error);
        }
        if (const std::string tag = first.tag();
            !tag.empty() && av_dict_set(&container_->metadata, "quilvane", tag.c_str(), 0) < 0) {
            return Failure(WriteCode::EncoderError, "out of memory");
        }
        stream_ = avformat_new_stream(container_, nullptr);
        if (stream_ == nullptr ||
            avcodec_parameters_copy(stream_->codecpar, &first.parameters()) < 0) {
            return Failure(WriteCode::EncoderError, "out of memory");
        }
        stream_->codecpar->codec_tag = 0;
        frameTime_ = av_inv_q(first.rate());
        stream_->time_base = frameTime_;
        stream_->avg_frame_rate = first.rate();
        stream_->r_frame_rate = first.rate();
        error = avio_open(&container_->pb, file.c_str(), AVIO_FLAG_WRITE);
        if (error < 0) {
            return FfmpegFailure(WriteCode::CannotCreate, "cannot open the file", error);
        }
        AVDictionary* options = nullptr;
        av_dict_parse_string(&options, recipe.muxerOptions, "=", ",", 0);
        error = avformat_write_header(container_, &options);
        av_dict_free(&options);
        if (error < 0) {
            return FfmpegFailure(WriteCode::CannotWrite, "cannot write the video header", error);
        }
        return {};
    }

    // A packet with timestamps in frames.
    EncoderResult Add(AVPacket& packet) {
        packet.stream_index = stream_->index;
        packet.duration = 1;
        packet.pos = -1;
        av_packet_rescale_ts(&packet, frameTime_, stream_->time_base);
        const int error = av_interleaved_write_frame(container_, &packet);
        return error < 0 ? FfmpegFailure(WriteCode::CannotWrite, "writing failed", error)
                         : EncoderResult{};
    }

    EncoderResult Finish() {
        int error = av_write_trailer(container_);
        if (error >= 0) {
            avio_flush(container_->pb);
            error = container_->pb->error;
        }
        if (error >= 0) {
            error = avio_closep(&container_->pb);
        }
        return error < 0 ? FfmpegFailure(WriteCode::CannotWrite, "cannot finish the video", error)
                         : EncoderResult{};
    }

  private:
    AVFormatContext* container_ = nullptr;
    AVStream* stream_ = nullptr;
    AVRational frameTime_{1, 1};
};

std::string FramesText(std::int64_t from, std::int64_t to) {
    return from == to ? "frame " + std::to_string(from)
                      : "frames " + std::to_string(from) + " to " + std::to_string(to);
}

// Where a piece's first frame k stands against the next frame the pieces before it leave.
std::string OrderProblem(std::int64_t k, std::int64_t next) {
    if (k > next) {
        return "starts at frame " + std::to_string(k) + ": " + FramesText(next, k - 1) +
               " are missing before it";
    }
    return "starts at frame " + std::to_string(k) + ", which the pieces before it already hold (" +
           FramesText(0, next - 1) + ")";
}

EncoderResult JoinPieces(const std::vector<std::string>& pieces, const std::string& file,
                         VideoCodec codec, std::size_t& culprit) {
    CaptureFfmpegLog();
    lastFfmpegError.clear();
    const CodecRecipe& recipe = RecipeOf(codec);
    PieceReader first;
    culprit = 0;
    if (EncoderResult opened = first.Open(pieces[0]); !opened.ok()) {
        return opened;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(recipe.encoder);
    if (encoder == nullptr || encoder->id != first.parameters().codec_id) {
        return Failure(WriteCode::Refused, std::string("holds ") +
                                               avcodec_get_name(first.parameters().codec_id) +
                                               " video, which this kind of file does not");
    }
    JoinedVideo whole;
    culprit = pieces.size();
    if (EncoderResult started = whole.Start(file, recipe, first); !started.ok()) {
        return started;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return Failure(WriteCode::EncoderError, "out of memory");
    }
    std::int64_t next = 0;  // the frame the next packet must be
    EncoderResult result;
    for (std::size_t i = 0; i < pieces.size() && result.ok(); ++i) {
        culprit = i;
        PieceReader other;
        PieceReader& piece = i == 0 ? first : other;
        if (i > 0) {
            if (result = other.Open(pieces[i]); !result.ok()) {
                break;
            }
            if (const std::string problem = Mismatch(first, other); !problem.empty()) {
                result = Failure(WriteCode::Refused, problem);
                break;
            }
        }
        const std::int64_t start = next;
        for (bool got = true; result.ok();) {
            if (result = piece.Next(*packet, got); !result.ok() || !got) {
                break;
            }
            if (next == start && packet->pts != next) {
                result = Failure(WriteCode::Refused, OrderProblem(packet->pts, next));
            } else if (next == start && !(packet->flags & AV_PKT_FLAG_KEY)) {
                result = Failure(WriteCode::Refused, "does not start with a key frame");
            } else if (packet->pts != next) {
                result =
                    Failure(WriteCode::Refused, "is damaged: frame " + std::to_string(packet->pts) +
                                                    " follows frame " + std::to_string(next - 1));
            } else {
                ++next;
                culprit = pieces.size();
                result = whole.Add(*packet);
                culprit = i;
            }
            av_packet_unref(packet);
        }
        if (result.ok() && next == start) {
            result = Failure(WriteCode::Refused, "holds no frames");
        }
    }
    av_packet_free(&packet);
    if (result.ok()) {
        culprit = pieces.size();
        result = whole.Finish();
    }
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) EncoderResult QuilvaneJoinVideos(
    const std::vector<std::string>& pieces, const std::string& file, VideoCodec codec,
    std::size_t& culprit) {
    return JoinPieces(pieces, file, codec, culprit);
}
