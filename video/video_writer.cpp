#include "video/video_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/output/file_replacement.h"
#include "video/video_encoder.h"
#include "video/video_module.h"

namespace {

// What each codec allows, checked before anything is written and without FFmpeg.
struct CodecLimits {
    VideoCodec codec;
    const char* extension;
    bool evenSizes;  // chroma halved both ways
    int maxSide;
};

// 1048576 pixels. It still matters for very thin frames: FfmpegTakesSize alone would accept one
// 2000000 wide and 1 high.
constexpr int kNoSideLimit = 1 << 20;

const CodecLimits kLimits[] = {
    {VideoCodec::kMotionJpeg, ".avi", false, 65500},  // JPEG
    {VideoCodec::kUncompressed, ".avi", false, kNoSideLimit},
    {VideoCodec::kH264, ".mp4", true, 16384},
    {VideoCodec::kFfv1, ".mkv", false, kNoSideLimit},
};

// A codec added to the enum needs a row in kLimits, or checking a format that uses it aborts the
// process.
const CodecLimits& LimitsOf(VideoCodec codec) {
    for (const CodecLimits& l : kLimits) {
        if (l.codec == codec) {
            return l;
        }
    }
    std::abort();  // every enumerator has a row
}

// The largest picture FFmpeg allocates frames for (av_image_check_size, the same arithmetic):
// a row of 8 bytes a pixel plus 128 pixels of margin, times the rows plus 128, below INT_MAX.
bool FfmpegTakesSize(int width, int height) {
    // Widened to 64 bits before multiplying, so a large size cannot wrap into a small one. 1920 x
    // 1080 gives 16384 * 1208 = 19791872 and passes; 16384 x 16384 gives 132096 * 16512 =
    // 2181169152 and fails, although each side is within the .mp4 limit.
    const std::uint64_t stride = 8 * static_cast<std::uint64_t>(width) + 128 * 8;
    return stride * (static_cast<std::uint64_t>(height) + 128) < INT_MAX;
}

// An .mp4 track counts time in ticks: the rate, doubled until it reaches 10000 (as FFmpeg's
// muxer picks its timescale), and one frame may last at most 2^31 - 1 ticks. Every rate of at
// least 1 / kMp4LongestFrame passes.
constexpr int kMp4LongestFrame = 107374;

bool Mp4HoldsRate(const FrameRate& r) {
    // Lowest terms first, so 50/2 gives the same ticks as 25/1: nine doublings lead to 12800 ticks
    // a second and 512 a frame. Both numbers must be above 0, which VideoRateProblem checks before
    // calling; a rate of 0 would keep the loop below running for ever.
    const std::uint64_t d = std::gcd(r.rate, r.scale);
    std::uint64_t ticksPerSecond = static_cast<std::uint64_t>(r.rate) / d;
    std::uint64_t ticksPerFrame = static_cast<std::uint64_t>(r.scale) / d;
    // A rate that needs doubling ends below 20000 ticks a second, and 107374 seconds at 20000
    // ticks are 2147480000, just under the limit of 2147483647.
    while (ticksPerSecond < 10000) {
        ticksPerSecond *= 2;
        ticksPerFrame *= 2;
    }
    return ticksPerFrame <= INT32_MAX;
}

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: out.d/clip has no extension, while
    // out.d/Clip.MP4 gives .mp4.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The frames a writer holds for its encoding thread at most: a few, so that an encoder that
// takes longer over some frames than others does not hold the caller up, and no more than
// kHandOverBytes of them, but always one.
constexpr int kHandOverFrames = 4;
constexpr std::size_t kHandOverBytes = std::size_t{128} << 20;

int HandOverFrames(std::size_t frameBytes) {
    return static_cast<int>(
        std::clamp<std::size_t>(kHandOverBytes / frameBytes, 1, kHandOverFrames));
}

// The render workers' priority (see render_pool.cpp): the encoder's threads share the processors
// with the workers instead of taking them from them whenever they wake, and other programs keep
// precedence over both.
constexpr int kEncoderNice = 19;

// Starts the disk on a video's bytes as they grow, so that the sync that ends it has only the
// last few left: otherwise the whole video waits in the cache for that sync, after the last
// frame (a 31 MB .avi, 10 ms). Hints only: whatever they miss, the sync finds.
class WriteBehind {
  public:
    explicit WriteBehind(int fd) : fd_(fd) {}

