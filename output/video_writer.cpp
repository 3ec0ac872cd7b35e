#include "output/video_writer.h"

#include "output/file_replacement.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The pictures' rows run bottom-up; the encoders' run top-down. Each conversion reads the
// picture once, turning it over on the way, and writes every byte of the frame's planes.
using ConvertFrame = void (*)(const std::uint8_t* pixels, int width, int height, AVFrame& frame);

const std::uint8_t* PictureRow(const std::uint8_t* pixels, int width, int height, int yTop) {
    return pixels + static_cast<std::size_t>(width) * 3 * (height - 1 - yTop);
}

std::uint8_t* PlaneRow(AVFrame& frame, int plane, int y) {
    return frame.data[plane] + static_cast<std::ptrdiff_t>(frame.linesize[plane]) * y;
}

// Red, green, blue to Y'CbCr in 16-bit fixed point: from the luma weights of red and blue, the
// whole 0..255 range (JPEG) or the studio 16..235 and 16..240.
struct YuvMatrix {
    int y[3], cb[3], cr[3];  // weights of red, green, blue
    int lumaOffset;
};

constexpr int kFraction = 16;

constexpr int Fixed(double weight) {
    return static_cast<int>(weight * (1 << kFraction) + (weight < 0 ? -0.5 : 0.5));
}

constexpr YuvMatrix MatrixOf(double kr, double kb, bool fullRange) {
    const double kg = 1 - kr - kb;
    const double ys = fullRange ? 1 : 219.0 / 255, cs = fullRange ? 1 : 224.0 / 255;
    const double cbScale = cs / (2 * (1 - kb)), crScale = cs / (2 * (1 - kr));
    return {{Fixed(kr * ys), Fixed(kg * ys), Fixed(kb * ys)},
            {Fixed(-kr * cbScale), Fixed(-kg * cbScale), Fixed(cs / 2)},
            {Fixed(cs / 2), Fixed(-kg * crScale), Fixed(-kb * crScale)},
            fullRange ? 0 : 16};
}

constexpr YuvMatrix kJpegMatrix = MatrixOf(0.299, 0.114, true);  // BT.601, full range
constexpr YuvMatrix kBt709Matrix = MatrixOf(0.2126, 0.0722, false);

// Weights of red, green, blue applied to sums of `1 << shift` pixels, rounded, plus offset.
inline std::uint8_t Weigh(const int (&w)[3], int r, int g, int b, int offset, int shift) {
    const int v = (w[0] * r + w[1] * g + w[2] * b + (offset << (kFraction + shift)) +
                   (1 << (kFraction + shift - 1))) >>
                  (kFraction + shift);
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Motion JPEG: full-range 4:4:4.
void ToJpegYuv444(const std::uint8_t* pixels, int width, int height, AVFrame& frame) {
    const YuvMatrix& m = kJpegMatrix;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = PictureRow(pixels, width, height, y);
        std::uint8_t* lu = PlaneRow(frame, 0, y);
        std::uint8_t* cb = PlaneRow(frame, 1, y);
        std::uint8_t* cr = PlaneRow(frame, 2, y);
        for (int x = 0; x < width; ++x) {
            const int b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            lu[x] = Weigh(m.y, r, g, b, 0, 0);
            cb[x] = Weigh(m.cb, r, g, b, 128, 0);
            cr[x] = Weigh(m.cr, r, g, b, 128, 0);
        }
    }
}

// H.264: studio-range BT.709 4:2:0, each chroma sample where H.264 puts it by default: level
// with the even luma column, between the two rows (weights 1 2 1 across, 1 1 down). Even sizes
// only, which the format check guarantees.
void ToBt709Yuv420(const std::uint8_t* pixels, int width, int height, AVFrame& frame) {
    const YuvMatrix& m = kBt709Matrix;
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* rows[2] = {PictureRow(pixels, width, height, y),
                                       PictureRow(pixels, width, height, y + 1)};
        for (int k = 0; k < 2; ++k) {
            std::uint8_t* lu = PlaneRow(frame, 0, y + k);
            const std::uint8_t* in = rows[k];
            for (int x = 0; x < width; ++x) {
                lu[x] = Weigh(m.y, in[3 * x + 2], in[3 * x + 1], in[3 * x], 16, 0);
            }
        }
        std::uint8_t* cb = PlaneRow(frame, 1, y / 2);
        std::uint8_t* cr = PlaneRow(frame, 2, y / 2);
        for (int x = 0; x < width; x += 2) {
            const int left = 3 * std::max(x - 1, 0), centre = 3 * x, right = 3 * (x + 1);
            int sum[3];  // blue, green, red over 8 weights
            for (int c = 0; c < 3; ++c) {
                sum[c] = rows[0][left + c] + 2 * rows[0][centre + c] + rows[0][right + c] +
                         rows[1][left + c] + 2 * rows[1][centre + c] + rows[1][right + c];
            }
            cb[x / 2] = Weigh(m.cb, sum[2], sum[1], sum[0], 128, 3);
            cr[x / 2] = Weigh(m.cr, sum[2], sum[1], sum[0], 128, 3);
        }
    }
}

