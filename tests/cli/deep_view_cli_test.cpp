// The command line of deep views: numbers of any length read as typed, the deep path where
// doubles no longer set the pixels apart, and what it cannot draw refused by option.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/render_job.h"
#include "cli/render_settings.h"

namespace {

using namespace cli;

using Args = std::vector<std::string>;

// Adds an output to the options under test and returns the outcome unopened, so that both accepted
// and refused command lines can use it.
ParseOutcome Outcome(Args args) {
    args.insert(args.end(), {"--output", "out.bmp"});
    return ParseRenderArguments(args);
}

// The two literals join into one number. It has far more digits than the 17 or so that matter to a
// double, so any step through a double would show.
const std::string kLongX =
    "-0.74364390513242272651486197718168575332644821638333786024319017634577"
    "622680877577777252216008344422189006583290094946416305276364880703148";

TEST(DeepViewCommandLine, DeepViewsKeepTheirNumbersAsTyped) {
    const ParseOutcome deep = Outcome({"--center", kLongX + ",0.1318266671190834582625597170160521",
                                       "--zoom", "1e1000", "--exponent", "3"});
    ASSERT_TRUE(deep.settings) << deep.text;
    ASSERT_TRUE(deep.settings->deep);
    // Compared as text: the settings keep the characters that were typed, and become numbers only
    // in RequestedDeepView.
    EXPECT_EQ(deep.settings->deep->centerX, kLongX);
    EXPECT_EQ(deep.settings->deep->zoom, "1e1000");
    // The digits past a double's reach arrive in the view.
    const DeepView view = RequestedDeepView(*deep.settings);
    // A zoom of 1e1000 alone asks for about 1000 * 3.32 = 3322 binary digits, as a decimal digit
    // is worth some 3.32 bits. A centre with fewer bits could not set neighbouring pixels apart.
    EXPECT_GT(view.centerX.Bits(), 3300);
    EXPECT_NE(view.centerX.ToDouble(), 0);

    // A Julia seed of more digits than a double holds reaches the view with them.
    const std::string seedX = "-0.4000000000000000000000000000001";
    const ParseOutcome julia = Outcome(
        {"--fractal", "julia", "--center", "0.5,0.5", "--zoom", "1e50", "--seed", seedX + ",0.6"});
    ASSERT_TRUE(julia.settings && julia.settings->deep) << julia.text;
    EXPECT_EQ(julia.settings->deep->seedX, seedX);
    const DeepView juliaView = RequestedDeepView(*julia.settings);
    // The double nearest to -0.4 is about -0.40000000000000002, a little below the typed seed,
    // which differs from -0.4 only in its 31st decimal. A seed that kept its digits therefore
    // compares greater; one rounded to a double would compare equal.
    EXPECT_GT(mpfr_cmp_d(juliaView.seedX.get(), -0.4), 0);
    EXPECT_EQ(juliaView.seedY.ToDouble(), 0.6);

    // Where doubles still separate the pixels, the doubles as ever.
    const ParseOutcome shallow =
        Outcome({"--center", "-0.743643887037151,0.131825904205330", "--zoom", "1e9"});
    ASSERT_TRUE(shallow.settings);
    // An empty deep member is what sends a picture down the path of doubles, so a zoom of 1e9 must
    // leave it empty.
    EXPECT_FALSE(shallow.settings->deep);
    EXPECT_EQ(shallow.settings->centerX, -0.743643887037151);
    EXPECT_EQ(shallow.settings->zoom, 1e9);
}

TEST(DeepViewCommandLine, WhatTheDeepPathCannotDrawIsRefusedByOption) {
    // The number is just 1 with 10000 zeros after the point, 10002 characters in all. Its value is
    // harmless, so only its length can be the reason for the refusal.
    const std::string far = "--center=0," + std::string("1.") + std::string(10000, '0');
    const struct {
        Args args;
        std::string fragment;
    } cases[] = {
        {{"--zoom", "1e100", "--exponent", "2.5"},
         "--exponent: '2.5' at this depth: the deep path takes only whole exponents"},
        {{"--zoom", "1e100", "--exponent", "1"}, "--exponent: '1' at this depth"},
        {{"--zoom", "1e10001"}, "--zoom: the zoom goes beyond 1e10000"},
        {{"--zoom", "1e" + std::string(9999, '9')}, "--zoom"},  // past MPFR's own range
        {{"--zoom", "1e100", far}, "--center: a number of more than 10000 characters"},
        {{"--zoom", "1e100", "--center", "0,1e-5x"}, "--center: '1e-5x' is not a finite number"},
        {{"--zoom", "1e100", "--center", "1e400,0"}, "--center and --zoom: '1e400,0' and"},
    };
    // As for other refusals: no settings, exit code 2, the option named in the text, and exactly
    // two line ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        const ParseOutcome outcome = Outcome(c.args);
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.text.find(c.fragment), std::string::npos) << outcome.text;
        EXPECT_EQ(std::count(outcome.text.begin(), outcome.text.end(), '\n'), 2) << outcome.text;
    }
}

TEST(DeepViewCommandLine, RendersThroughThePoolAlikeForAnyThreadCount) {
    // The zoom of 1e500 lies beyond the largest double, about 1.8e308, so this scene can be drawn
    // only by the deep path.
    Args args = {"--center", "0,1", "--zoom", "1e500", "--size", "40x32", "--iterations", "3000"};
    std::vector<std::uint8_t> pictures[2];
    for (int i = 0; i < 2; ++i) {
        Args withThreads = args;
        withThreads.insert(withThreads.end(), {"--threads", i == 0 ? "1" : "4"});
        const ParseOutcome parsed = Outcome(withThreads);
        // Both parts are checked before use: the settings must exist and must have chosen the deep
        // path, or the comparison below would say nothing about it.
        ASSERT_TRUE(parsed.settings && parsed.settings->deep) << parsed.text;
        const auto renderer = MakeRendererFor(*parsed.settings);
        int last = 0;
        // Keeps just the latest percentage, which must be 100 once RenderPicture has returned.
        RenderPicture(*renderer, parsed.settings->threads, [&](int percent) { last = percent; });
        EXPECT_EQ(last, 100);
        EXPECT_TRUE(renderer->done.load());
        // Copied out, because the renderer is destroyed at the end of each round. The picture has
        // 3 bytes a pixel and no padding: 40 * 32 * 3 = 3840 bytes.
        pictures[i].assign(renderer->pixels, renderer->pixels + 40 * 32 * 3);
    }
    // The number of threads may change how the work is shared out, never a byte of the result.
    EXPECT_EQ(pictures[0], pictures[1]);
    // Not one colour: the picture shows the structure around c = i.
    EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), pictures[0][0]),
              static_cast<long>(pictures[0].size()));
}

}  // namespace
