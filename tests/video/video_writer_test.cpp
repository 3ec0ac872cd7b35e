#include "video/video_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/fractal.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "tests/core/output/scratch_dir.h"
#include "tests/video/video_reader.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace fs = std::filesystem;

namespace {

using Picture = std::vector<std::uint8_t>;

// Mandelbrot pictures off the real axis (the set is symmetric about it, which would hide a
// picture upside down), zooming in from frame to frame.
std::vector<Picture> RenderFrames(int width, int height, int count) {
    std::vector<Picture> frames;
    for (int i = 0; i < count; ++i) {
        auto renderer = MakeRenderer(FractalKind::Mandelbrot, width, height, 0);
        renderer->SetView(-0.74, 0.18, 200, 3.0 + i, 2);
        renderer->Render(0, 1);
        const std::uint8_t* p = renderer->ownPixels.data();
        frames.emplace_back(p, p + renderer->ownPixels.byteCount());
    }
    return frames;
}

// Grey, with a red block at the bottom left and a blue one at the top right.
Picture Marked(int width, int height) {
    Picture p(static_cast<std::size_t>(width) * height * 3, 128);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p[(static_cast<std::size_t>(y) * width + x) * 3];
            // Row 0 is the bottom one. Halves round down: at 37 x 21 the red block covers columns
            // 0 to 17 and rows 0 to 9, the blue one columns 18 to 36 and rows 10 to 20. At a width
            // or height of 1 the lower half is empty, so there is no red, and a 1 x 1 picture is
            // all blue.
            if (x < width / 2 && y < height / 2) {
                px[0] = 0, px[1] = 0, px[2] = 255;
            } else if (x >= width / 2 && y >= height / 2) {
                px[0] = 255, px[1] = 0, px[2] = 0;
            }
        }
    }
    return p;
}

// Returns the first failure: once a status is not ok, the remaining frames are skipped and Finish
// is not called, so the unfinished video goes with the writer.
WriteStatus WriteVideo(const fs::path& file, const VideoFormat& format,
                       const std::vector<Picture>& frames) {
    VideoWriter writer;
    WriteStatus s = writer.Open(file.string(), format);
    for (const Picture& f : frames) {
        if (s.ok()) {
            s = writer.AddFrame(f.data());
        }
    }
    return s.ok() ? writer.Finish() : s;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One row of the codec tests: what to ask of the writer and, from id on, what FFmpeg must report
// for the result.
struct CodecCase {
    const char* label;
    const char* name;
    VideoCodec codec;
    int width, height;
    FrameRate rate;
    AVCodecID id;
    AVPixelFormat decoded;
    double minPsnr;  // infinite: the frames come back byte for byte
    bool everyFrameKey;
};

// At 37 pixels a row takes 111 bytes, so padding to 112 that slipped into the picture would shift
// the later rows. The H.264 row has even sides, since odd ones are refused, and its upper-case
// extension must be accepted too. 30000/1001 tries a rate that is no whole number.
const CodecCase kCodecs[] = {
    // Widths whose rows are no multiple of four bytes, and sides that are odd.
    {"MotionJpegAvi",
     "clip.avi",
     VideoCodec::kMotionJpeg,
     37,
     21,
     {24, 1},
     AV_CODEC_ID_MJPEG,
     AV_PIX_FMT_YUVJ444P,
     40,
     true},
    {"UncompressedAvi",
     "clip.avi",
     VideoCodec::kUncompressed,
     37,
     21,
     {30000, 1001},
     AV_CODEC_ID_RAWVIDEO,
     AV_PIX_FMT_BGR24,
     INFINITY,
     true},
    {"Ffv1Mkv",
     "clip.mkv",
     VideoCodec::kFfv1,
     37,
     21,
     {30000, 1001},
     AV_CODEC_ID_FFV1,
     AV_PIX_FMT_BGR0,
     INFINITY,
     true},
    // Halved chroma costs one-pixel colour detail; swapped colours give 15 dB, a flip 7.
    {"H264Mp4",
     "clip.MP4",
     VideoCodec::kH264,
     48,
     32,
     {25, 1},
     AV_CODEC_ID_H264,
     AV_PIX_FMT_YUV420P,
     24,
     false},
};

// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* out) {
    *out << c.label;
}

