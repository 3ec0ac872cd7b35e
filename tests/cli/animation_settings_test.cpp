/*
 * Checks how animation command lines are read: argument lists go through ParseAnimationArguments,
 * and the tests look at either the settings that come back or the refusal text and exit code. The
 * constant lists below are bases for each kind of animation; With extends a copy of one, and Parse
 * turns the result into settings while expecting success. The refusal and help tests call the
 * parser directly, because there missing settings are the expected result. The tests share nothing
 * but these constants, so they can run in any order.
 */
#include "cli/animation_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace cli;
using Args = std::vector<std::string>;

// Uses EXPECT_TRUE because the fatal ASSERT macros return void and cannot stand in a function with
// a result. When the line is refused, the failure is recorded with the parser's text and default
// settings are returned, so the caller carries on without reading an empty optional. Later
// mismatches in the same test may then only be consequences of this first failure.
AnimationSettings Parse(Args args) {
    const AnimationParseOutcome outcome = ParseAnimationArguments(args);
    EXPECT_TRUE(outcome.settings) << outcome.text;
    return outcome.settings.value_or(AnimationSettings{});
}

// The output option and its value must remain the last two elements: two tests cut exactly two
// elements off the end to get a line without an output.
const Args kExponent = {"--animation", "exponent", "--frames", "40",
                        "--exponents", "2,3",      "--output", "a.avi"};
// Has no output, so that FramePatterns can append one of its own.
const Args kJuliaPath = {"--animation=julia", "--seed-path", "-0.4,0.6 -0.2,0.8",
                         "--frames-per-segment=24"};
// Two seed points bound a single segment, so this line makes 24 frames. It also mixes the two ways
// of giving a value, after an equals sign and as the next argument.
const Args kJulia = {"--animation=julia", "--seed-path", "-0.4,0.6 -0.2,0.8",
                     "--frames-per-segment=24", "--output=f%05d.bmp"};
// The first key has four numbers and the second has five. The fifth is the key's exponent, so the
// first key shows what happens when it is left out.
const Args kZoom = {"--animation",       "zoom", "--keys",   "-0.75,0,1,64 -0.7,0.2,4,100,3",
                    "--frames-per-step", "4",    "--output", "z.mkv"};

// Ends at 1e30, past double precision, which is what lets a fractional exponent be refused when it
// is appended to this line.
const Args kDive = {"--animation", "dive", "--center", "0,1", "--zoom-from", "1",
                    "--zoom-to",   "1e30", "--frames", "9",   "--output",    "d.mkv"};

// Takes the base by value, so the shared constants stay as they are. Options can only be added
// this way, not replaced: appending one that the base already holds gives it twice, which the
// parser refuses.
Args With(Args args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

}  // namespace

// Takes one line of the exponent, Julia and zoom kinds each and follows its options into the
// settings, including the values that come from defaults or are implied by the kind.
TEST(AnimationSettings, EachKindReadsItsOptions) {
    const AnimationSettings e = Parse(With(kExponent, {"--size", "320x256", "--fps", "30"}));
    EXPECT_EQ(e.animation.kind, AnimationKind::Exponent);
    // An exponent animation states its number of frames outright; the other two kinds derive it
    // from their path or keys.
    EXPECT_EQ(e.FrameCount(), 40);
    EXPECT_EQ(e.animation.initialExponent, 2);
    EXPECT_EQ(e.animation.finalExponent, 3);
    EXPECT_EQ(e.picture.width, 320);
    EXPECT_EQ(e.animation.fps.rate, 30);
    // An .avi name is a single video file, not a pattern for numbered pictures.
    EXPECT_FALSE(e.output.bmpPattern);

    const AnimationSettings j = Parse(kJulia);
    EXPECT_EQ(j.animation.kind, AnimationKind::Julia);
    EXPECT_EQ(j.picture.fractal, FractalKind::Julia);  // implied
    EXPECT_EQ(j.picture.iterations, 128);              // the explorer's Julia animation
    EXPECT_EQ(j.seedPath, (std::vector<PlanePoint>{{-0.4, 0.6}, {-0.2, 0.8}}));
    // Frames are counted per segment between points, not per point: two points make one segment of
    // 24 frames.
    EXPECT_EQ(j.FrameCount(), 24);
    // The Julia line gives no rate, so this pins the default of 24/1.
    EXPECT_EQ(j.animation.fps.rate, 24);
    EXPECT_EQ(j.animation.fps.scale, 1);
    EXPECT_TRUE(j.output.bmpPattern);

    const AnimationSettings z = Parse(kZoom);
    EXPECT_EQ(z.animation.kind, AnimationKind::Zoom);
    // Two keys bound one step of 4 frames.
    EXPECT_EQ(z.FrameCount(), 4);
    // Fatal, because the lines below index both keys.
    ASSERT_EQ(z.keys.size(), 2u);
    // The key text stops after the iterations, 64, so the final 2 is the picture's default
    // exponent.
    EXPECT_EQ(z.keys[0], PlacedView(-0.75, 0, 1, 64, 2));
    EXPECT_EQ(z.keys[1], PlacedView(-0.7, 0.2, 4, 100, 3));
    // A key without an exponent takes the picture's.
    EXPECT_EQ(Parse(With(kZoom, {"--exponent", "2.5"})).keys[0].view.exponent, 2.5);
    // The seed starts with a minus sign and still has to be read as the value of the option before
    // it, not as an option.
    EXPECT_EQ(Parse(With(kZoom, {"--fractal", "julia", "--seed", "-0.8,0.156"})).picture.seedX,
              -0.8);
}