    void Grown() {
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size - started_ < kEvery) {
            return;
        }
        ::sync_file_range(fd_, started_, st.st_size - started_, SYNC_FILE_RANGE_WRITE);
        started_ = st.st_size;
    }

  private:
    static constexpr off_t kEvery = off_t{8} << 20;
    int fd_;
    off_t started_ = 0;
};

// Hands copies of the caller's frames to a thread of their own that gives them to the encoder in
// order, so the caller goes back to its work (rendering the next frames) while they are encoded.
// The encoder is started on that thread too, so the threads it starts take its priority; while
// the thread runs nobody else calls the encoder.
class FrameHandOver {
  public:
    // file: the descriptor of the file the encoder fills, for WriteBehind.
    FrameHandOver(VideoEncoder& encoder, std::size_t frameBytes, int file)
        : encoder_(encoder),
          frameBytes_(frameBytes),
          capacity_(HandOverFrames(frameBytes)),
          writeBehind_(file) {}
    // Stops after the frame being encoded; the frames still waiting are dropped.
    ~FrameHandOver() {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    FrameHandOver(const FrameHandOver&) = delete;
    FrameHandOver& operator=(const FrameHandOver&) = delete;

    // Starts the thread, which runs start and then takes frames unless start failed; start's
    // outcome.
    EncoderResult Begin(const std::function<EncoderResult()>& start) {
        EncoderResult started;
        bool done = false;
        try {
            thread_ = std::thread([&, this] {
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kEncoderNice);
                EncoderResult result = start();
                const bool ok = result.ok();
                {
                    const std::lock_guard lock(mutex_);
                    started = std::move(result);
                    done = true;
                }
                changed_.notify_all();
                if (ok) {
                    Run();
                }
            });
        } catch (const std::system_error&) {
            return {WriteCode::EncoderError, "cannot start the encoding thread"};
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done; });
        return started;
    }

    // Waits for room, copies pixels and queues them; the encoder's first failure, if any, instead.
    EncoderResult Add(const std::uint8_t* pixels) {
        Frame frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return !failure_.ok() || !free_.empty() || made_ < capacity_; });
            if (!failure_.ok()) {
                return failure_;
            }
            if (!free_.empty()) {
                frame = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (frame == nullptr) {
            frame.reset(new (std::nothrow) std::uint8_t[frameBytes_]);
            if (frame == nullptr) {
                return {WriteCode::EncoderError, "out of memory for a frame"};
            }
            ++made_;  // the caller's alone
        }
        std::memcpy(frame.get(), pixels, frameBytes_);
        {
            const std::lock_guard lock(mutex_);
            queued_.push_back(std::move(frame));
        }
        changed_.notify_all();
        return {};
    }

    // Waits until every frame handed over is encoded and the thread has ended; the first failure.
    EncoderResult End() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
        return failure_;
    }

  private:
    using Frame = std::unique_ptr<std::uint8_t[]>;

    void Run() {
        for (;;) {
            Frame frame;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return cancelled_ || ending_ || !queued_.empty(); });
                if (cancelled_ || queued_.empty()) {
                    return;
                }
                frame = std::move(queued_.front());
                queued_.pop_front();
            }
            EncoderResult encoded = encoder_.AddFrame(frame.get());
            const bool failed = !encoded.ok();
            if (!failed) {
                writeBehind_.Grown();
            }
            {
                const std::lock_guard lock(mutex_);
                free_.push_back(std::move(frame));
                if (failed) {
                    failure_ = std::move(encoded);
                    queued_.clear();
                }
            }
            changed_.notify_all();
            if (failed) {
                return;
            }
        }
    }

    VideoEncoder& encoder_;
    const std::size_t frameBytes_;
    const int capacity_;
    WriteBehind writeBehind_;  // the thread's
    int made_ = 0;             // buffers allocated, at most capacity_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> queued_;  // in playing order
    std::vector<Frame> free_;
    EncoderResult failure_;  // written by the thread, under the lock
    bool ending_ = false;
    bool cancelled_ = false;
    std::thread thread_;
};

}  // namespace