class VideoWriterCodecs : public testing::TestWithParam<CodecCase> {
  protected:
    ScratchDir dir;
};

TEST_P(VideoWriterCodecs, FFmpegReadsBackCodecSizeRateKeyFramesAndPictures) {
    const CodecCase& c = GetParam();
    const auto frames = RenderFrames(c.width, c.height, 5);
    const fs::path file = dir / c.name;
    const WriteStatus s = WriteVideo(file, {c.width, c.height, c.rate, c.codec}, frames);
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name});  // no temporary left

    const ReadVideo v = ReadVideoFile(file.string());
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.codec, c.id);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.pixelFormat, c.decoded);
    EXPECT_EQ(av_cmp_q(v.frameRate, {c.rate.rate, c.rate.scale}), 0)
        << v.frameRate.num << "/" << v.frameRate.den;
    if (c.id == AV_CODEC_ID_MJPEG || c.id == AV_CODEC_ID_RAWVIDEO) {
        // An AVI stream's scale and rate are its time base.
        EXPECT_EQ(av_cmp_q(v.timeBase, {c.rate.scale, c.rate.rate}), 0);
    }
    if (c.id == AV_CODEC_ID_H264) {
        EXPECT_EQ(v.profile, FF_PROFILE_H264_HIGH);
    }
    if (c.id == AV_CODEC_ID_MJPEG) {
        EXPECT_EQ(v.colorRange, AVCOL_RANGE_JPEG);
    }
    ASSERT_EQ(v.keyFrames.size(), frames.size());
    EXPECT_TRUE(v.keyFrames[0]);
    // Where everyFrameKey is false only the first frame is checked, as H.264 may code later frames
    // from earlier ones.
    for (std::size_t i = 1; i < v.keyFrames.size() && c.everyFrameKey; ++i) {
        EXPECT_TRUE(v.keyFrames[i]) << "frame " << i;
    }
    ASSERT_EQ(v.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (std::isinf(c.minPsnr)) {
            EXPECT_EQ(v.frames[i], frames[i]) << "frame " << i;
        } else {
            EXPECT_GE(Psnr(frames[i], v.frames[i]), c.minPsnr) << "frame " << i;
        }
    }
}

TEST_P(VideoWriterCodecs, ColoursAndOrientationSurviveEveryCodec) {
    const CodecCase& c = GetParam();
    const Picture marked = Marked(c.width, c.height);
    const fs::path file = dir / c.name;
    ASSERT_TRUE(WriteVideo(file, {c.width, c.height, c.rate, c.codec}, {marked}).ok());
    const ReadVideo v = ReadVideoFile(file.string());
    ASSERT_EQ(v.frames.size(), 1u);
    auto at = [&](int x, int y) {
        // Dividing by 32 sorts 0 to 255 into eight steps: 255 gives 7, 0 gives 0, and grey 128
        // gives 4, as does anything up to 159.
        const std::uint8_t* p = &v.frames[0][(static_cast<std::size_t>(y) * c.width + x) * 3];
        return std::vector<int>{p[0] / 32, p[1] / 32, p[2] / 32};  // coarse: lossy codecs
    };
    EXPECT_EQ(at(2, 2), (std::vector<int>{0, 0, 7}));                       // red, bottom left
    EXPECT_EQ(at(c.width - 3, c.height - 3), (std::vector<int>{7, 0, 0}));  // blue, top right
    // The bottom right must be grey: a picture upside down would show blue here, and one mirrored
    // left to right would show red.
    EXPECT_EQ(at(c.width - 3, 2), (std::vector<int>{4, 4, 4}));
}

// The label ends the test's name, so it must be unique and hold only letters, digits and
// underscores; the two AVI rows share a file name and could not be told apart by that.
INSTANTIATE_TEST_SUITE_P(Containers, VideoWriterCodecs, testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.label); });