// A dive has no kind of its own in the settings: it is turned into a zoom animation with two keys,
// which share the centre and differ in zoom. The test checks that translation and that the centre
// keeps digits a double would drop.
TEST(AnimationSettings, ADiveIsAFlightOfTwoKeysAboutOneCentreAtConstantSpeed) {
    // About seventy digits, where a double holds some seventeen, so the centre is passed and
    // compared as text or as a DeepPlace.
    const char* x = "-1.74995768370609350360221450607069970727110579726252077930242837820286";
    const AnimationSettings d =
        Parse({"--animation", "dive", "--center", std::string(x) + ",0", "--zoom-from", "2",
               "--zoom-to", "1e60", "--frames", "90", "--iterations", "900", "--size", "160x128",
               "--output", "d.mkv"});
    EXPECT_EQ(d.animation.kind, AnimationKind::Zoom);
    EXPECT_EQ(d.animation.zoomSpeed, ZoomSpeed::Constant);
    EXPECT_EQ(d.FrameCount(), 90);
    ASSERT_EQ(d.keys.size(), 2u);
    // The expected places are read from the same text as the command line. The 128 passed with
    // them equals the height in --size 160x128, so the two have to change together.
    DeepPlace from, to;
    ASSERT_TRUE(ReadDeepPlace(x, "0", "2", 128, from));
    ASSERT_TRUE(ReadDeepPlace(x, "0", "1e60", 128, to));
    // Compares the deep places and not the doubles in the view, which could not show lost digits.
    EXPECT_EQ(d.keys[0].deep, from);
    EXPECT_EQ(d.keys[1].deep, to);
    EXPECT_EQ(d.keys[1].view.iterations, 900);
    // The source picture is the first frame's.
    EXPECT_EQ(d.picture.zoom, 2);

    // Constant speed belongs to the dive; a plain zoom follows the curve unless --zoom-speed says
    // otherwise.
    EXPECT_EQ(Parse(kZoom).animation.zoomSpeed, ZoomSpeed::Curve);
    EXPECT_EQ(Parse(With(kZoom, {"--zoom-speed", "constant"})).animation.zoomSpeed,
              ZoomSpeed::Constant);
}

