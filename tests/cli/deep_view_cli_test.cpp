// The command line of deep views: numbers of any length read as typed, the deep path where
// doubles no longer set the pixels apart, and what it cannot draw refused by option.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/animation_job.h"
#include "cli/animation_settings.h"
#include "cli/render_job.h"
#include "cli/render_settings.h"

namespace {

using namespace cli;

using Args = std::vector<std::string>;

// Appends the output to its own copy, so the cases list only what concerns the view and must not
// name an output themselves. The outcome is returned unchecked because both accepted and refused
// lines pass through here.
ParseOutcome Outcome(Args args) {
    args.insert(args.end(), {"--output", "out.bmp"});
    return ParseRenderArguments(args);
}

// Two adjacent literals that the compiler joins into one number of well over a hundred digits. It
// stays text because a double would keep only about the first seventeen.
const std::string kLongX =
    "-0.74364390513242272651486197718168575332644821638333786024319017634577"
    "622680877577777252216008344422189006583290094946416305276364880703148";

// Follows long numbers from the command line into the settings, where they are held as text, and
// on into the view, where they are multiple-precision numbers. The last part checks that a
// shallower zoom does not take this path.
TEST(DeepViewCommandLine, DeepViewsKeepTheirNumbersAsTyped) {
    const ParseOutcome deep = Outcome({"--center", kLongX + ",0.1318266671190834582625597170160521",
                                       "--zoom", "1e1000", "--exponent", "3"});
    ASSERT_TRUE(deep.settings) << deep.text;
    ASSERT_TRUE(deep.settings->deep);
    EXPECT_EQ(deep.settings->deep->centerX, kLongX);
    // Compared as text, since 1e1000 is far beyond the largest double, about 1.8e308.
    EXPECT_EQ(deep.settings->deep->zoom, "1e1000");
    // The digits past a double's reach arrive in the view.
    const DeepView view = RequestedDeepView(*deep.settings);
    // Telling points apart at a zoom of 1e1000 takes about 1000 decimal digits, and 1000 times
    // log2(10) is about 3322 bits.
    EXPECT_GT(view.centerX.Bits(), 3300);
    EXPECT_NE(view.centerX.ToDouble(), 0);

    // A Julia seed of more digits than a double holds reaches the view with them.
    const std::string seedX = "-0.4000000000000000000000000000001";
    const ParseOutcome julia = Outcome(
        {"--fractal", "julia", "--center", "0.5,0.5", "--zoom", "1e50", "--seed", seedX + ",0.6"});
    ASSERT_TRUE(julia.settings && julia.settings->deep) << julia.text;
    EXPECT_EQ(julia.settings->deep->seedX, seedX);
    const DeepView juliaView = RequestedDeepView(*julia.settings);
    // The double nearest -0.4 lies about 2.2e-17 below it, while the typed seed lies only 1e-31
    // below, so the seed is the greater of the two. Had it passed through a double on the way, it
    // would have rounded to that same value and compared equal.
    EXPECT_GT(mpfr_cmp_d(juliaView.seedX.get(), -0.4), 0);
    EXPECT_EQ(juliaView.seedY.ToDouble(), 0.6);

    // Where doubles still separate the pixels, the doubles as ever.
    const ParseOutcome shallow =
        Outcome({"--center", "-0.743643887037151,0.131825904205330", "--zoom", "1e9"});
    ASSERT_TRUE(shallow.settings);
    // At a zoom of 1e9 the deep part stays empty and the plain double fields carry the view.
    EXPECT_FALSE(shallow.settings->deep);
    EXPECT_EQ(shallow.settings->centerX, -0.743643887037151);
    EXPECT_EQ(shallow.settings->zoom, 1e9);
}

TEST(DeepViewCommandLine, WhatTheDeepPathCannotDrawIsRefusedByOption) {
    // The value is simply 1, but with its 10000 zeros it is 10002 characters long, so it is the
    // length that gets refused and not the size.
    const std::string far = "--center=0," + std::string("1.") + std::string(10000, '0');
    // The rows lie on or beyond the deep path's limits: an exponent that is fractional or below 2,
    // a zoom one power of ten past 1e10000, numbers that are too long or malformed, and a centre
    // of 1e400 that no double can hold.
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
        {{"--fractal", "julia", "--seed", "0," + std::string(10001, '1')},
         "--seed: a number of more than 10000 characters"},
        {{"--zoom", "1e100", "--center", "0,1e-5x"}, "--center: '1e-5x' is not a finite number"},
        {{"--zoom", "1e100", "--center", "1e400,0"}, "--center and --zoom: '1e400,0' and"},
    };
    for (const auto& c : cases) {
        // Traces the fragment and not the arguments, some of which run to ten thousand characters.
        SCOPED_TRACE(c.fragment);
        const ParseOutcome outcome = Outcome(c.args);
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.text.find(c.fragment), std::string::npos) << outcome.text;
        EXPECT_EQ(std::count(outcome.text.begin(), outcome.text.end(), '\n'), 2) << outcome.text;
    }
}