// FFV1 cuts frames into slices; the lowest and narrowest frames, and those whose slices would
// be one pixel high or wide, still come back byte for byte, every one a key frame.
TEST(VideoWriterLossless, TheThinnestFramesSurviveFfv1) {
    ScratchDir dir;
    const int sizes[][2] = {{1, 1}, {37, 1}, {1, 40}, {12, 2}, {3, 3}, {8, 4}, {2, 500}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const fs::path file = dir / "thin.mkv";
        const std::vector<Picture> frames = {Marked(width, height), Picture(width * height * 3, 9)};
        const WriteStatus s = WriteVideo(file, {width, height, {24, 1}, VideoCodec::kFfv1}, frames);
        ASSERT_TRUE(s.ok()) << s.message;
        const ReadVideo v = ReadVideoFile(file.string());
        ASSERT_EQ(v.error, "");
        EXPECT_TRUE(v.frames == frames);  // thousands of bytes: no listing
        EXPECT_EQ(v.keyFrames, std::vector<bool>(frames.size(), true));
    }
}

// The writer encodes on a thread of its own while the caller goes on: each frame must be taken
// in full before AddFrame returns, whatever the caller then does with its buffer, and the
// frames, more than the writer and the encoders' threads hold at once, come out in order,
// every one.
TEST(VideoWriterHandOver, TheCallersBufferIsFreeOnceAddFrameReturns) {
    ScratchDir dir;
    const auto frames = RenderFrames(96, 64, 37);
    for (const auto& [name, codec] : {std::pair{"reused.mkv", VideoCodec::kFfv1},
                                      std::pair{"reused.avi", VideoCodec::kUncompressed}}) {
        SCOPED_TRACE(name);
        const fs::path file = dir / name;
        VideoWriter writer;
        ASSERT_TRUE(writer.Open(file.string(), {96, 64, {24, 1}, codec}).ok());
        Picture buffer(frames[0].size());
        for (const Picture& f : frames) {
            std::copy(f.begin(), f.end(), buffer.begin());
            ASSERT_TRUE(writer.AddFrame(buffer.data()).ok());
            std::fill(buffer.begin(), buffer.end(), 0xab);
        }
        ASSERT_TRUE(writer.Finish().ok());
        const ReadVideo v = ReadVideoFile(file.string());
        ASSERT_EQ(v.error, "");
        EXPECT_TRUE(v.frames == frames);  // thousands of bytes: no listing
    }
}

// FFV1 frames are encoded side by side by a few encoders and written back in order: a video of
// fewer frames than encoders, of as many, or of one more, comes back whole and in order.
TEST(VideoWriterHandOver, FfmpegLanesGiveBackEveryFrameInOrder) {
    ScratchDir dir;
    const auto frames = RenderFrames(64, 48, 6);
    for (const std::size_t count : {1u, 3u, 4u, 5u}) {
        SCOPED_TRACE(std::to_string(count) + " frames");
        const std::vector<Picture> some(frames.begin(), frames.begin() + count);
        const fs::path file = dir / "lanes.mkv";
        const WriteStatus s = WriteVideo(file, {64, 48, {24, 1}, VideoCodec::kFfv1}, some);
        ASSERT_TRUE(s.ok()) << s.message;
        const ReadVideo v = ReadVideoFile(file.string());
        ASSERT_EQ(v.error, "");
        EXPECT_TRUE(v.frames == some);  // thousands of bytes: no listing
    }
}

// The nice value of every thread of this process, by id.
std::map<int, int> ThreadNiceValues() {
    std::map<int, int> nice;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // from the state, field 3
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {
        }
        nice[std::stoi(task.path().filename().string())] = std::stoi(field);
    }
    return nice;
}