// FFV1: the same bytes, a fourth one beside each pixel.
void ToBgr0(const std::uint8_t* pixels, int width, int height, AVFrame& frame) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = PictureRow(pixels, width, height, y);
        std::uint8_t* out = PlaneRow(frame, 0, y);
        for (int x = 0; x < width; ++x) {
            out[4 * x] = in[3 * x];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x + 2];
            out[4 * x + 3] = 0;
        }
    }
}

// How one codec is set up: the container it goes in, FFmpeg's encoder and the pixels it takes.
struct CodecRecipe {
    VideoCodec codec;
    const char* extension;
    const char* muxer;
    const char* encoder;  // null: the frames are stored as they are
    AVPixelFormat pixels;
    ConvertFrame convert;
    bool evenSizes;  // chroma halved both ways
    int maxSide;
    void (*configure)(AVCodecContext& encoder, AVDictionary** options);
    const char* muxerOptions;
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

// Version 3 with every frame a key frame, so an editor can cut anywhere; in slices, which its
// threads share out.
void ConfigureFfv1(AVCodecContext& encoder, AVDictionary**) {
    encoder.level = 3;
    encoder.gop_size = 1;
    encoder.slices = 16;
}

void ConfigureNothing(AVCodecContext&, AVDictionary**) {}

constexpr int kNoSideLimit = 1 << 20;

// The index before the frames lets browsers start playing while loading; DIB frames keep the
// bottom-up rows of the pictures (and so decode right way up).
const CodecRecipe kRecipes[] = {
    {VideoCodec::kMotionJpeg, ".avi", "avi", "mjpeg", AV_PIX_FMT_YUVJ444P, ToJpegYuv444, false,
     65500,  // JPEG
     ConfigureMotionJpeg, ""},
    {VideoCodec::kUncompressed, ".avi", "avi", nullptr, AV_PIX_FMT_BGR24, nullptr, false,
     kNoSideLimit, ConfigureNothing, "flipped_raw_rgb=1"},
    {VideoCodec::kH264, ".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, ToBt709Yuv420, true, 16384,
     ConfigureH264, "movflags=+faststart"},
    {VideoCodec::kFfv1, ".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, ToBgr0, false, kNoSideLimit,
     ConfigureFfv1, ""},
};

const CodecRecipe& RecipeOf(VideoCodec codec) {
    for (const CodecRecipe& r : kRecipes) {
        if (r.codec == codec) {
            return r;
        }
    }
    std::abort();  // every enumerator has a row
}

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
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

}  // namespace

bool VideoCodecForPath(const std::string& path, bool uncompressed, VideoCodec& codec) {
    const std::string ext = LowerExtension(path);
    if (ext == ".avi") {
        codec = uncompressed ? VideoCodec::kUncompressed : VideoCodec::kMotionJpeg;
    } else if (ext == ".mp4") {
        codec = VideoCodec::kH264;
    } else if (ext == ".mkv") {
        codec = VideoCodec::kFfv1;
    } else {
        return false;
    }
    return true;
}

WriteStatus CheckVideoFormat(const std::string& path, const VideoFormat& format) {
    const CodecRecipe& recipe = RecipeOf(format.codec);
    if (LowerExtension(path) != recipe.extension) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   std::string("the file name must end in ") + recipe.extension);
    }
    const FrameRate& r = format.rate;
    if (r.rate <= 0 || r.scale <= 0 ||
        static_cast<std::int64_t>(r.rate) >
            static_cast<std::int64_t>(r.scale) * kMaxFramesPerSecond) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   "the frame rate must be above 0 and at most " +
                                       std::to_string(kMaxFramesPerSecond) + " frames per second");
    }
    if (format.width < 1 || format.height < 1) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   "a video needs frames of at least 1 x 1 pixels");
    }
    if (format.width > recipe.maxSide || format.height > recipe.maxSide ||
        av_image_check_size(static_cast<unsigned>(format.width),
                            static_cast<unsigned>(format.height), 0, nullptr) < 0) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   "the frame size " + std::to_string(format.width) + "x" +
                                       std::to_string(format.height) +
                                       " is too large for this kind of video");
    }
    if (recipe.evenSizes && (format.width % 2 != 0 || format.height % 2 != 0)) {
        return WriteStatus::Failed(
            WriteCode::Refused, path,
            std::string(recipe.extension) + " videos need an even width and height");
    }
    return {};
}

