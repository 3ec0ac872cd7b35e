/*
 * Saves a small computed animation as video, reads the file back and compares its frames with the
 * animation's own pixels. The fixture computes the four frames before each test, Save runs the
 * export with its output captured, and ReadVideoFile decodes the result. The refusal and cancel
 * tests first put a text file at the target and check that it survives, and that the directory
 * holds nothing else.
 */
#include "video/save_to_avi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/anim/anim_object.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/core/anim/compute_watcher.h"
#include "tests/core/output/scratch_dir.h"
#include "tests/video/video_reader.h"

using namespace winsys;
namespace fs = std::filesystem;

namespace {

// Stands in for the computing dialog: counts the frames' completion notices.

std::vector<std::uint8_t> Own(const CFractal& frame) {
    // The braces pick the vector's iterator-range constructor, as pointers do not convert to
    // bytes; the result is a copy.
    return {frame.ownPixels.data(), frame.ownPixels.data() + frame.ownPixels.byteCount()};
}

// Save's messages go to the standard output; they are not the subject here.
SaveResult Save(const CAnimObject& anim, const fs::path& file, int fps,
                const SaveProgress& progress = {}) {
    // Googletest allows one capture of the standard output at a time, so it is ended here before
    // the next Save begins.
    testing::internal::CaptureStdout();
    SaveResult r = SaveToAvi(anim, file.string(), fps, progress);
    testing::internal::GetCapturedStdout();
    return r;
}

class SaveToAviTest : public testing::Test {
  protected:
    void SetUp() override {
        SetUiThread();
        source->SetView(-0.74, 0.18, 120, 3, 2);  // off the real axis: a flip would show
        ComputeAll(anim, watcher);
    }

    // Order matters: anim is built from pool and *source, so it comes after them and is destroyed
    // before them. All members exist before SetUp runs, which sets the view before the frames are
    // computed.
    ScratchDir dir;
    RenderThreadPool pool{6};
    ComputeWatcher watcher;
    std::unique_ptr<CFractal> source = MakeRenderer(FractalKind::Mandelbrot, 0, 0, nullptr);
    CExpAnimObject anim{pool, *source, 4, 12, 2, 3, nullptr, 0};
};

TEST_F(SaveToAviTest, EveryFrameInOrderAtTheGivenRateFromTheFramesOwnPixels) {
    // The player points a frame's pixels at its surface; the export reads the frame's own.
    std::vector<std::uint8_t> surface(anim.frames[1]->ownPixels.byteCount(), 0x55);
    // An export reading this pointer would give frame 1 as uniform 0x55 bytes and fail the
    // comparisons below.
    anim.frames[1]->pixels = surface.data();
    struct Case {
        const char* name;
        int fps;
        AVCodecID codec;
    };
    // The file's extension chooses the codec. The rates differ so that a fixed one would be
    // noticed.
    for (const Case& c :
         {Case{"anim.mkv", 24, AV_CODEC_ID_FFV1}, Case{"anim.avi", 25, AV_CODEC_ID_MJPEG},
          Case{"anim.mp4", 30, AV_CODEC_ID_H264}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        const SaveResult r = Save(anim, file, c.fps);
        ASSERT_EQ(r.outcome, SaveOutcome::kSaved) << r.status.message;
        const ReadVideo v = ReadVideoFile(file.string());
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.width, 320);
        EXPECT_EQ(v.height, 256);
        // Rates are fractions, and av_cmp_q compares their values: 48/2 equals 24/1.
        EXPECT_EQ(av_cmp_q(v.frameRate, av_make_q(c.fps, 1)), 0);
        ASSERT_EQ(v.frames.size(), 4u);  // the last frame too
        for (std::size_t i = 0; i < 4; ++i) {
            const auto own = Own(*anim.frames[i]);
            // FFV1 is lossless, so the bytes must match exactly. The other two lose detail and get
            // a lower bound on the signal-to-noise ratio instead.
            if (c.codec == AV_CODEC_ID_FFV1) {
                EXPECT_EQ(v.frames[i], own) << "frame " << i;
            } else if (c.codec == AV_CODEC_ID_MJPEG) {
                EXPECT_GE(Psnr(own, v.frames[i]), 40) << "frame " << i;
            } else {
                EXPECT_GE(Psnr(own, v.frames[i]), 28) << "frame " << i;
            }
        }
    }
    // Exact names, so a leftover temporary file would fail here.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"anim.avi", "anim.mkv", "anim.mp4"}));
}

TEST_F(SaveToAviTest, RefusedRatesAndPlacesWriteNothingAndKeepTheOldFile) {
    const fs::path file = dir / "kept.avi";
    std::ofstream(file) << "saved before";
    // Zero, negative and too high.
    for (int fps : {0, -24, 1001}) {
        const SaveResult r = Save(anim, file, fps);
        EXPECT_EQ(r.outcome, SaveOutcome::kBadFrameRate) << fps;
        EXPECT_FALSE(r.status.ok());
    }
    const SaveResult missing = Save(anim, dir / "missing" / "a.avi", 24);
    EXPECT_EQ(missing.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(missing.status.code, WriteCode::CannotCreate);
    EXPECT_NE(missing.status.message.find("missing"), std::string::npos);
    const SaveResult odd = Save(anim, dir / "kept.mov", 24);
    EXPECT_EQ(odd.outcome, SaveOutcome::kFailed);
    // This stays the last refusal, since any later Save would fail for this reason and hide its
    // own.
    anim.framesDone = 0;  // as after "Start recording": the frames are no longer sure
    EXPECT_EQ(Save(anim, file, 24).outcome, SaveOutcome::kFailed);
    EXPECT_EQ(ReadFile(file), "saved before");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.avi"});
}

TEST_F(SaveToAviTest, ProgressCountsEveryFrameAndACancelLeavesNothing) {
    const fs::path file = dir / "kept.mkv";
    std::ofstream(file) << "saved before";
    std::vector<std::pair<int, int>> reports;
    // The callback's result decides whether to go on: 1 < 2 continues, 2 < 2 is false and cancels,
    // so frames 3 and 4 are not reported.
    const SaveResult cancelled = Save(anim, file, 24, [&](int written, int total) {
        reports.emplace_back(written, total);
        return written < 2;
    });
    EXPECT_EQ(cancelled.outcome, SaveOutcome::kCancelled);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
    // Two frames had been reported as written by then, yet the old content is untouched.
    EXPECT_EQ(ReadFile(file), "saved before");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.mkv"});

    // Both callbacks append to the same list. The second save shows that a cancel does not spoil
    // the animation for another try.
    reports.clear();
    const SaveResult saved = Save(anim, file, 24, [&](int written, int total) {
        reports.emplace_back(written, total);
        return true;
    });
    EXPECT_EQ(saved.outcome, SaveOutcome::kSaved);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // The old text would not decode, so four frames prove the file was replaced.
    EXPECT_EQ(ReadVideoFile(file.string()).frames.size(), 4u);
}

}  // namespace