// The encoding thread and the encoder's own threads (FFV1's slice threads; none under
// ThreadSanitizer) run at the render workers' priority, below the caller's.
TEST(VideoWriterHandOver, TheEncodersThreadsRunAtTheWorkersPriority) {
    ScratchDir dir;
    // A runtime may start a thread of its own with the process's first one (ThreadSanitizer
    // does): that one is not the writer's.
    std::thread([] {}).join();
    const std::map<int, int> before = ThreadNiceValues();
    VideoWriter writer;
    ASSERT_TRUE(
        writer.Open((dir / "nice.mkv").string(), {640, 512, {24, 1}, VideoCodec::kFfv1}).ok());
    int started = 0;
    for (const auto& [thread, nice] : ThreadNiceValues()) {
        if (!before.contains(thread)) {
            ++started;
            EXPECT_EQ(nice, 19) << "thread " << thread;
        }
    }
    EXPECT_GE(started, 1);
    EXPECT_EQ(ThreadNiceValues().at(static_cast<int>(gettid())),
              before.at(static_cast<int>(gettid())));
}

class VideoWriterFailures : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(VideoWriterFailures, RefusedFormatsWriteNothingAndLeaveTheOldFile) {
    struct Case {
        const char* name;
        VideoFormat format;
        WriteCode code;
    };
    // Rates of zero, above 1000 (2001/2 is 1000.5) or with a zero scale; odd sides for H.264; a
    // width of zero; a codec that does not go with the extension; an unknown extension; and a name
    // that is only "avi", without a dot.
    const Case cases[] = {
        {"a.avi", {8, 8, {0, 1}, VideoCodec::kMotionJpeg}, WriteCode::Refused},
        {"a.avi", {8, 8, {1001, 1}, VideoCodec::kMotionJpeg}, WriteCode::Refused},
        {"a.avi", {8, 8, {2001, 2}, VideoCodec::kUncompressed}, WriteCode::Refused},
        {"a.avi", {8, 8, {24, 0}, VideoCodec::kMotionJpeg}, WriteCode::Refused},
        {"a.mp4", {31, 8, {24, 1}, VideoCodec::kH264}, WriteCode::Refused},
        {"a.mp4", {8, 9, {24, 1}, VideoCodec::kH264}, WriteCode::Refused},
        {"a.mkv", {0, 8, {24, 1}, VideoCodec::kFfv1}, WriteCode::Refused},
        {"a.mkv", {8, 8, {24, 1}, VideoCodec::kH264}, WriteCode::Refused},
        {"a.mov", {8, 8, {24, 1}, VideoCodec::kH264}, WriteCode::Refused},
        {"avi", {8, 8, {24, 1}, VideoCodec::kMotionJpeg}, WriteCode::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.format.width) + "x" +
                     std::to_string(c.format.height) + " at " + std::to_string(c.format.rate.rate) +
                     "/" + std::to_string(c.format.rate.scale));
        const fs::path file = dir / c.name;
        WriteText(file, "saved before");
        EXPECT_EQ(CheckVideoFormat(file.string(), c.format).code, c.code);
        VideoWriter writer;
        const WriteStatus s = writer.Open(file.string(), c.format);
        EXPECT_EQ(s.code, c.code);
        EXPECT_NE(s.message.find(file.string()), std::string::npos) << s.message;
        const Picture frame(8 * 9 * 3);
        EXPECT_EQ(writer.AddFrame(frame.data()).code, c.code);  // the first failure stays
        EXPECT_EQ(writer.Finish().code, c.code);
        EXPECT_EQ(ReadFile(file), "saved before");
        // With the old file out of the way, an empty directory proves that no temporary was left
        // beside it.
        fs::remove(file);
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// The writer checks frame sizes without loading FFmpeg: it must refuse exactly what FFmpeg's
// own check refuses. Each width with the tallest frame FFmpeg takes, in a container with no
// limit of its own below them.
TEST(VideoFormatCheck, RefusesTheFrameSizesFFmpegRefuses) {
    const int tallest[][2] = {
        {1000, 237846}, {16384, 16128}, {65536, 3960}, {262017, 895}, {1 << 20, 127}};
    for (const auto& [width, height] : tallest) {
        // The listed height must pass and one more must fail, so both sides of the limit are
        // tried; only sizes are checked, and no frame is allocated.
        for (const int h : {height, height + 1}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(h));
            const bool ffmpegTakes = av_image_check_size(width, h, 0, nullptr) >= 0;
            // Checks the table against the linked FFmpeg, so a limit that moved there shows up
            // here and not only as a disagreement with the writer.
            EXPECT_EQ(ffmpegTakes, h == height);  // the table is right
            const WriteStatus s = CheckVideoFormat("a.mkv", {width, h, {24, 1}, VideoCodec::kFfv1});
            EXPECT_EQ(s.ok(), ffmpegTakes) << s.message;
        }
    }
}