struct VideoWriter::State {
    std::unique_ptr<FileReplacement> file;
    std::string path;  // as given, for messages
    VideoFormat format;
    const CodecRecipe* recipe = nullptr;
    AVFormatContext* container = nullptr;
    AVCodecContext* encoder = nullptr;  // null for frames stored as they are
    AVStream* stream = nullptr;
    // Encoder threads keep a reference to the frames they work on, so each new frame goes
    // into the first one no thread holds any more: as many as the encoder keeps at once.
    std::vector<AVFrame*> framePool;
    AVPacket* packet = nullptr;
    AVRational timeBase{1, 1};
    std::int64_t frames = 0;
    WriteStatus status;
    bool created = false;
    bool started = false;
    bool finished = false;

    ~State() {
        for (AVFrame*& f : framePool) {
            av_frame_free(&f);
        }
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        if (container != nullptr) {
            avio_closep(&container->pb);  // before the temporary goes
            avformat_free_context(container);
        }
    }

    // What every call does first: forget FFmpeg's last complaint, and refuse to go on after a
    // failure or out of order (outOfOrder names the fault). Empty when the call may go on.
    std::optional<WriteStatus> Enter(const char* outOfOrder) {
        lastFfmpegError.clear();
        if (!status.ok()) {
            return status;
        }
        if (outOfOrder != nullptr) {
            return Fail(WriteCode::Refused, outOfOrder);
        }
        return std::nullopt;
    }

    // The first failure ends the video: its temporary goes at once.
    WriteStatus Fail(WriteCode code, const std::string& reason) {
        status = WriteStatus::Failed(code, path, reason);
        Discard();
        return status;
    }
    WriteStatus Keep(const WriteStatus& s) {
        if (!s.ok()) {
            status = s;
            Discard();
        }
        return status;
    }
    void Discard() {
        if (container != nullptr) {
            avio_closep(&container->pb);
        }
        file.reset();
    }
    WriteStatus FailFfmpeg(WriteCode code, const char* what, int error) {
        std::string reason = std::string(what) + ": " + FfmpegError(error);
        if (!lastFfmpegError.empty()) {
            reason += " (" + lastFfmpegError + ")";
        }
        return Fail(code, reason);
    }

    WriteStatus OpenEncoder();
    WriteStatus FreeFrame(AVFrame*& frame);
    WriteStatus OpenContainer();
    WriteStatus WritePackets();
    WriteStatus WriteStored(const std::uint8_t* pixels);
};

WriteStatus VideoWriter::State::OpenEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe->encoder);
    if (codec == nullptr) {
        return Fail(WriteCode::EncoderError,
                    std::string("the encoder ") + recipe->encoder + " is not installed");
    }
    encoder = avcodec_alloc_context3(codec);
    if (encoder == nullptr) {
        return Fail(WriteCode::EncoderError, "out of memory");
    }
    // Every processor: the command line encodes while its workers render the next frames, and
    // one encoding thread would be the slower of the two. ThreadSanitizer cannot see how
    // FFmpeg's threads hand buffers over (its atomics are not instrumented), so under it the
    // encoders keep to the calling thread.
#if defined(__SANITIZE_THREAD__)
    encoder->thread_count = 1;
#else
    encoder->thread_count = 0;
#endif
    encoder->width = format.width;
    encoder->height = format.height;
    encoder->pix_fmt = recipe->pixels;
    encoder->time_base = timeBase;
    encoder->framerate = av_inv_q(timeBase);
    encoder->sample_aspect_ratio = {1, 1};
    AVDictionary* options = nullptr;
    recipe->configure(*encoder, &options);
    if (container->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int opened = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return FailFfmpeg(WriteCode::EncoderError, "the encoder refused its settings", opened);
    }
    const int error = avcodec_parameters_from_context(stream->codecpar, encoder);
    if (error < 0) {
        return FailFfmpeg(WriteCode::EncoderError, "stream set-up", error);
    }
    return {};
}