// On false codec is left unset, so callers must not read it. uncompressed matters for .avi only.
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

std::string VideoRateProblem(VideoCodec codec, const FrameRate& r) {
    // Cross-multiplied in 64 bits, which avoids both rounding and overflow: 30000/1001 is compared
    // as 30000 against 1001 * kMaxFramesPerSecond.
    if (r.rate <= 0 || r.scale <= 0 ||
        static_cast<std::int64_t>(r.rate) >
            static_cast<std::int64_t>(r.scale) * kMaxFramesPerSecond) {
        return "the frame rate must be above 0 and at most " + std::to_string(kMaxFramesPerSecond) +
               " frames per second";
    }
    if (codec == VideoCodec::kH264 && !Mp4HoldsRate(r)) {
        const std::string longest = std::to_string(kMp4LongestFrame);
        return "an .mp4 video cannot hold a rate this low: rates from 1/" + longest +
               " frames per second (one frame every " + longest + " seconds) to " +
               std::to_string(kMaxFramesPerSecond) + " work";
    }
    return {};
}

WriteStatus CheckVideoFormat(const std::string& path, const VideoFormat& format) {
    const CodecLimits& limits = LimitsOf(format.codec);
    if (LowerExtension(path) != limits.extension) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   std::string("the file name must end in ") + limits.extension);
    }
    if (const std::string problem = VideoRateProblem(format.codec, format.rate); !problem.empty()) {
        return WriteStatus::Failed(WriteCode::Refused, path, problem);
    }
    // Has to precede the size limit below, where FfmpegTakesSize casts to unsigned and a negative
    // side would turn into a huge one.
    if (format.width < 1 || format.height < 1) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   "a video needs frames of at least 1 x 1 pixels");
    }
    if (format.width > limits.maxSide || format.height > limits.maxSide ||
        !FfmpegTakesSize(format.width, format.height)) {
        return WriteStatus::Failed(WriteCode::Refused, path,
                                   "the frame size " + std::to_string(format.width) + "x" +
                                       std::to_string(format.height) +
                                       " is too large for this kind of video");
    }
    // An odd size such as 1279 x 720 is refused, not rounded, so the caller decides how to change
    // it.
    if (limits.evenSizes && (format.width % 2 != 0 || format.height % 2 != 0)) {
        return WriteStatus::Failed(
            WriteCode::Refused, path,
            std::string(limits.extension) + " videos need an even width and height");
    }
    return {};
}

struct VideoWriter::State {
    std::unique_ptr<FileReplacement> file;
    // Made by the video library at Create. After file, so it goes first: it closes the file
    // before the temporary is removed.
    std::unique_ptr<VideoEncoder> encoder;
    // After encoder, so that its thread has stopped before the encoder goes.
    std::unique_ptr<FrameHandOver> handOver;
    std::string path;  // as given, for messages
    std::int64_t frames = 0;
    WriteStatus status;
    bool created = false;
    bool started = false;
    bool finished = false;