// Renders one deep picture with one thread and then with four, and requires the same bytes, so the
// way the work is shared out must not show in the result.
TEST(DeepViewCommandLine, RendersThroughThePoolAlikeForAnyThreadCount) {
    Args args = {"--center", "0,1", "--zoom", "1e500", "--size", "40x32", "--iterations", "3000"};
    std::vector<std::uint8_t> pictures[2];
    for (int i = 0; i < 2; ++i) {
        Args withThreads = args;
        withThreads.insert(withThreads.end(), {"--threads", i == 0 ? "1" : "4"});
        const ParseOutcome parsed = Outcome(withThreads);
        ASSERT_TRUE(parsed.settings && parsed.settings->deep) << parsed.text;
        const auto renderer = MakeRendererFor(*parsed.settings);
        // Overwritten by each progress call, so after the render it holds the last percentage
        // reported, which must be 100.
        int last = 0;
        RenderPicture(*renderer, parsed.settings->threads, [&](int percent) { last = percent; });
        EXPECT_EQ(last, 100);
        EXPECT_TRUE(renderer->done.load());
        // Copied out before the renderer goes out of scope at the end of the iteration. The size
        // is that of --size 40x32 at three bytes a pixel, 3840 in all, and must follow that
        // option.
        pictures[i].assign(renderer->pixels, renderer->pixels + 40 * 32 * 3);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    // Not one colour: the picture shows the structure around c = i.
    EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), pictures[0][0]),
              static_cast<long>(pictures[0].size()));
}

// Keeps every frame it is given.
struct KeptFrames : FrameSink {
    // Must be set to the size of one frame before the first Add, which receives a pointer without
    // a length; left at 0, every kept frame would be empty.
    std::size_t bytes = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    // Copies the pixels, so a frame stays intact even if the caller reuses its buffer for the next
    // one.
    WriteStatus Add(const std::uint8_t* pixels) override {
        frames.emplace_back(pixels, pixels + bytes);
        return {};
    }
    WriteStatus Finish() override { return {}; }
};

// Renders one still picture as the reference for an animation's frame. The two threads need not
// match the animation's three, since the picture does not depend on their number.
std::vector<std::uint8_t> Picture(const RenderSettings& s) {
    const auto renderer = MakeRendererFor(s);
    RenderPicture(*renderer, 2);
    return {renderer->pixels, renderer->pixels + PixelBuffer::ByteCount(s.width, s.height)};
}