WriteStatus VideoWriter::State::FreeFrame(AVFrame*& frame) {
    for (AVFrame* f : framePool) {
        if (av_frame_is_writable(f)) {
            frame = f;
            return {};
        }
    }
    AVFrame* added = av_frame_alloc();
    if (added == nullptr) {
        return Fail(WriteCode::EncoderError, "out of memory for a frame");
    }
    framePool.push_back(added);
    added->format = recipe->pixels;
    added->width = format.width;
    added->height = format.height;
    added->color_range = encoder->color_range;
    added->colorspace = encoder->colorspace;
    added->chroma_location = encoder->chroma_sample_location;
    const int error = av_frame_get_buffer(added, 0);
    if (error < 0) {
        return FailFfmpeg(WriteCode::EncoderError, "frame buffer", error);
    }
    frame = added;
    return {};
}

WriteStatus VideoWriter::State::OpenContainer() {
    int error = avformat_alloc_output_context2(&container, nullptr, recipe->muxer,
                                               file->temporaryPath().c_str());
    if (error < 0 || container == nullptr) {
        return FailFfmpeg(WriteCode::EncoderError, "container set-up", error);
    }
    stream = avformat_new_stream(container, nullptr);
    if (stream == nullptr) {
        return Fail(WriteCode::EncoderError, "out of memory");
    }
    stream->time_base = timeBase;
    stream->avg_frame_rate = av_inv_q(timeBase);
    stream->r_frame_rate = stream->avg_frame_rate;

    if (recipe->encoder != nullptr) {
        const WriteStatus s = OpenEncoder();
        if (!s.ok()) {
            return s;
        }
    } else {
        AVCodecParameters& par = *stream->codecpar;
        par.codec_type = AVMEDIA_TYPE_VIDEO;
        par.codec_id = AV_CODEC_ID_RAWVIDEO;
        par.codec_tag = 0;  // BI_RGB
        par.format = AV_PIX_FMT_BGR24;
        par.bits_per_coded_sample = 24;
        par.width = format.width;
        par.height = format.height;
    }

    packet = av_packet_alloc();
    if (packet == nullptr) {
        return Fail(WriteCode::EncoderError, "out of memory");
    }
    error = avio_open(&container->pb, file->temporaryPath().c_str(), AVIO_FLAG_WRITE);
    if (error < 0) {
        return FailFfmpeg(WriteCode::CannotCreate, "cannot open the file", error);
    }
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, recipe->muxerOptions, "=", ",", 0);
    error = avformat_write_header(container, &options);
    av_dict_free(&options);
    if (error < 0) {
        return FailFfmpeg(WriteCode::CannotWrite, "cannot write the video header", error);
    }
    return {};
}

WriteStatus VideoWriter::State::WritePackets() {
    for (;;) {
        int error = avcodec_receive_packet(encoder, packet);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
            return {};
        }
        if (error < 0) {
            return FailFfmpeg(WriteCode::EncoderError, "encoding failed", error);
        }
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        error = av_interleaved_write_frame(container, packet);
        if (error < 0) {
            return FailFfmpeg(WriteCode::CannotWrite, "writing failed", error);
        }
    }
}