// Rates are kept as whole-number fractions in lowest terms. 29.97 becomes 2997/100, which has no
// common factor, while 12.5 is 125/10 and reduces to 25/2. In the last row the numerator is
// exactly twice the denominator, so it reduces to 2/1 although it needs all 64 unsigned bits.
TEST(AnimationSettings, FrameRatesAreExactFractions) {
    struct Case {
        std::string text;
        int rate, scale;
    } cases[] = {{"24", 24, 1},
                 {"29.97", 2997, 100},
                 {"30000/1001", 30000, 1001},
                 {"12.5", 25, 2},
                 {"1000", 1000, 1},
                 {"0.5", 1, 2},
                 {"48/2", 24, 1},
                 // Parts as large as 64 bits are read without overflow, then reduced.
                 {"9223372036854775807/9223372036854775807", 1, 1},
                 {"18446744073709551614/9223372036854775807", 2, 1}};
    for (const Case& c : cases) {
        const AnimationSettings s = Parse(With(kExponent, {"--fps", c.text}));
        // The rate's text is added to the message because the loop would otherwise not show which
        // row failed.
        EXPECT_EQ(s.animation.fps.rate, c.rate) << c.text;
        EXPECT_EQ(s.animation.fps.scale, c.scale) << c.text;
    }
    // The lowest rates an .mp4 track still times; any rate suits an .mkv.
    const Args noOutput(kExponent.begin(), kExponent.end() - 2);
    // The first rate is one side of a boundary whose other side, 1/131072, is among the refusals
    // below.
    for (const char* rate : {"1/131071", "1/107374", "10000/2147483647"}) {
        // std::stoi stops at the slash and so yields the numerator. That equals the parsed rate
        // only because these fractions are already in lowest terms, which a new entry must be too.
        EXPECT_EQ(Parse(With(noOutput, {"--output", "a.mp4", "--fps", rate})).animation.fps.rate,
                  std::stoi(rate));
    }
    // The scale is the largest 32-bit int. The same rate is refused for an .mp4 in the next test
    // but one.
    EXPECT_EQ(
        Parse(With(noOutput, {"--output", "a.mkv", "--fps", "1/2147483647"})).animation.fps.scale,
        2147483647);
}

// A .bmp output with a number placeholder names one file per frame. The rows cover zero padding,
// no padding, padding with spaces, an extension in capitals, and a doubled percent sign that
// stands for one.
TEST(AnimationSettings, FramePatterns) {
    struct Case {
        std::string pattern;
        std::string frame7;
    } cases[] = {{"frames/f%05d.bmp", "frames/f00007.bmp"},
                 {"f%d.BMP", "f7.BMP"},
                 {"f%3d.bmp", "f  7.bmp"},
                 {"100%%/f%d.bmp", "100%/f7.bmp"}};
    for (const Case& c : cases) {
        const AnimationSettings s = Parse(With(kJuliaPath, {"--output", c.pattern}));
        // Fatal, so that FrameFile is not asked for a name when the output was not taken as a
        // pattern.
        ASSERT_TRUE(s.output.bmpPattern) << c.pattern;
        EXPECT_EQ(s.output.FrameFile(7), c.frame7);
    }
    // The width is a minimum: frame 123 keeps its three digits under %02d, so later frames do not
    // collide with earlier ones.
    EXPECT_EQ(Parse(With(kJuliaPath, {"--output", "f%02d.bmp"})).output.FrameFile(123), "f123.bmp");
}

