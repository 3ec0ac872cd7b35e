/*
 * Checks which parameters each frame of an animation gets before anything is rendered. Exponents
 * run linearly between their end values, while bounds and iteration limits follow the curve
 * through the keys. A flight's last segment divides by one step fewer than the others, so that its
 * final frame reaches the last key. Julia frames take their seeds straight from the seed path.
 */
#include "core/anim/frame_rules.h"

#include <gtest/gtest.h>

#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"
#include "tests/core/anim/test_keys.h"

namespace {

ZoomPath PathOf(std::initializer_list<PathKey> keys) {
    ZoomPath path;
    path.Clear();
    for (const PathKey& k : keys) {
        path.AddKey(k);
    }
    return path;
}

}  // namespace

TEST(FrameRules, ExponentSequence) {
    EXPECT_EQ(ExponentOfFrame(2, 3, 40, 0), 2);
    // Forty frames have 39 gaps, so a step is 1/39 and frame 39 is exactly the final value.
    EXPECT_EQ(ExponentOfFrame(2, 3, 40, 1), 1.0 / 39 + 2);
    EXPECT_EQ(ExponentOfFrame(2, 3, 40, 39), 3);
    EXPECT_EQ(ExponentOfFrame(2.5, 7, 1, 0), 2.5);  // one frame: the final value plays no part
    double previous = ExponentOfFrame(3, 2, 40, 0);
    for (int k = 1; k < 40; ++k) {
        const double e = ExponentOfFrame(3, 2, 40, k);
        EXPECT_LT(e, previous) << k;
        previous = e;
    }
    EXPECT_EQ(previous, 2);
}

TEST(FrameRules, ThreeKeyFlightWithFourFramesBetweenSteps) {
    // Eight frames for two segments. Frame 4 counts as number 3 on steps of 3: trunc(3 x 3 / 2) =
    // 4, and 4/3 + 1 is the parameter listed for it.
    const ZoomPath path =
        PathOf({BoundsKey(-2.25, 0.75, -1.25, 1.25, 2, 64), BoundsKey(-1.5, 0, -0.5, 0.7, 3, 100),
                BoundsKey(-0.8, -0.6, 0.1, 0.26, 5, 300)});
    // Frame numbers 0..3 on steps of 4, then 3..6 on steps of 3.
    const double parameters[8] = {1, 1.25, 1.75, 2, (1.0 / 3 + 1) + 1, 3, (1.0 / 3 + 2) + 1, 4};
    // Exponents are linear within a segment. The first divides by 4 and stops at 2.75, and the
    // second divides by 3 and so reaches 5.
    const double exponents[8] = {2, (1.0 * 1) / 4 + 2, (1.0 * 2) / 4 + 2, (1.0 * 3) / 4 + 2,
                                 3, (2.0 * 1) / 3 + 3, (2.0 * 2) / 3 + 3, 5};
    for (int k = 0; k < 8; ++k) {
        const FractalView v = MoveFrameView(path, 3, 4, k);
        const FractalView curve = path.Evaluate(parameters[k]);
        SCOPED_TRACE(k);
        ExpectBounds(v, curve);
        EXPECT_EQ(v.exponent, exponents[k]);
        EXPECT_EQ(v.zoom, 1);  // not produced: frames keep their source's zoom
    }
    ExpectBounds(MoveFrameView(path, 3, 4, 0), path.KeyAt(0));
    ExpectBounds(MoveFrameView(path, 3, 4, 7), path.KeyAt(2));
}

TEST(FrameRules, TwoKeysLandOnTheLastKeyAndEqualExponentsStayExact) {
    const double exponent = 2.7;
    const ZoomPath path = PathOf({BoundsKey(-2.25, 0.75, -1.25, 1.25, exponent, 64),
                                  BoundsKey(-1, -0.5, -0.2, 0.2, exponent, 100)});
    for (int k = 0; k < 24; ++k) {
        // 2.7 has no exact binary form, so weighting and dividing it could shift its last bits.
        // With equal ends the linear rule adds zero and keeps it exact.
        EXPECT_EQ(MoveFrameView(path, 2, 24, k).exponent, exponent) << k;
    }
    ExpectBounds(MoveFrameView(path, 2, 24, 23), path.KeyAt(1));
    // trunc(23 x 2 / 1) / 23 + 1 is exactly 3, the parameter at which only the second key has
    // weight.
    EXPECT_EQ(FrameParameter(23, 2, 23), 3);
    // The limits pass through truncated blends: near the start the truncation of
    // 0.5795... * 64 to 37 takes frame 1 below both keys (37 / 0.5833... = 63.4...).
    EXPECT_EQ(MoveFrameView(path, 2, 24, 0).iterations, 64);
    EXPECT_EQ(MoveFrameView(path, 2, 24, 1).iterations, 63);
    EXPECT_EQ(path.Evaluate(1.5).iterations, 68);
}

TEST(FrameRules, OneFrameBetweenStepsKeepsOneInTheLastSegment) {
    const ZoomPath path =
        PathOf({BoundsKey(-2, 1, -1, 1, 2, 64), BoundsKey(-1, 0, -0.5, 0.5, 2, 64),
                BoundsKey(-0.5, 0, -0.2, 0.2, 4, 64)});
    // One step fewer would leave zero steps to divide by, so the last segment keeps one. The
    // parameter is trunc(1.5) / 1 + 1 = 2, short of the last key.
    const FractalView last = MoveFrameView(path, 3, 1, 1);
    ExpectBounds(last, path.Evaluate(FrameParameter(1, 3, 1)));
    EXPECT_EQ(last.exponent, 2);  // the segment's first frame
    EXPECT_TRUE(std::isfinite(last.xMin));
}

TEST(FrameRules, DefaultSeedPathFrames) {
    const auto path = MakeDefaultSeedPath();
    EXPECT_EQ(path->FrameCount(), 24);
    EXPECT_EQ(JuliaFrameSeed(*path, 0), (PlanePoint{-0.4, 0.6}));
    const PlanePoint seed12 = JuliaFrameSeed(*path, 12);
    EXPECT_NEAR(seed12.x, -0.3, 1e-15);
    EXPECT_NEAR(seed12.y, 0.7, 1e-15);
    // Frame 6 of 24 on two points has parameter 1 + 12/24.
    EXPECT_EQ(JuliaFrameSeed(*path, 6), path->Evaluate(1.5));
}
