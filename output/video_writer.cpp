#include "output/video_writer.h"

#include "output/file_replacement.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// How one codec is set up: the container it goes in, FFmpeg's encoder and the pixels it takes.
struct CodecRecipe {
    VideoCodec codec;
    const char* extension;
    const char* muxer;
    const char* encoder;  // null: the frames are stored as they are
    AVPixelFormat pixels;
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

// Quality 17 is the usual mark of visually lossless; High profile at 8-bit 4:2:0 plays in every
// browser; BT.709 tagged, as the colours were converted, so players turn them back the same way.
void ConfigureH264(AVCodecContext& encoder, AVDictionary** options) {
    av_dict_set(options, "preset", "medium", 0);
    av_dict_set(options, "profile", "high", 0);
    av_dict_set(options, "crf", "17", 0);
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
    {VideoCodec::kMotionJpeg, ".avi", "avi", "mjpeg", AV_PIX_FMT_YUVJ444P, false, 65500,  // JPEG
     ConfigureMotionJpeg, ""},
    {VideoCodec::kUncompressed, ".avi", "avi", nullptr, AV_PIX_FMT_BGR24, false, kNoSideLimit,
     ConfigureNothing, "flipped_raw_rgb=1"},
    {VideoCodec::kH264, ".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, true, 16384, ConfigureH264,
     "movflags=+faststart"},
    {VideoCodec::kFfv1, ".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, false, kNoSideLimit,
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
    SwsContext* converter = nullptr;
    AVFrame* frame = nullptr;
    // The picture turned top-down, in a buffer with the padding libswscale's vector loops read
    // past the end of a row: the caller's picture ends exactly with its last pixel.
    AVFrame* source = nullptr;
    AVPacket* packet = nullptr;
    AVRational timeBase{1, 1};
    std::int64_t frames = 0;
    WriteStatus status;
    bool created = false;
    bool started = false;
    bool finished = false;

    ~State() {
        sws_freeContext(converter);
        av_frame_free(&frame);
        av_frame_free(&source);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        if (container != nullptr) {
            avio_closep(&container->pb);  // before the temporary goes
            avformat_free_context(container);
        }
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
    int error = avcodec_parameters_from_context(stream->codecpar, encoder);
    if (error < 0) {
        return FailFfmpeg(WriteCode::EncoderError, "stream set-up", error);
    }

    frame = av_frame_alloc();
    if (frame == nullptr) {
        return Fail(WriteCode::EncoderError, "out of memory");
    }
    frame->format = recipe->pixels;
    frame->width = format.width;
    frame->height = format.height;
    frame->color_range = encoder->color_range;
    frame->colorspace = encoder->colorspace;
    error = av_frame_get_buffer(frame, 0);
    if (error < 0) {
        return FailFfmpeg(WriteCode::EncoderError, "frame buffer", error);
    }
    source = av_frame_alloc();
    if (source == nullptr) {
        return Fail(WriteCode::EncoderError, "out of memory for a frame");
    }
    source->format = AV_PIX_FMT_BGR24;
    source->width = format.width;
    source->height = format.height;
    error = av_frame_get_buffer(source, 0);
    if (error < 0) {
        return FailFfmpeg(WriteCode::EncoderError, "frame buffer", error);
    }
    converter = sws_getContext(
        format.width, format.height, AV_PIX_FMT_BGR24, format.width, format.height, recipe->pixels,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (converter == nullptr) {
        return Fail(WriteCode::EncoderError, "no pixel conversion to the encoder's format");
    }
    if (encoder->colorspace == AVCOL_SPC_BT709) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(converter, bt709, 1, bt709,
                                 encoder->color_range == AVCOL_RANGE_JPEG, 0, 1 << 16, 1 << 16);
    }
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
    lastFfmpegError.clear();
    State& s = *state_;
    if (!s.status.ok()) {
        return s.status;
    }
    if (s.created) {
        return s.Fail(WriteCode::Refused, "the video is already open");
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
    lastFfmpegError.clear();
    State& s = *state_;
    if (!s.status.ok()) {
        return s.status;
    }
    if (!s.created || s.started) {
        return s.Fail(WriteCode::Refused,
                      s.started ? "the video has already started" : "the video is not open");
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
    lastFfmpegError.clear();
    State& s = *state_;
    if (!s.status.ok()) {
        return s.status;
    }
    if (!s.started || s.finished) {
        return s.Fail(WriteCode::Refused,
                      s.finished ? "the video is already finished" : "the video has not started");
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
    int error = av_frame_make_writable(s.frame);
    if (error < 0) {
        return s.FailFfmpeg(WriteCode::EncoderError, "frame buffer", error);
    }
    // The pictures' rows run bottom-up; the encoder's run top-down.
    const std::size_t rowBytes = static_cast<std::size_t>(s.format.width) * 3;
    for (int y = 0; y < s.format.height; ++y) {
        std::memcpy(s.source->data[0] + static_cast<std::size_t>(s.source->linesize[0]) * y,
                    pixels + rowBytes * (s.format.height - 1 - y), rowBytes);
    }
    sws_scale(s.converter, s.source->data, s.source->linesize, 0, s.format.height, s.frame->data,
              s.frame->linesize);
    s.frame->pts = s.frames;
    s.frame->quality = s.encoder->global_quality;  // what a fixed quantiser reads
    error = avcodec_send_frame(s.encoder, s.frame);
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
    lastFfmpegError.clear();
    State& s = *state_;
    if (!s.status.ok()) {
        return s.status;
    }
    if (!s.started || s.finished) {
        return s.Fail(WriteCode::Refused,
                      s.finished ? "the video is already finished" : "the video has not started");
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