// Each row is a line that must give no settings, exit code 2 and a text that holds the row's
// fragment.
TEST(AnimationSettings, RefusalsNameTheOptionAndExitWith2) {
    const Args noOutput(kExponent.begin(), kExponent.end() - 2);
    struct Case {
        Args args;
        // Searched for anywhere in the text. A bare option name checks only which option is
        // blamed; a longer fragment also pins the reason, which matters where one option can be
        // refused on several grounds.
        std::string fragment;
    };
    // Where a base already holds the option under test, the row spells out its whole line, since
    // appending would only repeat the option. Several rows sit just past a limit:
    // 18446744073709551616 is 2 to the 64th and cannot be read as a 64-bit number, while
    // 9223372036854775807/1 can be read and is refused for its size. Three keys bound two steps,
    // so 2000000000 frames per step ask for 4000000000 in all, more than a 32-bit int holds.
    const std::vector<Case> cases = {
        {With(kExponent, {"--frames", "0"}), "--frames"},
        {{"--animation", "exponent", "--frames", "0", "--exponents", "2,3", "--output", "a.avi"},
         "--frames: '0' is below 1"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,2,64", "--frames-per-step", "-4",
          "--output", "a.avi"},
         "--frames-per-step: '-4' is below 1"},
        {{"--animation", "exponent", "--frames", "9", "--exponents", "0.99,3", "--output", "a.avi"},
         "--exponents"},
        {{"--animation", "exponent", "--exponents", "2,3", "--output", "a.avi"},
         "--frames: the number of frames is missing"},
        {With(kExponent, {"--exponent", "3"}), "--exponent"},
        {With(kExponent, {"--values", "v.exr"}), "--values: writes the iteration values of a"},
        {With(kExponent, {"--keys", "0,0,1,64 0,0,2,64"}), "--keys: applies to --animation zoom"},
        {With(noOutput, {}), "--output"},
        {With(noOutput, {"--output", "a.png"}), "--output: must end in .avi, .mp4 or .mkv"},
        {With(noOutput, {"--output", "f%d%d.bmp"}), "--output"},
        {With(noOutput, {"--output", "f%x.bmp"}), "--output"},
        {With(noOutput, {"--output", "f%d.png"}), "--output"},
        {With(noOutput, {"--output", "f%99d.bmp"}), "--output"},
        {With(noOutput, {"--output", "a.mp4", "--size", "641x480"}), "--size: an .mp4 video"},
        {With(kExponent, {"--fps", "0"}), "--fps: '0' is not above 0"},
        {With(kExponent, {"--fps", "0/5"}), "--fps"},
        {With(kExponent, {"--fps", "1001"}), "--fps: '1001' is above 1000"},
        {With(kExponent, {"--fps", "1000.5"}), "--fps"},
        {With(kExponent, {"--fps", "24/0"}), "--fps"},
        {With(kExponent, {"--fps", "-24"}), "--fps"},
        {With(kExponent, {"--fps", "fast"}), "--fps"},
        {With(kExponent, {"--fps", "1/9223372036854775807"}),
         "--fps: '1/9223372036854775807' has too many digits"},
        {With(kExponent, {"--fps", "9223372036854775807/1"}),
         "--fps: '9223372036854775807/1' is above 1000"},
        {With(kExponent, {"--fps", "18446744073709551616/1"}), "is not a frame rate"},
        // Rates an .mp4 track cannot time; the same rates suit the other containers.
        {With(noOutput, {"--output", "a.mp4", "--fps", "0.000001"}),
         "--fps: '0.000001': an .mp4 video cannot hold a rate this low: rates from 1/107374"},
        {With(noOutput, {"--output", "a.mp4", "--fps", "1/2147483647"}), "1/107374"},
        {With(noOutput, {"--output", "a.mp4", "--fps", "1/131072"}), "1/107374"},
        {With(kExponent, {"--frames"}), "--frames"},
        {{"--animation", "spin", "--output", "a.avi"}, "--animation: 'spin' is not one of"},
        {{"--animation", "julia", "--seed-path", "0,0", "--frames-per-segment", "4", "--output",
          "a.avi"},
         "--seed-path: needs at least two points"},
        {{"--animation", "julia", "--seed-path", "0,0 1,1", "--frames-per-segment", "0", "--output",
          "a.avi"},
         "--frames-per-segment"},
        {With(kJulia, {"--seed", "0,0"}), "--seed"},
        {With(kJulia, {"--fractal", "mandelbrot"}), "--fractal"},
        {With(kJulia, {"--frames-per-segment", "2"}), "--frames-per-segment: is given twice"},
        {With(kJulia, {"--iterations", "0"}), "--iterations: a Julia animation needs 1 or more"},
        {{"--animation", "zoom", "--keys", "0,0,1,64", "--frames-per-step", "4", "--output",
          "a.avi"},
         "--keys: needs at least two keys"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,0,64", "--frames-per-step", "4",
          "--output", "a.avi"},
         "--keys"},
        // Every key gets the view check of --center and --zoom.
        {{"--animation", "zoom", "--keys", "1e200,1e200,1,64 0,0,1,64", "--frames-per-step", "4",
          "--output", "a.avi"},
         "--keys: '1e200,1e200,1,64' places a view too large for double precision"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,1e-300,64", "--frames-per-step", "4",
          "--output", "a.avi"},
         "--keys: '0,0,1e-300,64' places a view too large"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,1e-308,64", "--frames-per-step", "4",
          "--output", "a.avi"},
         "--keys: '0,0,1e-308,64' places a view too large"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,-1,64", "--frames-per-step", "4",
          "--output", "a.avi"},
         "--keys: the zoom of '0,0,-1,64' is not above 0"},
        // A mistyped option is named, not the output it leaves out.
        {With(Args(kExponent.begin(), kExponent.end() - 2), {"--outpu", "o.mkv"}), "--outpu"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,2,64", "--frames-per-step", "0",
          "--output", "a.avi"},
         "--frames-per-step"},
        {{"--animation", "zoom", "--keys", "0,0,1,64 0,0,2,64 0,0,3,64", "--frames-per-step",
          "2000000000", "--output", "a.avi"},
         "--frames-per-step: 3 keys of 2000000000 frames each make more than"},
        {With(kZoom, {"--size", "5x5"}), "--size"},  // the picture's own checks
        {With(kZoom, {"--zoom-speed", "fast"}), "--zoom-speed: 'fast' is not one of"},
        {With(kZoom, {"--zoom-to", "5"}), "--zoom-to: applies to --animation dive only"},
        {With(kDive, {"--zoom-speed", "curve"}), "--zoom-speed: applies to --animation zoom"},
        {With(kDive, {"--zoom", "5"}), "--zoom: the dive zooms from --zoom-from to --zoom-to"},
        {{"--animation", "dive", "--zoom-from", "1", "--zoom-to", "1e30", "--frames", "9",
          "--output", "d.mkv"},
         "--center: the point the dive zooms into is missing"},
        {{"--animation", "dive", "--center", "0,1", "--zoom-to", "1e30", "--frames", "9",
          "--output", "d.mkv"},
         "--zoom-from: the zoom is missing"},
        {{"--animation", "dive", "--center", "0,1", "--zoom-from", "0", "--zoom-to", "1e30",
          "--frames", "9", "--output", "d.mkv"},
         "--zoom-from: '0' is not a zoom above 0"},
        {{"--animation", "dive", "--center", "0,1", "--zoom-from", "1", "--zoom-to", "1e3x",
          "--frames", "9", "--output", "d.mkv"},
         "--zoom-to: '1e3x' is not a zoom above 0"},
        {{"--animation", "dive", "--center", "0,1", "--zoom-from", "1", "--zoom-to", "1e30",
          "--frames", "1", "--output", "d.mkv"},
         "--frames: '1' is below 2"},
        {With(kDive, {"--exponent", "2.5"}),
         "--exponent: past double precision the deep path takes only whole exponents"},
        {{"--animation", "dive", "--center", "0,1", "--zoom-from", "1", "--zoom-to", "1e10001",
          "--frames", "9", "--output", "d.mkv"},
         "--zoom-to: past double precision the zoom goes beyond 1e10000"},
        {{"--animation", "dive", "--center", "0,1", "--zoom-from", "1e30", "--zoom-to", "1",
          "--frames", "9", "--exponent", "3.5", "--output", "d.mkv"},
         "--exponent: '3.5' at this depth"},  // the first frame's own picture refuses it
        {{"--animation", "dive", "--center", "0,x", "--zoom-from", "1", "--zoom-to", "1e30",
          "--frames", "9", "--output", "d.mkv"},
         "--center"},
    };
    for (const Case& c : cases) {
        // Joined into one string so that a failure shows the command line as it would be typed.
        std::string joined;
        for (const auto& a : c.args) {
            joined += a + " ";
        }
        // Attaches the line to each failure up to the end of this iteration.
        SCOPED_TRACE(joined);
        const AnimationParseOutcome outcome = ParseAnimationArguments(c.args);
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.text.find(c.fragment), std::string::npos) << outcome.text;
        // Exactly two line breaks, so a refusal that gains or loses a line fails here even if its
        // fragment is still found.
        EXPECT_EQ(std::count(outcome.text.begin(), outcome.text.end(), '\n'), 2) << outcome.text;
    }
}

// Help gives no settings, just as a refusal does; the exit code of 0 is what tells the two apart.
TEST(AnimationSettings, HelpDocumentsPicturesAndAnimations) {
    const AnimationParseOutcome outcome = ParseAnimationArguments({"--help"});
    EXPECT_FALSE(outcome.settings);
    EXPECT_EQ(outcome.exitCode, 0);
    for (const char* option :
         {"--size", "--palette-colors", "--animation", "--frames", "--exponents", "--seed-path",
          "--frames-per-segment", "--keys", "--frames-per-step", "--fps", "%05d.bmp", ".mp4"}) {
        EXPECT_NE(outcome.text.find(option), std::string::npos) << option;
    }
}