// DIB frames go into the container as they are: bottom-up rows, padded to four bytes.
WriteStatus VideoWriter::State::WriteStored(const std::uint8_t* pixels) {
    const std::size_t rowBytes = static_cast<std::size_t>(format.width) * 3;
    const std::size_t stride = DibRowBytes(format.width);
    int error = av_new_packet(packet, static_cast<int>(stride * format.height));
    if (error < 0) {
        return FailFfmpeg(WriteCode::CannotWrite, "frame buffer", error);
    }
    for (int y = 0; y < format.height; ++y) {
        std::uint8_t* row = packet->data + stride * y;
        std::memcpy(row, pixels + rowBytes * y, rowBytes);
        std::memset(row + rowBytes, 0, stride - rowBytes);
    }
    packet->pts = packet->dts = av_rescale_q(frames, timeBase, stream->time_base);
    packet->duration = av_rescale_q(1, timeBase, stream->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->stream_index = stream->index;
    error = av_interleaved_write_frame(container, packet);
    if (error < 0) {
        return FailFfmpeg(WriteCode::CannotWrite, "writing failed", error);
    }
    return {};
}

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {
    CaptureFfmpegLog();
}

VideoWriter::~VideoWriter() = default;

WriteStatus VideoWriter::Create(const std::string& path) {
    State& s = *state_;
    if (auto refused = s.Enter(s.created ? "the video is already open" : nullptr)) {
        return *refused;
    }
    s.path = path;
    VideoCodec codec;
    if (!VideoCodecForPath(path, false, codec)) {
        return s.Fail(WriteCode::Refused, "the file name must end in .avi, .mp4 or .mkv");
    }
    s.file = std::make_unique<FileReplacement>(path);
    if (!s.Keep(s.file->status()).ok()) {
        return s.status;
    }
    s.created = true;
    return {};
}

WriteStatus VideoWriter::Start(const VideoFormat& format) {
    State& s = *state_;
    if (auto refused = s.Enter(s.started    ? "the video has already started"
                               : !s.created ? "the video is not open"
                                            : nullptr)) {
        return *refused;
    }
    if (!s.Keep(CheckVideoFormat(s.path, format)).ok()) {
        return s.status;
    }
    s.format = format;
    s.recipe = &RecipeOf(format.codec);
    av_reduce(&s.timeBase.num, &s.timeBase.den, format.rate.scale, format.rate.rate, INT32_MAX);
    const WriteStatus opened = s.OpenContainer();
    if (!opened.ok()) {
        return opened;
    }
    s.started = true;
    return {};
}

WriteStatus VideoWriter::Open(const std::string& path, const VideoFormat& format) {
    // A refused format creates nothing, not even the temporary.
    const WriteStatus checked = CheckVideoFormat(path, format);
    if (!checked.ok()) {
        return state_->Keep(checked);
    }
    const WriteStatus created = Create(path);
    return created.ok() ? Start(format) : created;
}

WriteStatus VideoWriter::AddFrame(const std::uint8_t* pixels) {
    State& s = *state_;
    if (auto refused = s.Enter(s.finished   ? "the video is already finished"
                               : !s.started ? "the video has not started"
                                            : nullptr)) {
        return *refused;
    }
    if (pixels == nullptr) {
        return s.Fail(WriteCode::Refused, "a frame without pixels");
    }
    if (s.encoder == nullptr) {
        const WriteStatus written = s.WriteStored(pixels);
        if (written.ok()) {
            ++s.frames;
        }
        return written;
    }
    AVFrame* frame = nullptr;
    if (!s.FreeFrame(frame).ok()) {
        return s.status;
    }
    s.recipe->convert(pixels, s.format.width, s.format.height, *frame);
    frame->pts = s.frames;
    frame->quality = s.encoder->global_quality;  // what a fixed quantiser reads
    const int error = avcodec_send_frame(s.encoder, frame);
    if (error < 0) {
        return s.FailFfmpeg(WriteCode::EncoderError, "encoding failed", error);
    }
    const WriteStatus written = s.WritePackets();
    if (written.ok()) {
        ++s.frames;
    }
    return written;
}

WriteStatus VideoWriter::Finish() {
    State& s = *state_;
    if (auto refused = s.Enter(s.finished   ? "the video is already finished"
                               : !s.started ? "the video has not started"
                                            : nullptr)) {
        return *refused;
    }
    if (s.encoder != nullptr) {
        const int error = avcodec_send_frame(s.encoder, nullptr);
        if (error < 0) {
            return s.FailFfmpeg(WriteCode::EncoderError, "encoding failed", error);
        }
        const WriteStatus drained = s.WritePackets();
        if (!drained.ok()) {
            return drained;
        }
    }
    int error = av_write_trailer(s.container);
    if (error < 0) {
        return s.FailFfmpeg(WriteCode::CannotWrite, "cannot finish the video", error);
    }
    avio_flush(s.container->pb);
    error = s.container->pb->error;
    if (error >= 0) {
        error = avio_closep(&s.container->pb);
    }
    if (error < 0) {
        return s.FailFfmpeg(WriteCode::CannotWrite, "cannot finish the video", error);
    }
    if (!s.Keep(s.file->Commit()).ok()) {
        return s.status;
    }
    s.finished = true;
    return {};
}

bool VideoWriter::started() const {
    return state_->started;
}

std::int64_t VideoWriter::frameCount() const {
    return state_->frames;
}

const WriteStatus& VideoWriter::status() const {
    return state_->status;
}
