/*
 * Turns command lines into render settings and checks both sides of the parser: the values it
 * stores and the refusals it words. Accepted lines mostly go through Parse, which supplies the
 * output name and unwraps the settings. The refusal table and the help test call
 * ParseRenderArguments directly, since there the output name may be the missing part and the exit
 * code and text matter. A refusal and a help request both come back without settings, so only the
 * exit code, 2 or 0, tells them apart.
 */
#include "cli/render_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

// The explorer's dialog settings beside the command line's: the two must not clash.
#include "ui/dialogs/render_settings.h"

// Unqualified, the name means the dialog's type in the global namespace. This stops the build if
// one header ever makes the two names the same type, and including both headers here also shows
// that they can live in one translation unit.
static_assert(!std::is_same_v<RenderSettings, cli::RenderSettings>);

namespace {

using cli::ParseOutcome;
using cli::ParseRenderArguments;

using Args = std::vector<std::string>;

// Takes the arguments by value so that the output name can be appended to the caller's list. A
// refused line records a failure with the parser's text and carries on with default settings, so
// an empty optional is never dereferenced.
cli::RenderSettings Parse(Args args) {
    args.insert(args.end(), {"--output", "out.bmp"});
    ParseOutcome outcome = ParseRenderArguments(args);
    EXPECT_TRUE(outcome.settings) << outcome.text;
    return outcome.settings.value_or(cli::RenderSettings{});
}

TEST(RenderSettings, DefaultsDependOnTheFractal) {
    const cli::RenderSettings m = Parse({});
    EXPECT_EQ(m.fractal, FractalKind::Mandelbrot);
    EXPECT_EQ(m.width, 640);
    EXPECT_EQ(m.height, 512);
    EXPECT_EQ(m.iterations, 64);
    EXPECT_FALSE(m.centerX || m.zoom);
    EXPECT_EQ(m.palette, 1);
    EXPECT_TRUE(m.paletteColors.empty());
    EXPECT_EQ(m.threads, 0u);
    EXPECT_EQ(m.output, "out.bmp");

    // The same empty choice of options gives other defaults once the kind is Julia: 128 iterations
    // where the Mandelbrot set gets 64, and a seed.
    const cli::RenderSettings j = Parse({"--fractal", "julia"});
    EXPECT_EQ(j.fractal, FractalKind::Julia);
    EXPECT_EQ(j.iterations, 128);
    EXPECT_EQ(j.seedX, -0.4);
    EXPECT_EQ(j.seedY, 0.6);
}

TEST(RenderSettings, ValuesInBothSpellingsIncludingNegativeNumbers) {
    // In the second list the words after --center and --exponent begin with a dash themselves. The
    // parser has to take them as values and not as unknown options.
    for (const Args& args :
         {Args{"--center=-0.75,0.5", "--zoom=2.5", "--exponent=-2.5"},
          Args{"--center", "-0.75,0.5", "--zoom", "2.5", "--exponent", "-2.5"}}) {
        const cli::RenderSettings s = Parse(args);
        EXPECT_EQ(s.centerX, -0.75);
        EXPECT_EQ(s.centerY, 0.5);
        EXPECT_EQ(s.zoom, 2.5);
        EXPECT_EQ(s.exponent, -2.5);
    }
}

TEST(RenderSettings, EveryOptionReachesItsField) {
    // Several values sit on the edge of what is taken: 10 is the smallest width, a capital X
    // separates the sizes, zero is allowed for iterations and interval, and -.156 needs no leading
    // zero. The colours are split at runs of spaces or tabs, and blanks at either end add no empty
    // colour.
    const cli::RenderSettings s =
        Parse({"--fractal=julia", "--size", "802X10", "--iterations", "0", "--seed", "-0.8,-.156",
               "--palette-colors", " 0,0,0  1,2,3\t255,255,255 ", "--interval", "0", "--increment",
               "7.5", "--coloring", "smooth", "--blur", "strong", "--threads", "3"});
    EXPECT_EQ(s.width, 802);
    EXPECT_EQ(s.height, 10);
    EXPECT_EQ(s.iterations, 0);
    EXPECT_EQ(s.seedX, -0.8);
    EXPECT_EQ(s.seedY, -0.156);
    // Colours are stored flat, three bytes each in the order written, so three colours make nine
    // bytes.
    EXPECT_EQ(s.paletteColors, (std::vector<std::uint8_t>{0, 0, 0, 1, 2, 3, 255, 255, 255}));
    EXPECT_EQ(s.intervalSize, 0.0);
    EXPECT_EQ(s.increment, 7.5);
    EXPECT_TRUE(s.smoothColoring);
    EXPECT_EQ(s.blurMode, 2);
    EXPECT_EQ(s.threads, 3u);
    // Needs a command line of its own, because --palette together with --palette-colors is
    // refused.
    EXPECT_EQ(Parse({"--palette", "7"}).palette, 7);  // past the last: the renderer takes the last
}

TEST(RenderSettings, BadCommandLinesNameTheCulpritAndExitWith2) {
    struct Case {
        Args args;
        std::string fragment;
    };
    // A valid output name keeps the tested option the only fault in a row. Rows without it test
    // the output itself, except the last: there an empty --values is reported although the output
    // is missing as well.
    const std::string ok = "--output=a.bmp";
    // For the oversized views the refusal names the option that was given, or both when both were.
    // A zoom of 1e-300 is refused although its width is still a double: the square of a number
    // near 1e300 is not.
    const std::vector<Case> cases = {
        {{ok, "--bogus"}, "--bogus"},
        {{ok, "stray"}, "stray"},
        {{}, "--output"},
        {{"--output="}, "--output"},
        {{ok, "--size"}, "--size"},
        {{ok, "--size", "9x10"}, "--size: width '9' is below 10"},
        {{ok, "--size", "10x0"}, "--size: height '0' is below 1"},
        {{ok, "--size", "640"}, "--size: '640' is not of the form WxH"},
        {{ok, "--size", "64x48x2"}, "--size"},
        {{ok, "--size", "99999999999x10"}, "too large"},
        {{ok, "--size", "64.5x48"}, "not a whole number"},
        {{ok, "--fractal", "burningship"}, "--fractal: 'burningship' is not one of"},
        {{ok, "--center", "1"}, "--center"},
        {{ok, "--center", "nan,0"}, "--center: 'nan' is not a finite number"},
        {{ok, "--center", "0,inf"}, "--center"},
        {{ok, "--center", "0,1e999"}, "--center"},
        {{ok, "--center", "0.5x,0"}, "--center"},
        {{ok, "--zoom", "0"}, "--zoom"},
        {{ok, "--zoom", "-2"}, "--zoom"},
        {{ok, "--iterations", "-1"}, "--iterations"},
        {{ok, "--iterations", "3.5"}, "--iterations"},
        {{ok, "--exponent", "-inf"}, "--exponent"},
        {{ok, "--exponent", "1e6"}, "--exponent"},
        {{ok, "--seed", "0,0"}, "--seed: applies to --fractal julia only"},
        {{ok, "--fractal", "julia", "--seed", "x,1"}, "--seed"},
        {{ok, "--palette", "0"}, "--palette"},
        {{ok, "--palette", "two"}, "--palette"},
        {{ok, "--palette", "1", "--palette-colors", "0,0,0 1,1,1 2,2,2"}, "--palette"},
        {{ok, "--palette-colors", "0,0,0 1,1,1"}, "--palette-colors: needs at least 3"},
        {{ok, "--palette-colors", "0,0,0 1,1,256 2,2,2"}, "'1,1,256'"},
        {{ok, "--palette-colors", "0,0,0 -1,1,1 2,2,2"}, "'-1,1,1'"},
        {{ok, "--palette-colors", "0,0 1,1,1 2,2,2"}, "'0,0'"},
        {{ok, "--palette-colors", "0,0,0,0 1,1,1 2,2,2"}, "'0,0,0,0'"},
        {{ok, "--interval", "-1"}, "--interval"},
        {{ok, "--increment", "nan"}, "--increment"},
        {{ok, "--coloring", "fancy"}, "--coloring"},
        {{ok, "--blur", "heavy"}, "--blur"},
        {{ok, "--threads", "0"}, "--threads"},
        {{ok, "--threads", "2000"}, "--threads"},
        // An empty value is refused like any other bad one, in both spellings.
        {{ok, "--size", ""}, "--size: the value is empty"},
        {{ok, "--zoom="}, "--zoom: the value is empty"},
        {{ok, "--zoom", ""}, "--zoom: the value is empty"},
        {{ok, "--center", ""}, "--center: the value is empty"},
        {{ok, "--iterations", ""}, "--iterations: the value is empty"},
        {{ok, "--threads", ""}, "--threads: the value is empty"},
        {{ok, "--palette-colors", ""}, "--palette-colors: the value is empty"},
        {{ok, "--fractal", ""}, "--fractal: the value is empty"},
        {{"--output", ""}, "--output: the value is empty"},
        // Views whose bounds, span or squared points overflow would come out blank.
        {{ok, "--zoom", "1e-320"}, "--zoom: '1e-320' places a view too large"},
        {{ok, "--zoom", "1e-300"}, "--zoom: '1e-300' places a view too large"},
        {{ok, "--center", "1e300,0"}, "--center: '1e300,0' places a view too large"},
        {{ok, "--center", "1.7e308,0", "--zoom", "1e-8"}, "--center and --zoom:"},
        {{ok, "--fractal", "julia", "--center", "0,-1.7e308", "--zoom", "0.5"}, "--center and"},
        {{ok, "--values", "v.png"}, "--values: 'v.png' is not an OpenEXR file name (.exr)"},
        {{"--output", "v.EXR", "--values", "v.EXR"}, "--values: 'v.EXR' is the picture of"},
        {{"--values="}, "--values: the value is empty"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        // Called directly, since Parse would append an output name and hide the rows where that is
        // the fault.
        const ParseOutcome outcome = ParseRenderArguments(c.args);
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.text.find(c.fragment), std::string::npos) << outcome.text;
        // One line naming the fault, then the usage.
        EXPECT_EQ(std::count(outcome.text.begin(), outcome.text.end(), '\n'), 2) << outcome.text;
        // The leading newline ties the usage to the start of a line, so the fault has to end its
        // own line first. A message with a line break inside would fail the count above.
        EXPECT_NE(outcome.text.find("\nUsage: quilvane-render"), std::string::npos);
    }
}

// The accepted side of the limit tested in the refusal table. A coordinate of 1e150 squares to
// 1e300, below the largest double of about 1.8e308.
TEST(RenderSettings, ViewsNearTheLimitsOfDoublesAreTaken) {
    EXPECT_EQ(Parse({"--zoom", "1e-150"}).zoom, 1e-150);  // 1e150 wide: its squares still fit
    EXPECT_EQ(Parse({"--zoom", "1e300"}).zoom, 1e300);
    EXPECT_EQ(Parse({"--center", "1e150,-1e150"}).centerX, 1e150);
}

TEST(RenderSettings, HelpListsEveryOption) {
    // Help is answered without the otherwise required --output, and it exits with 0 although no
    // settings come back.
    const ParseOutcome outcome = ParseRenderArguments({"--help"});
    EXPECT_FALSE(outcome.settings);
    EXPECT_EQ(outcome.exitCode, 0);
    // The list is kept by hand, so a new option is checked here only once it has been added.
    for (const char* option :
         {"--fractal", "--size", "--center", "--zoom", "--iterations", "--exponent", "--seed",
          "--palette", "--palette-colors", "--interval", "--increment", "--coloring", "--blur",
          "--threads", "--output", "--values"}) {
        EXPECT_NE(outcome.text.find(option), std::string::npos) << option;
    }
}

}  // namespace
