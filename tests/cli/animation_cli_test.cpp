/*
 * Checks the command line's animations at three levels: the settings parser, the frame renderer
 * called in process, and the built program run through a shell. The in-process tests parse
 * arguments into settings, render them into a sink in memory and compare the pixels with pictures
 * rendered alone or with the animation objects' frames. The program tests run the executable in a
 * scratch folder, then compare exit codes, messages, picture files, decoded videos and scene tags.
 * Pictures are compared for exact equality, so both sides of a comparison must get the same
 * picture options and parameters that agree to the last bit.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/animation_job.h"
#include "cli/animation_settings.h"
#include "cli/render_job.h"
#include "core/anim/anim_object.h"
#include "core/anim/frame_rules.h"
#include "core/deep/deep_place.h"
#include "core/engine/fractal_kind.h"
#include "core/output/picture_file.h"
#include "tests/core/output/scratch_dir.h"
#include "tests/video/video_reader.h"
#include "video/video_module.h"

namespace fs = std::filesystem;

namespace {

using namespace cli;
using Args = std::vector<std::string>;
using Picture = std::vector<std::uint8_t>;

// A failed parse is reported with the parser's own text but doesn't end the test: the caller then
// goes on with default settings, so later failures in the same test may only follow from this one.
AnimationSettings Settings(const Args& args) {
    const AnimationParseOutcome parsed = ParseAnimationArguments(args);
    EXPECT_TRUE(parsed.settings) << parsed.text;
    return parsed.settings.value_or(AnimationSettings{});
}

// Keeps every frame it is given.
class MemorySink : public FrameSink {
  public:
    // Add gets a bare pointer with no length, so the size of one frame in bytes has to be known
    // beforehand.
    explicit MemorySink(std::size_t bytes) : bytes_(bytes) {}
    WriteStatus Add(const std::uint8_t* pixels) override {
        // Copies the bytes: a slot can be reused for a later frame once this one has been handed
        // over, so keeping the pointer would not keep the picture.
        frames.emplace_back(pixels, pixels + bytes_);
        return {};
    }
    WriteStatus Finish() override {
        finished = true;
        return {};
    }
    std::vector<Picture> frames;
    bool finished = false;

  private:
    std::size_t bytes_;
};

// Renders into memory and returns the frames in the order the sink got them. The sink's frame size
// is width * height * 3 with no row padding, 9216 bytes for 64x48; comparing with PixelsOf needs
// ByteCount to give that same number. The cast comes first so that the product isn't computed in
// int. A failed status or an unfinished sink is reported, and the frames got so far are still
// returned.
std::vector<Picture> Frames(const AnimationSettings& s, int inFlight) {
    MemorySink sink(static_cast<std::size_t>(s.picture.width) * s.picture.height * 3);
    const WriteStatus status = RenderAnimation(s, sink, {}, inFlight);
    EXPECT_TRUE(status.ok()) << status.message;
    EXPECT_TRUE(sink.finished);
    return sink.frames;
}

Picture PixelsOf(const CFractal& r) {
    return {r.pixels, r.pixels + PixelBuffer::ByteCount(r.width, r.height)};
}

// 17 significant digits are enough for any finite double to be read back as the same value, so a
// parameter passed as argument text matches the one computed in the test exactly. Fewer digits
// could change pixels.
std::string Exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A single picture of the command line's picture mode.
Picture SinglePicture(Args args) {
    // Works on its own copy of the arguments, so callers can go on using theirs. The output name
    // only completes the command line; the picture is taken from the renderer's memory. A refused
    // command line makes value() throw, which ends the test as a failure.
    args.insert(args.end(), {"--output", "unused.bmp"});
    const RenderSettings s = ParseRenderArguments(args).settings.value();
    const auto renderer = MakeRendererFor(s);
    RenderPicture(*renderer, 2);
    return PixelsOf(*renderer);
}

// Shared by the animation and by the single pictures it is compared with, so that the two differ
// only in the parameters under test. Its ten elements also fix where the next option lands: a test
// below finds the animation's kind at index size() + 1.
const Args kPicture = {"--size", "64x48",      "--threads", "3",      "--palette",
                       "2",      "--coloring", "smooth",    "--blur", "light"};

// Takes the first list by value, so constants such as kPicture stay unchanged. Additions go to the
// end, in the order given.
Args With(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

// Frame k of every kind equals the single picture of frame k's parameters, whatever the number
// of frames in flight (1 writes each frame before the next renders; 2 reuses slots in turn).
TEST(AnimationFrames, EqualSinglePicturesOfTheirParameters) {
    const Args exponent =
        With(kPicture, {"--animation", "exponent", "--frames", "5", "--exponents", "2,3.5",
                        "--center", "-0.6,0.3", "--zoom", "3", "--output", "a.avi"});
    // Three seeds make two segments; at 3 frames each that gives the 6 frames expected below.
    const Args julia =
        With(kPicture, {"--animation", "julia", "--seed-path", "-0.4,0.6 -0.2,0.8 -0.8,0.156",
                        "--frames-per-segment", "3", "--iterations", "200", "--output", "a.avi"});
    // Three keys make two steps of 3 frames, so 6 frames. The keys differ in their iteration
    // counts as well as in place and zoom, so a frame must follow the path in all of them.
    const Args zoom = With(kPicture, {"--animation", "zoom", "--keys",
                                      "-0.75,0,1,64 -0.74,0.15,20,200,3 -0.743,0.131,200,400",
                                      "--frames-per-step", "3", "--output", "a.avi"});
    for (int inFlight : {1, 2, 0}) {
        SCOPED_TRACE(inFlight);
        const std::vector<Picture> e = Frames(Settings(exponent), inFlight);
        ASSERT_EQ(e.size(), 5u);
        for (int k = 0; k < 5; ++k) {
            // The exponent goes through Exact into a picture command line, so this side takes the
            // whole route of argument parsing. Rounding it to a few digits would compare two
            // different fractals.
            EXPECT_EQ(e[k], SinglePicture(
                                With(kPicture, {"--center", "-0.6,0.3", "--zoom", "3", "--exponent",
                                                Exact(ExponentOfFrame(2, 3.5, 5, k))})))
                << "exponent frame " << k;
        }

        const AnimationSettings js = Settings(julia);
        const std::vector<Picture> j = Frames(js, inFlight);
        ASSERT_EQ(j.size(), 6u);
        const SettingsFrames rule(js);
        for (int k = 0; k < 6; ++k) {
            // This renderer draws nothing. It only lets the frame rule set the seed of frame k,
            // which is then read from the view and passed on as text.
            auto seed = MakeRendererFor(js.picture);
            rule.frameRule().Apply(*seed, k);
            const FractalView frameSeed = seed->View();
            EXPECT_EQ(j[k], SinglePicture(With(
                                kPicture, {"--fractal", "julia", "--iterations", "200", "--seed",
                                           Exact(frameSeed.seedX) + "," + Exact(frameSeed.seedY)})))
                << "julia frame " << k;
        }

        const AnimationSettings zs = Settings(zoom);
        const std::vector<Picture> z = Frames(zs, inFlight);
        ASSERT_EQ(z.size(), 6u);
        // Rebuilds the path from the parsed keys. Zoom frames are compared with a renderer set
        // straight from that path, not with a second command line as in the two cases above.
        ZoomPath path;
        path.Clear();
        for (const PathKey& key : zs.keys) {
            path.AddKey(key);
        }
        for (int k = 0; k < 6; ++k) {
            const auto alone = MakeRendererFor(zs.picture);
            ApplyMoveFrame(*alone, MoveFrameView(path, 3, 3, k));
            alone->Render(0, 1);
            EXPECT_EQ(z[k], PixelsOf(*alone)) << "zoom frame " << k;
        }
    }
}

// The animation has 200 frames so that plenty remain when the sink fails at the third. A renderer
// that went on after the failure would raise the count above 3, or finish the sink, and either one
// is seen below.
TEST(AnimationFrames, AFailingSinkStopsTheRenderAtItsFailure) {
    class FailingSink : public FrameSink {
      public:
        // Only the third call fails; a fourth would succeed and be counted. The count includes the
        // failing call itself.
        WriteStatus Add(const std::uint8_t*) override {
            return ++added == 3 ? WriteStatus::Failed(WriteCode::CannotWrite, "v.avi", "disk full")
                                : WriteStatus{};
        }
        WriteStatus Finish() override {
            finished = true;
            return {};
        }
        int added = 0;
        bool finished = false;
    } sink;
    const WriteStatus status =
        RenderAnimation(Settings(With(kPicture, {"--animation", "exponent", "--frames", "200",
                                                 "--exponents", "2,3", "--output", "v.avi"})),
                        sink);
    EXPECT_EQ(status.code, WriteCode::CannotWrite);
    // Searches for the sink's text instead of comparing the whole message, so words added around
    // it don't matter.
    EXPECT_NE(status.message.find("disk full"), std::string::npos);
    EXPECT_EQ(sink.added, 3);
    EXPECT_FALSE(sink.finished);
}

// The explorer's animations of the same parameters, computed by the animation objects, have the
// same frames; a Julia animation with no picture option is the explorer's default one.
TEST(AnimationFrames, EqualTheExplorersAnimations) {
    winsys::SetUiThread();
    RenderThreadPool pool(4);
    // The frames are read only after WaitIdle, so that no picture is copied while the pool may
    // still be drawing it. The pixels are copied out, which lets the result be compared
    // independently of the animation object's buffers.
    auto compute = [](CAnimObject& a) {
        a.Compute();
        a.WaitIdle();
        std::vector<Picture> frames;
        for (const auto& f : a.frames) {
            frames.push_back(PixelsOf(*f));
        }
        return frames;
    };

    // The explorer's side starts from the default seed path, while the command line spells its
    // seeds out. The comparison holds only as long as the default path is -0.4,0.6 to -0.2,0.8.
    auto seedPath = MakeDefaultSeedPath();
    seedPath->framesPerSegment = 5;
    CJuliaAnimObject julia(pool, *seedPath, 24, 128, 0, nullptr);
    EXPECT_EQ(compute(julia), Frames(Settings({"--animation", "julia", "--seed-path",
                                               "-0.4,0.6 -0.2,0.8", "--frames-per-segment", "5",
                                               "--size", "320x256", "--output", "a.avi"}),
                                     0));

    // An iteration limit of 1 keeps the Julia sets' default in both.
    CJuliaAnimObject julia1(pool, *seedPath, 24, 1, 0, nullptr);
    EXPECT_EQ(compute(julia1),
              Frames(Settings({"--animation", "julia", "--seed-path", "-0.4,0.6 -0.2,0.8",
                               "--frames-per-segment", "5", "--iterations", "1", "--size",
                               "320x256", "--output", "a.avi"}),
                     0));

    // These options begin both the zoom and the exponent command line below, which is what allows
    // one source renderer to stand for the picture of both.
    const Args picture = {"--size", "320x256",   "--center", "-0.5,0.5",     "--zoom",
                          "2",      "--palette", "3",        "--iterations", "90"};
    const AnimationSettings zoom =
        Settings(With(picture, {"--animation", "zoom", "--keys",
                                "-0.75,0,1,64 -0.6,0.4,5,120,2.5 -0.58,0.43,20,200",
                                "--frames-per-step", "3", "--output", "a.avi"}));
    const auto source = MakeRendererFor(zoom.picture);
    ZoomPath path;
    path.Clear();
    for (const PathKey& key : zoom.keys) {
        path.AddKey(key);
    }
    CMoveAnimObject move(pool, *source, path, 24, 3, 3, nullptr, 0);
    EXPECT_EQ(compute(move), Frames(zoom, 0));

    // Takes the same source as the zoom animation before it, so this comparison also needs that
    // animation to have left the source's view and palette as they were.
    CExpAnimObject exponent(pool, *source, 4, 24, 2, 3, nullptr, 0);
    EXPECT_EQ(compute(exponent),
              Frames(Settings(With(picture, {"--animation", "exponent", "--frames", "4",
                                             "--exponents", "2,3", "--output", "a.avi"})),
                     0));
}

// --- The program itself ---

// A dive to 1e30: each frame equals the command line's single picture of its zoom at the dive's
// centre, by the double path or the deep path as that picture is, and every deep frame draws
// from the one reference made for them all.
TEST(AnimationFrames, ADiveEqualsSinglePicturesOfEachFramesZoomFromOneReference) {
    // Kept as text because a double has only about 17 significant digits. At zoom 1e30 a view is
    // of the order of 1e-30 wide, so a centre rounded to a double, off by something like 1e-17,
    // would miss it by many widths. The 33 decimals reach below that width.
    const std::string center =
        "-0.743643887037158704752191506114774,0.131825904205311970493132056385139";
    const Args picture = {"--size",    "160x128", "--iterations", "3000",
                          "--threads", "3",       "--center",     center};
    const AnimationSettings s =
        Settings(With(picture, {"--animation", "dive", "--zoom-from", "1", "--zoom-to", "1e30",
                                "--frames", "10", "--output", "d.mkv"}));
    MemorySink sink(160 * 128 * 3);
    // Filled in by RenderAnimation through its last argument. A count of 1 for ten frames shows
    // that the reference is shared and not made again for each deep frame.
    int references = 0;
    ASSERT_TRUE(RenderAnimation(s, sink, {}, 3, &references).ok());
    ASSERT_EQ(sink.frames.size(), 10u);
    EXPECT_EQ(references, 1);
    ZoomPath path;
    for (const PathKey& key : s.keys) {
        path.AddKey(key);
    }
    // Counts the sampled frames whose single picture takes the deep path. At a constant zoom speed
    // frame k has zoom 10^(30k/9): about 4.6e6 at frame 2 and 4.6e16 at frame 5. Frames 5, 7 and 9
    // are then the three deep ones, while 0 and 2 cover the double path.
    int deep = 0;
    for (int k : {0, 2, 5, 7, 9}) {
        // The zoom is read from the key's deep place and written out as decimal text, so the
        // single picture gets it without a detour through a double. This needs the deep place to
        // be present on shallow frames too, frame 0 included.
        const PathKey at = ConstantSpeedFrame(path, 2, 10, k, 128);
        const Args alone = With(picture, {"--zoom", DecimalText(at.deep->zoom)});
        deep += ParseRenderArguments(With(alone, {"--output", "a.bmp"})).settings->deep ? 1 : 0;
        EXPECT_EQ(sink.frames[static_cast<std::size_t>(k)], SinglePicture(alone)) << k;
    }
    EXPECT_EQ(deep, 3);
}

TEST(AnimationFrames, ProgressTellsTheFramesDoneAndTheTimeLeft) {
    struct Case {
        int done, count;
        double elapsed;
        const char* line;
    } cases[] = {
        {0, 240, 0, "Frame 0 of 240 (  0%)"},
        {12, 240, 30, "Frame 12 of 240 (  5%), about 9 min 30 s left"},
        {1, 240, 20, "Frame 1 of 240 (  0%), about 1 h 19 min 40 s left"},
        {239, 240, 600, "Frame 239 of 240 ( 99%), about 3 s left"},
        {240, 240, 600, "Frame 240 of 240 (100%)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressLine(c.done, c.count, c.elapsed), c.line);
    }
}

// Runs the built program as a user would. Each test gets a new fixture object, and out and err
// hold the text of the latest Run only.
class AnimationProgram : public testing::Test {
  protected:
    int Run(const Args& args) {
        // Every argument is put in single quotes, so spaces, commas and percent signs reach the
        // program unchanged. An argument that itself contains a single quote would break the
        // command.
        std::string command = "'" QUILVANE_RENDER_PROGRAM "'";
        for (const auto& a : args) {
            command += " '" + a + "'";
        }
        command += " >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        out = ReadFile(dir / "stdout");
        err = ReadFile(dir / "stderr");
        // The captured texts are deleted once read, so that the folder holds just what the program
        // and the test wrote. The count of files at the end of the join tests depends on this.
        fs::remove(dir / "stdout");
        fs::remove(dir / "stderr");
        // Gives the exit code, or -1 when the command didn't end by a normal exit, so that such an
        // end can't pass for one of the expected codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScratchDir dir;
    std::string out, err;
};

TEST_F(AnimationProgram, WritesOneBmpPerFrameEqualToTheSinglePictures) {
    const Args zoom =
        With(kPicture, {"--animation", "zoom", "--keys", "0,0,1,64 0.3,0.1,4,90",
                        "--frames-per-step", "3", "--fractal", "julia", "--seed", "-0.8,0.156"});
    const std::string pattern = (dir / "f%02d.bmp").string();
    ASSERT_EQ(Run(With(zoom, {"--output", pattern})), 0) << err;
    EXPECT_EQ(err, "");  // no progress when the standard error is not a terminal
    // Parses the same arguments again in process; FrameFile then gives the names the program
    // should have used for the pattern.
    const AnimationSettings s = Settings(With(zoom, {"--output", pattern}));
    const SettingsFrames rule(s);
    for (int k = 0; k < 3; ++k) {
        const auto alone = MakeRendererFor(s.picture);
        rule.frameRule().Apply(*alone, k);
        alone->Render(0, 1);
        // The name doesn't fit the pattern f%02d.bmp, so a reference can't overwrite a frame or
        // stand in for a missing one.
        const fs::path reference = dir / ("reference" + std::to_string(k) + ".bmp");
        ASSERT_TRUE(WritePicture(reference.string(), *alone).ok());
        // Compares whole files, so the header has to match as well as the pixels.
        EXPECT_EQ(ReadFile(s.output.FrameFile(k)), ReadFile(reference)) << k;
    }
    // Two keys make one step of 3 frames, numbered 0 to 2; a file number 3 would be one frame too
    // many.
    EXPECT_FALSE(fs::exists(s.output.FrameFile(3)));
}

TEST_F(AnimationProgram, VideosHoldEveryFrameAtTheExactRate) {
    const Args julia = {
        "--animation", "julia", "--seed-path", "-0.4,0.6 -0.2,0.8", "--frames-per-segment", "4",
        "--size",      "64x48", "--fps",       "30000/1001"};
    const std::string mkv = (dir / "j.mkv").string();
    ASSERT_EQ(Run(With(julia, {"--output", mkv})), 0) << err;
    const ReadVideo lossless = ReadVideoFile(mkv);
    ASSERT_EQ(lossless.error, "");
    // This video must give back the rendered pixels exactly. For the two formats below only the
    // frame count, the width and the rate are checked.
    EXPECT_EQ(lossless.frames, Frames(Settings(With(julia, {"--output", mkv})), 0));
    EXPECT_EQ(lossless.frameRate.num, 30000);
    EXPECT_EQ(lossless.frameRate.den, 1001);

    for (const char* name : {"j.avi", "j.mp4"}) {
        const std::string path = (dir / name).string();
        ASSERT_EQ(Run(With(julia, {"--output", path})), 0) << err;
        const ReadVideo v = ReadVideoFile(path);
        ASSERT_EQ(v.error, "") << name;
        EXPECT_EQ(v.frames.size(), 4u) << name;
        EXPECT_EQ(v.width, 64);
        // Cross-multiplied, so the rate may be stored in other terms: 60000/2002 passes as well as
        // 30000/1001.
        EXPECT_EQ(v.frameRate.num * 1001, v.frameRate.den * 30000) << name;
    }
}

TEST_F(AnimationProgram, RefusesBeforeRenderingAndNamesTheFault) {
    const std::string video = (dir / "a.mp4").string();
    // Exit code 2 is for arguments that can't be accepted as they stand, here zero frames. A
    // folder that doesn't exist gives 1 further down.
    EXPECT_EQ(
        Run({"--animation", "exponent", "--frames", "0", "--exponents", "2,3", "--output", video}),
        2);
    EXPECT_NE(err.find("--frames"), std::string::npos) << err;
    // The width of 63 is odd, and the message has to say that the size must be even for this
    // video.
    EXPECT_EQ(Run({"--animation", "exponent", "--frames", "3", "--exponents", "2,3", "--size",
                   "63x48", "--output", video}),
              2);
    EXPECT_NE(err.find("even"), std::string::npos) << err;
    EXPECT_EQ(Run({"--animation", "exponent", "--frames", "3", "--exponents", "2,3", "--output",
                   (dir / "no folder" / "a.mkv").string()}),
              1);
    EXPECT_NE(err.find("no folder"), std::string::npos) << err;
    // A picture series must notice the missing folder just as a video does.
    EXPECT_EQ(Run({"--animation", "exponent", "--frames", "3", "--exponents", "2,3", "--output",
                   (dir / "no folder" / "f%d.bmp").string()}),
              1);
    // None of the refused runs may leave a file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(video));
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.find("--animation zoom --keys"), std::string::npos);
}

namespace {

// The frames of a BMP series, in order.
std::vector<std::string> Frames(const fs::path& dir, const std::string& stem, int count) {
    // Returns the files' raw bytes, not pixels. The two-digit numbering has to match the %02d in
    // the patterns given to the program.
    std::vector<std::string> frames;
    for (int k = 0; k < count; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d.bmp", stem.c_str(), k);
        frames.push_back(ReadFile(dir / name));
    }
    return frames;
}

TEST_F(AnimationProgram, AnAnimationOpensAgainFromItsVideoAndItsFramesParameterFile) {
    struct Case {
        Args animation;
        int frames;
    };
    const Args picture = {"--size",     "32x16",  "--fps",     "12",
                          "--coloring", "smooth", "--palette", "2"};
    // The frame counts follow from the options: three seeds make two segments of 2 frames, so 4;
    // two zoom keys make one step of 3. The two zoom cases differ in blur and zoom speed, and both
    // settings must survive being stored.
    const std::vector<Case> cases = {
        {{"--animation", "julia", "--seed-path", "-0.8,0.156 0.3,0.5 0.1,0.6",
          "--frames-per-segment", "2", "--iterations", "90"},
         4},
        {{"--animation", "exponent", "--frames", "3", "--exponents", "2,3.5", "--fractal", "julia",
          "--seed", "-0.4,0.6"},
         3},
        {{"--animation", "zoom", "--keys", "-0.75,0,1,64 -0.7436,0.1318,50,200",
          "--frames-per-step", "3", "--blur", "light"},
         3},
        {{"--animation", "zoom", "--keys", "-0.75,0,1,64 -0.7436,0.1318,50,200",
          "--frames-per-step", "3", "--zoom-speed", "constant"},
         3},
        {{"--animation", "dive", "--center", "0,1", "--zoom-from", "1e-1", "--zoom-to", "1e40",
          "--frames", "4", "--iterations", "500"},
         4},
    };
    for (const Case& c : cases) {
        // Relies on each case listing its animation kind second. The kind becomes the stem of the
        // case's file names.
        std::string kind = c.animation[1];
        // The video is the sign that a kind has been used, since each case writes one. The second
        // zoom case becomes "zoom_", which keeps its files apart from the first one's.
        while (fs::exists(dir / (kind + ".mkv"))) {
            kind += "_";  // a second case of the kind
        }
        SCOPED_TRACE(kind);
        const Args made = With(c.animation, picture);
        ASSERT_EQ(Run(With(made, {"--output", (dir / (kind + "%02d.bmp")).string()})), 0) << err;
        ASSERT_EQ(Run(With(made, {"--output", (dir / (kind + ".mkv")).string()})), 0) << err;
        const auto original = Frames(dir.path(), kind, c.frames);
        // Without this check, two series that were both read as empty would compare equal and the
        // test would prove nothing.
        ASSERT_FALSE(original.back().empty());
        // The series keeps its scene beside it; the video in its container.
        for (const std::string& source : {kind + ".qvp", kind + ".mkv"}) {
            const std::string stem = "from_" + source + "_";
            // Nothing but the output is given here, so size, colours and animation can only come
            // from the stored scene.
            ASSERT_EQ(Run({"--params", (dir / source).string(), "--output",
                           (dir / (stem + "%02d.bmp")).string()}),
                      0)
                << source << ": " << err;
            EXPECT_EQ(Frames(dir.path(), stem, c.frames), original) << source;
            EXPECT_FALSE(fs::exists(dir / (stem + std::to_string(c.frames) + ".bmp")));
        }
    }
    // An option beside the file changes its animation: one frame a segment.
    ASSERT_EQ(Run({"--params", (dir / "julia.qvp").string(), "--frames-per-segment", "1",
                   "--output", (dir / "one%02d.bmp").string()}),
              0)
        << err;
    // Three seeds make two segments, and at one frame each the series ends with number 01.
    EXPECT_TRUE(fs::exists(dir / "one01.bmp"));
    EXPECT_FALSE(fs::exists(dir / "one02.bmp"));
}

}  // namespace

// --- Frame ranges and joined pieces ---

namespace {

// Replaces any earlier content. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before a program started next looks for them.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(AnimationFrames, ARangeHoldsTheSameFramesAsTheWholeRun) {
    const std::vector<Args> kinds = {
        With(kPicture, {"--animation", "exponent", "--frames", "7", "--exponents", "2,3.5"}),
        With(kPicture, {"--animation", "julia", "--seed-path", "-0.4,0.6 -0.2,0.8 -0.8,0.156",
                        "--frames-per-segment", "3", "--iterations", "200"}),
        With(kPicture, {"--animation", "zoom", "--keys", "-0.75,0,1,64 -0.74,0.15,20,200,3",
                        "--frames-per-step", "6"}),
        // A piece of a dive makes the dive's one reference again, for its own frames.
        With(kPicture, {"--animation", "dive", "--center", "0,1", "--zoom-from", "1e10",
                        "--zoom-to", "1e40", "--frames", "6", "--iterations", "500"}),
    };
    for (const Args& kind : kinds) {
        // The element after the shared picture options is "--animation", and the one after that is
        // its kind.
        SCOPED_TRACE(kind[kPicture.size() + 1]);
        const std::vector<Picture> whole = Frames(Settings(With(kind, {"--output", "a.mkv"})), 0);
        // The exponent animation, first in the list, has 7 frames and the others 6; the comparison
        // adds its truth value, 1 or 0.
        ASSERT_EQ(whole.size(), 6u + (kind == kinds[0]));
        for (const auto& [range, first, last] : {std::tuple{"2-4", 2, 4}, std::tuple{"5", 5, 5}}) {
            const AnimationSettings s =
                Settings(With(kind, {"--frame-range", range, "--output", "a.mkv"}));
            // Ranges include both ends, while iterators stop before theirs, hence the + 1: "2-4"
            // is compared with frames 2, 3 and 4. The range is rendered with 2 frames in flight
            // and the whole with 0, so the two runs also differ in that.
            EXPECT_EQ(Frames(s, 2),
                      std::vector<Picture>(whole.begin() + first, whole.begin() + last + 1))
                << range;
        }
    }
}

TEST(AnimationSettings, RefusesARangeOutsideTheAnimation) {
    const Args exponent = {"--animation", "exponent", "--frames", "12",
                           "--exponents", "2,3",      "--output", "a.mkv"};
    // Twelve frames are numbered 0 to 11, so "12" starts past the end and "10-12" ends past it.
    // "5-3" runs backwards, and others aren't ranges of numbers at all. Each must be refused with
    // a message that names the option.
    for (const char* range : {"12", "10-12", "5-3", "-1", "a-b", "3-", ""}) {
        const AnimationParseOutcome parsed =
            ParseAnimationArguments(With(exponent, {"--frame-range", range}));
        EXPECT_FALSE(parsed.settings) << range;
        EXPECT_EQ(parsed.exitCode, 2) << range;
        EXPECT_NE(parsed.text.find("--frame-range"), std::string::npos) << parsed.text;
    }
    // The widest range allowed, both end frames included, gives a count of 12.
    EXPECT_EQ(Settings(With(exponent, {"--frame-range", "0-11"})).range.count, 12);
}

TEST_F(AnimationProgram, CountsFramesAndWritesARangeOfAPatternUnderItsOwnNumbers) {
    const Args zoom = {"--animation",       "zoom", "--keys", "0,0,1,64 0.3,0.1,4,90",
                       "--frames-per-step", "8",    "--size", "16x12"};
    // Asking for the count needs no output option, and the bare number goes to the standard
    // output, where a script can read it.
    ASSERT_EQ(Run(With(zoom, {"--frame-count"})), 0) << err;
    EXPECT_EQ(out, "8\n");
    ASSERT_EQ(Run(With(zoom, {"--frame-range", "3-4", "--output", (dir / "f%02d.bmp").string()})),
              0)
        << err;
    ASSERT_EQ(Run(With(zoom, {"--output", (dir / "whole%02d.bmp").string()})), 0) << err;
    for (int k = 0; k < 8; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.bmp", k);
        // Frames keep the numbers they have in the whole animation: the range 3-4 gives f03 and
        // f04, not f00 and f01. Pieces rendered separately into one folder thus fit together.
        EXPECT_EQ(fs::exists(dir / name), k == 3 || k == 4) << k;
    }
    EXPECT_EQ(ReadFile(dir / "f04.bmp"), ReadFile(dir / "whole04.bmp"));
    // The last frame is number 7, so 8 is refused even when only the count is asked for.
    EXPECT_EQ(Run(With(zoom, {"--frame-range", "8", "--frame-count"})), 2);
}

// Makes videos of parts of one fixed animation. Only the range, size and rate can vary, so pieces
// made with the defaults belong together.
class JoinProgram : public AnimationProgram {
  protected:
    // Frames of a 12-frame lossless animation, at size and fps.
    int Piece(const std::string& range, const std::string& name, const char* size = "32x24",
              const char* fps = "30000/1001") {
        Args args = {"--animation", "exponent", "--frames", "12",    "--exponents",
                     "2,4",         "--size",   size,       "--fps", fps};
        // An empty range leaves the option out and renders all 12 frames.
        if (!range.empty()) {
            args.insert(args.end(), {"--frame-range", range});
        }
        return Run(With(args, {"--output", Path(name)}));
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(JoinProgram, JoinedPiecesHoldTheFramesAndSceneOfTheWholeRun) {
    ASSERT_EQ(Piece("", "whole.mkv"), 0) << err;
    // The ranges hold 5, 4 and 3 frames and together cover 0 to 11 with no gap or overlap.
    for (const auto& [range, name] :
         {std::pair{"0-4", "p0.mkv"}, std::pair{"5-8", "p1.mkv"}, std::pair{"9-11", "p2.mkv"}}) {
        ASSERT_EQ(Piece(range, name), 0) << err;
    }
    ASSERT_EQ(Run({"--join", Path("p0.mkv"), Path("p1.mkv"), Path("p2.mkv"), "--output",
                   Path("joined.mkv")}),
              0)
        << err;
    EXPECT_EQ(err, "");
    const ReadVideo whole = ReadVideoFile(Path("whole.mkv"));
    const ReadVideo joined = ReadVideoFile(Path("joined.mkv"));
    ASSERT_EQ(joined.error, "");
    ASSERT_EQ(joined.frames.size(), 12u);
    EXPECT_EQ(joined.frames, whole.frames);
    // av_cmp_q compares two fractions by value and returns 0 when they are equal, whatever their
    // terms.
    EXPECT_EQ(av_cmp_q(joined.frameRate, whole.frameRate), 0);
    std::string wholeTag, joinedTag;
    ASSERT_TRUE(TheVideoModule().readTag(Path("whole.mkv"), wholeTag).ok());
    ASSERT_TRUE(TheVideoModule().readTag(Path("joined.mkv"), joinedTag).ok());
    // Keeps the next comparison from passing on two empty tags. The equality then means that the
    // joined video describes the whole animation and not the range of one piece.
    EXPECT_NE(joinedTag, "");
    EXPECT_EQ(joinedTag, wholeTag);

    // H.264 pieces join too, losslessly: the pieces' own frames, each at its time.
    ASSERT_EQ(Piece("0-6", "m0.mp4"), 0) << err;
    ASSERT_EQ(Piece("7-11", "m1.mp4"), 0) << err;
    ASSERT_EQ(Run({"--join", Path("m0.mp4"), Path("m1.mp4"), "--output", Path("joined.mp4")}), 0)
        << err;
    const ReadVideo h264 = ReadVideoFile(Path("joined.mp4"));
    ASSERT_EQ(h264.error, "");
    // The expected frames are those decoded from the pieces, not those of a whole run: each piece
    // was encoded on its own, and joining must keep its result exactly.
    std::vector<std::vector<std::uint8_t>> pieces = ReadVideoFile(Path("m0.mp4")).frames;
    for (auto& frame : ReadVideoFile(Path("m1.mp4")).frames) {
        pieces.push_back(std::move(frame));
    }
    ASSERT_EQ(pieces.size(), 12u);
    EXPECT_EQ(h264.frames, pieces);
    EXPECT_EQ(av_cmp_q(h264.frameRate, whole.frameRate), 0);
    ASSERT_TRUE(TheVideoModule().readTag(Path("joined.mp4"), joinedTag).ok());
    EXPECT_EQ(joinedTag, wholeTag);
}

TEST_F(JoinProgram, RefusesPiecesThatDoNotMakeTheWholeAndWritesNothing) {
    // Besides the three good pieces, "late" starts at frame 3 and so repeats frames 3 and 4 of the
    // first one.
    for (const auto& [range, name] : {std::pair{"0-4", "p0.mkv"}, std::pair{"5-8", "p1.mkv"},
                                      std::pair{"9-11", "p2.mkv"}, std::pair{"3-8", "late.mkv"}}) {
        ASSERT_EQ(Piece(range, name), 0) << err;
    }
    // This piece and the next have the right range, 5-8, and differ from the others in one
    // property each, so only the size or the rate can be the reason for refusing them.
    ASSERT_EQ(Piece("5-8", "wide.mkv", "34x24"), 0) << err;
    ASSERT_EQ(Piece("5-8", "fast.mkv", "32x24", "30"), 0) << err;
    WriteFile(dir / "damaged.mkv", "not a video");
    struct Case {
        const char* fault;
        std::vector<std::string> pieces;
        std::string named;
    };
    // Each case names the piece the message must point to, which is the first one that doesn't
    // fit. In the gap case frame 5 is due after 0-4 but p2 starts at 9; out of order, p1 starts at
    // 5 where frame 0 is due.
    const std::vector<Case> cases = {
        {"gap", {"p0.mkv", "p2.mkv"}, "p2.mkv"},
        {"overlap", {"p0.mkv", "late.mkv", "p2.mkv"}, "late.mkv"},
        {"out of order", {"p1.mkv", "p0.mkv", "p2.mkv"}, "p1.mkv"},
        {"other size", {"p0.mkv", "wide.mkv", "p2.mkv"}, "wide.mkv"},
        {"other rate", {"p0.mkv", "fast.mkv", "p2.mkv"}, "fast.mkv"},
        {"damaged", {"p0.mkv", "damaged.mkv", "p2.mkv"}, "damaged.mkv"},
        {"missing", {"p0.mkv", "p1.mkv", "p9.mkv"}, "p9.mkv"},
    };
    // An output that already exists must come through each refusal unchanged, which shows that it
    // is neither emptied nor replaced before the pieces have been checked.
    WriteFile(dir / "joined.mkv", "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Args args = {"--join"};
        for (const std::string& piece : c.pieces) {
            args.push_back(Path(piece));
        }
        EXPECT_EQ(Run(With(args, {"--output", Path("joined.mkv")})), 2);
        EXPECT_NE(err.find(Path(c.named)), std::string::npos) << err;
        EXPECT_EQ(ReadFile(dir / "joined.mkv"), "old");
    }
    EXPECT_EQ(Run({"--join", "--output", Path("joined.mkv")}), 2);
    // The eight are p0, p1, p2, late, wide, fast, damaged and joined. One more would be something
    // a refused join left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 8);
}

}  // namespace