// Each frame of an exponent or a Julia animation of a deep view is the deep picture of its
// exponent or seed, whatever the number of frames in flight.
TEST(DeepViewCommandLine, AnimationFramesAreTheDeepPicturesOfTheirFrames) {
    const Args view = {"--size", "32x24", "--iterations", "2000", "--threads", "3"};
    // The exponent animation goes from 2 to 4 in 3 frames, which gives 2, 3 and 4, all whole as
    // the deep path requires. The seed path has three points, hence two segments of 2 frames, 4 in
    // all.
    const std::vector<Args> animations = {
        {"--animation", "exponent", "--frames", "3", "--exponents", "2,4", "--center", "0,1",
         "--zoom", "1e30"},
        // Around the repelling fixed point of the first seed, on its Julia set at any zoom.
        {"--animation", "julia", "--seed-path",
         "-0.75,0.1 -0.75,0.1000000000000005 -0.7500000000000005,0.1000000000000005",
         "--frames-per-segment", "2", "--center", "1.5012461141278126,-0.04993777183700243",
         "--zoom", "1e13"},
    };
    for (const Args& animation : animations) {
        SCOPED_TRACE(animation[1]);
        Args args = animation;
        args.insert(args.end(), view.begin(), view.end());
        args.insert(args.end(), {"--output", "frames%d.bmp"});
        const AnimationParseOutcome parsed = ParseAnimationArguments(args);
        ASSERT_TRUE(parsed.settings) << parsed.text;
        const AnimationSettings& s = *parsed.settings;
        // Without this the comparison could pass on ordinary double pictures and say nothing of
        // the deep path.
        ASSERT_TRUE(s.picture.deep);
        const SettingsFrames frames(s);
        // One frame at a time, then four at once, which is at least as many as either animation
        // has.
        for (const int inFlight : {1, 4}) {
            KeptFrames sink;
            sink.bytes = PixelBuffer::ByteCount(32, 24);
            ASSERT_TRUE(RenderAnimation(s, sink, {}, inFlight).ok());
            // Fatal, because the loop below indexes the kept frames by frame number.
            ASSERT_EQ(sink.frames.size(), static_cast<std::size_t>(s.FrameCount()));
            for (int k = 0; k < s.FrameCount(); ++k) {
                // The frame's exponent and seed, by the animation's own rule.
                const auto probe = MakeRendererFor(s.picture);
                // The probe is never rendered: the rule only sets frame k's exponent and seed on
                // it, to be read back below.
                frames.frameRule().Apply(*probe, k);
                // Starts from the animation's own picture, so that size, centre, zoom and
                // iterations agree and only the exponent and seed change.
                RenderSettings single = s.picture;
                single.exponent = probe->exponent;
                single.seedX = probe->View().seedX;
                single.seedY = probe->View().seedY;
                EXPECT_EQ(sink.frames[k], Picture(single)) << "frame " << k << " of " << inFlight;
            }
            // Guards the comparison above, which would also hold if the exponent or seed had no
            // effect and all frames were alike.
            EXPECT_NE(sink.frames.front(), sink.frames.back());
            EXPECT_NE(sink.frames[0], sink.frames[1]);
        }
    }
}

// The exponents are spread evenly from first to last, so each step is the difference divided by
// one less than the number of frames. From 2 to 5 in 10 frames the step is 3/9 and frame 1 has
// 2.333; in 4 frames it is 1 and every exponent is whole, hence the advice in the first message.
TEST(DeepViewCommandLine, AnExponentAnimationPastTheDoublesTakesWholeExponentsOnly) {
    const Args deep = {"--center", "0,1",   "--zoom",      "1e30",
                       "--output", "a.mkv", "--animation", "exponent"};
    const struct {
        Args args;
        // The third message ends in a line break right after the reason: starting from 2.5, no
        // number of frames makes every exponent whole, so none is suggested.
        std::string message;
    } cases[] = {
        {{"--frames", "10", "--exponents", "2,5"},
         "--exponents: '2,5': frame 1 has the exponent 2.3333333333333335, and at this depth the "
         "deep path takes only whole exponents of 2 or more (a fractional power cannot be "
         "perturbed); --frames 4 gives whole ones"},
        {{"--frames", "3", "--exponents", "1,3"},
         "--exponents: '1,3': frame 0 has the exponent 1,"},
        {{"--frames", "2", "--exponents", "2.5,3"},
         "frame 0 has the exponent 2.5, and at this depth the deep path takes only whole "
         "exponents of 2 or more (a fractional power cannot be perturbed)\n"},
        {{"--frames", "5", "--exponents", "3,3.5"}, "frame 1 has the exponent 3.125"},
    };
    for (const auto& c : cases) {
        Args args = deep;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const AnimationParseOutcome outcome = ParseAnimationArguments(args);
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.text.find(c.message), std::string::npos) << outcome.text;
    }
    // Whole steps, and one exponent throughout, are drawn.
    for (const Args& ok : {Args{"--frames", "4", "--exponents", "2,5"},
                           Args{"--frames", "200000", "--exponents", "3,3"}}) {
        Args args = deep;
        args.insert(args.end(), ok.begin(), ok.end());
        // The second element is the number of frames, which tells the two lines apart in a
        // failure. The 200000 frames pass because an unchanging exponent of 3 is whole in all of
        // them.
        EXPECT_TRUE(ParseAnimationArguments(args).settings) << ok[1];
    }
}

}  // namespace