// Create is called alone, without a format: a missing parent directory and a directory that
// already has the file's name must both fail at this step.
TEST_F(VideoWriterFailures, APlaceWhereNoFileCanBeMadeIsReportedAtCreate) {
    fs::create_directory(dir / "folder.avi");
    for (const fs::path& file : {dir / "missing" / "a.avi", dir / "folder.avi"}) {
        VideoWriter writer;
        const WriteStatus s = writer.Create(file.string());
        EXPECT_EQ(s.code, WriteCode::CannotCreate) << file;
        EXPECT_NE(s.message.find(file.string()), std::string::npos) << s.message;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder.avi"});
    EXPECT_TRUE(fs::is_empty(dir / "folder.avi"));
}

// The failure comes from the encoding thread, after frames that are still being encoded.
TEST_F(VideoWriterFailures, AWriteFailingPartWayLeavesTheOldFileAndNoTemporary) {
    Picture noise(64 * 64 * 3);  // FFV1 cannot shrink it much
    std::uint32_t state = 1;
    for (std::uint8_t& b : noise) {
        state = state * 1664525 + 1013904223;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    for (const auto& [name, codec] : {std::pair{"kept.avi", VideoCodec::kUncompressed},
                                      std::pair{"kept.mkv", VideoCodec::kFfv1}}) {
        SCOPED_TRACE(name);
        const fs::path file = dir / name;
        WriteText(file, "the video saved before");
        WriteStatus s;
        {
            const FileSizeLimit limit(200000);
            VideoWriter writer;
            s = writer.Open(file.string(), {64, 64, {24, 1}, codec});
            for (int i = 0; i < 40 && s.ok(); ++i) {  // 40 frames need 480 KiB
                s = writer.AddFrame(noise.data());
            }
            if (s.ok()) {
                s = writer.Finish();
            }
            EXPECT_EQ(writer.status().code, s.code);
        }

        EXPECT_EQ(s.code, WriteCode::CannotWrite) << s.message;
        EXPECT_EQ(ReadFile(file), "the video saved before");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
        fs::remove(file);
    }
}

// Frames still waiting for the encoder when the writer goes are dropped, not written.
TEST_F(VideoWriterFailures, AWriterDestroyedBeforeFinishCancelsWithoutATrace) {
    const fs::path file = dir / "kept.mkv";
    WriteText(file, "the video saved before");
    const auto frames = RenderFrames(256, 256, 2);
    {
        VideoWriter writer;
        ASSERT_TRUE(writer.Open(file.string(), {256, 256, {24, 1}, VideoCodec::kFfv1}).ok());
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(writer.AddFrame(frames[i % 2].data()).ok());
        }
        EXPECT_EQ(writer.frameCount(), 12);
    }
    EXPECT_EQ(ReadFile(file), "the video saved before");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.mkv"});
}

TEST_F(VideoWriterFailures, CallsOutOfOrderAreRefused) {
    const Picture frame(8 * 8 * 3);
    VideoWriter early;
    EXPECT_EQ(early.AddFrame(frame.data()).code, WriteCode::Refused);
    VideoWriter twice;
    const fs::path file = dir / "a.avi";
    ASSERT_TRUE(twice.Open(file.string(), {8, 8, {24, 1}, VideoCodec::kMotionJpeg}).ok());
    // Open has already started the video, so a second Start is refused even with the same format.
    EXPECT_EQ(twice.Start({8, 8, {24, 1}, VideoCodec::kMotionJpeg}).code, WriteCode::Refused);
}

}  // namespace