    // What every call does first: refuse to go on after a failure or out of order
    // (outOfOrder names the fault). Empty when the call may go on.
    std::optional<WriteStatus> Enter(const char* outOfOrder) {
        // An earlier failure outranks the order check, so later calls repeat the original reason.
        if (!status.ok()) {
            return status;
        }
        // A call out of order is a failure like any other: a second Start while frames are being
        // added gives up the video.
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
    WriteStatus Keep(const EncoderResult& r) { return r.ok() ? status : Fail(r.code, r.reason); }
    void Discard() {
        handOver.reset();
        if (encoder != nullptr) {
            encoder->Close();
        }
        file.reset();
    }
};

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
VideoWriter::~VideoWriter() = default;

WriteStatus VideoWriter::Create(const std::string& path) {
    State& s = *state_;
    if (auto refused = s.Enter(s.created ? "the video is already open" : nullptr)) {
        return *refused;
    }
    // Stored before the extension check, because Fail builds its message from it.
    s.path = path;
    VideoCodec codec;
    // Only the extension is tested; the codec found is dropped, and Start takes the real one from
    // its format.
    if (!VideoCodecForPath(path, false, codec)) {
        return s.Fail(WriteCode::Refused, "the file name must end in .avi, .mp4 or .mkv");
    }
    // The library first: without it nothing is made on disk.
    const VideoModule module = TheVideoModule();
    if (!s.Keep(module.StatusFor(path)).ok()) {
        return s.status;
    }
    s.encoder.reset(module.create());
    if (s.encoder == nullptr) {
        return s.Fail(WriteCode::EncoderError, "out of memory");
    }
    s.file = std::make_unique<FileReplacement>(path);
    if (!s.Keep(s.file->status()).ok()) {
        return s.status;
    }
    s.created = true;
    return {};
}

WriteStatus VideoWriter::Start(const VideoFormat& format, const std::string& metadata) {
    State& s = *state_;
    if (auto refused = s.Enter(s.started    ? "the video has already started"
                               : !s.created ? "the video is not open"
                                            : nullptr)) {
        return *refused;
    }
    if (!s.Keep(CheckVideoFormat(s.path, format)).ok()) {
        return s.status;
    }
    s.handOver = std::make_unique<FrameHandOver>(
        *s.encoder, static_cast<std::size_t>(format.width) * format.height * 3,
        s.file->descriptor());
    const std::string temporary = s.file->temporaryPath();
    if (!s.Keep(s.handOver->Begin([&] {
              return s.encoder->Start(temporary, format, metadata);
          })).ok()) {
        return s.status;
    }
    s.started = true;
    return {};
}

WriteStatus VideoWriter::Open(const std::string& path, const VideoFormat& format,
                              const std::string& metadata) {
    // A refused format creates nothing, not even the temporary.
    const WriteStatus checked = CheckVideoFormat(path, format);
    if (!checked.ok()) {
        // Kept in the state, so status() reports the refusal and a later AddFrame returns it.
        return state_->Keep(checked);
    }
    const WriteStatus created = Create(path);
    return created.ok() ? Start(format, metadata) : created;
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
    if (!s.Keep(s.handOver->Add(pixels)).ok()) {
        return s.status;
    }
    ++s.frames;
    return {};
}

WriteStatus VideoWriter::Finish() {
    State& s = *state_;
    if (auto refused = s.Enter(s.finished   ? "the video is already finished"
                               : !s.started ? "the video has not started"
                                            : nullptr)) {
        return *refused;
    }
    if (!s.Keep(s.handOver->End()).ok() || !s.Keep(s.encoder->Finish()).ok() ||
        !s.Keep(s.file->Commit()).ok()) {
        return s.status;
    }
    s.finished = true;
    return {};
}

// Stays true after Finish and after a later failure.
bool VideoWriter::started() const {
    return state_->started;
}

std::int64_t VideoWriter::frameCount() const {
    return state_->frames;
}

// Refers to the writer's own state: later calls can change it, and it must not be used after the
// writer is gone.
const WriteStatus& VideoWriter::status() const {
    return state_->status;
}
