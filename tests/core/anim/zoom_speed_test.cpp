/*
 * Checks flights whose zoom grows by one factor per frame while the centre moves by equal
 * distances on screen. The first tests work on pairs of places in MPFR numbers, because centres
 * and zooms at 1e100 need far more digits than a double has. The next ones take whole paths of
 * keys, deciding when constant speed applies and which flights are refused. The last renders a
 * dive and compares every frame with a picture made separately.
 */
#include "core/anim/zoom_speed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/anim/frame_rules.h"
#include "core/anim/zoom_path.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/fractal.h"
#include "core/engine/renderers.h"
#include "tests/core/anim/test_keys.h"

namespace {

// Coordinates come as text, so digits beyond a double's precision are not lost on the way in. A
// failed read is recorded but does not stop the test.
DeepPlace Place(const char* x, const char* y, const char* zoom, int height = 128) {
    DeepPlace p;
    EXPECT_TRUE(ReadDeepPlace(x, y, zoom, height, p));
    return p;
}

// |a - b| / scale in doubles, where the difference itself may lie past them.
double Apart(const MpReal& a, const MpReal& b, const MpReal& scale) {
    // The extra 64 bits beyond the finer operand keep the subtraction from rounding away the small
    // difference being measured. The conversion to double comes only after the division by scale.
    MpReal d(std::max(a.Bits(), b.Bits()) + 64);
    mpfr_sub(d.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_div(d.get(), d.get(), scale.get(), MPFR_RNDN);
    return std::fabs(d.ToDouble());
}

TEST(ZoomSpeed, EveryStepZoomsByOneFactorAndMovesOneScreenDistance) {
    // The last two cases are the delicate ones. With a factor of exactly 1, a closed formula for
    // the sum of the steps would divide zero by zero, and with a factor barely above 1 it would
    // lose most of its digits.
    struct Case {
        const char* name;
        DeepPlace from, to;
    } cases[] = {
        {"in by 1e100", Place("-0.75", "0", "1"),
         Place("-0.7436438870371587", "0.1318259042", "1e100")},
        {"out by 1e40", Place("0.3", "0.0001", "1e45"), Place("0.2", "0.01", "1e5")},
        {"a pan at one zoom", Place("-1", "0", "1000"), Place("-1.003", "0.002", "1000")},
        {"in by a hair", Place("-1", "0", "1000"), Place("-1.003", "0.002", "1000.000000001")},
    };
    constexpr int steps = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // About 180 decimal digits, well beyond what a centre at 1e100 needs.
        const long bits = 600;
        std::vector<DeepPlace> at;
        // Both ends are included, so twelve steps give thirteen places.
        for (int k = 0; k <= steps; ++k) {
            at.push_back(ConstantSpeedPlace(c.from, c.to, k, steps, bits));
        }
        EXPECT_EQ(at.front(), c.from);
        EXPECT_EQ(at.back(), c.to);
        // The distance of a step in screen widths (zoom / 3 of them a unit).
        const MpReal unit(bits, 1);
        // Adds the two axis distances instead of taking a root. On a straight line both axes
        // shrink in the same proportion, so the sum is constant whenever the true distance is.
        const auto widths = [&](int k) {
            return (Apart(at[k + 1].centerX, at[k].centerX, unit) +
                    Apart(at[k + 1].centerY, at[k].centerY, unit)) *
                   at[k].zoom.ToDouble() / 3;
        };
        // Subtracting a zero leaves the plain quotient of two neighbouring zooms. For 1e100 in
        // twelve steps it is 10^(100/12), about 2.2e8, hence the relative tolerance.
        const double ratio = Apart(at[1].zoom, MpReal(bits), at[0].zoom);
        for (int k = 0; k < steps; ++k) {
            EXPECT_NEAR(Apart(at[k + 1].zoom, MpReal(bits), at[k].zoom), ratio, 1e-12 * ratio);
            EXPECT_NEAR(widths(k), widths(0), 1e-9 * widths(0)) << k;
        }
    }
}

TEST(ZoomSpeed, ADeepFrameStandsWithinAMillionthOfItsPixel) {
    // From the whole set to 1e100 off-centre: a centre computed with too few bits drifts by
    // many pixels in the deep frames.
    const DeepPlace from = Place("-0.75", "0", "1");
    const DeepPlace to =
        Place("-0.74364388703715870475219150611477", "0.13182590420531197049", "1e100");
    // The precision follows the deeper end and serves the whole flight, shallow frames included.
    const long bits = DeepPrecision(to.zoom, 128);
    for (int k : {1, 60, 100, 119}) {
        const DeepPlace at = ConstantSpeedPlace(from, to, k, 120, bits);
        // The same place with 200 more bits serves as the exact answer, so the difference is the
        // rounding error of the working precision.
        const DeepPlace finer = ConstantSpeedPlace(from, to, k, 120, bits + 200);
        MpReal pixel(bits + 200);
        // The view is 3 / zoom wide, spread over the 160 pixels that go with a height of 128.
        mpfr_ui_div(pixel.get(), 3, finer.zoom.get(), MPFR_RNDN);
        mpfr_div_ui(pixel.get(), pixel.get(), 160, MPFR_RNDN);
        EXPECT_LT(Apart(at.centerX, finer.centerX, pixel), 1e-6) << k;
        EXPECT_LT(Apart(at.centerY, finer.centerY, pixel), 1e-6) << k;
        EXPECT_LT(Apart(at.zoom, finer.zoom, finer.zoom), 1e-30) << k;
    }
}

TEST(ZoomSpeed, ADiveKeepsItsDeeperKeysCentre) {
    const DeepPlace shallow = Place("0.25000000000000000000000000000000001", "0", "1", 128);
    const DeepPlace deep = Place("0.25000000000000000000000000000000001", "0", "1e40", 128);
    // The shallow key holds the centre rounded.
    ASSERT_EQ(mpfr_equal_p(shallow.centerX.get(), deep.centerX.get()), 0);
    // The centres differ bit for bit and still count as one, in either order, because the shallow
    // key only lacks digits.
    EXPECT_TRUE(OneCentre(shallow, deep));
    EXPECT_TRUE(OneCentre(deep, shallow));
    EXPECT_FALSE(OneCentre(Place("0.26", "0", "1"), deep));
    const long bits = deep.centerX.Bits();
    // Only the frames between the keys. Blending the two centres would carry the shallow key's
    // rounding into the deep frames, so they must hold the deeper centre to the last bit.
    for (int k = 1; k < 5; ++k) {
        const DeepPlace at = ConstantSpeedPlace(shallow, deep, k, 5, bits);
        EXPECT_EQ(mpfr_equal_p(at.centerX.get(), deep.centerX.get()), 1) << k;
        EXPECT_EQ(mpfr_equal_p(at.centerY.get(), deep.centerY.get()), 1) << k;
    }
}

ZoomPath PathOf(const std::vector<PathKey>& keys) {
    ZoomPath path;
    path.Clear();
    for (const PathKey& k : keys) {
        path.AddKey(k);
    }
    return path;
}

TEST(ConstantSpeedFrames, KeysAreFramesAndEqualRatiosGiveOneFactorThroughout) {
    // Three drags of 10x each: the ends are the keys as recorded, every frame 10^(1/8) deeper.
    const std::vector<PathKey> keys = {
        BoundsKey(-2.25, 0.75, -1.25, 1.25, 2, 64), PlacedView(-0.75, 0.1, 10, 100, 2),
        PlacedView(-0.76, 0.1, 100, 150, 2), PlacedView(-0.761, 0.101, 1000, 200, 2)};
    const ZoomPath path = PathOf(keys);
    // These keys all fit in doubles, so constant speed applies only when asked for.
    EXPECT_FALSE(AtConstantSpeed(path, 4, ZoomSpeed::Curve));
    EXPECT_TRUE(AtConstantSpeed(path, 4, ZoomSpeed::Constant));
    constexpr int perStep = 8, frames = 3 * perStep;
    std::vector<PathKey> at;
    for (int k = 0; k < frames; ++k) {
        at.push_back(ConstantSpeedFrame(path, 4, perStep, k, 128));
    }
    // Compared whole: the end frames are the recorded keys, not values computed back from their
    // zooms.
    EXPECT_EQ(at.front(), keys.front());
    EXPECT_EQ(at.back(), keys.back());
    // 23 steps over three decades, across the keys as between them.
    const double factor = std::pow(10, 3.0 / (frames - 1));
    for (int k = 0; k + 1 < frames; ++k) {
        EXPECT_NEAR(at[k + 1].view.zoom / at[k].view.zoom, factor, 1e-9 * factor) << k;
    }
    // Frame 12 stands 12 x 3 / 23 = 1 + 13/23 keys along: 100 + 50 x 13 / 23 iterations.
    EXPECT_EQ(at[12].view.iterations, 128);
}

TEST(ConstantSpeedFrames, AFlightPastDoublesKeepsOneWholeExponentBesideItsDeepKeys) {
    const PathKey deep = PathKey::AtPlace(Place("-1.75", "0", "1e30"), 500, 2);
    const PathKey shallow = PlacedView(-1.75, 0, 1, 100, 2);
    PathKey other = shallow;
    other.view.exponent = 3;
    PathKey fractional = deep;
    fractional.view.exponent = 2.5;
    // One key at 1e30 is enough to make the flight run at constant speed although the curve was
    // asked for.
    EXPECT_TRUE(AtConstantSpeed(PathOf({shallow, deep}), 2, ZoomSpeed::Curve));
    // An empty text means that the flight can be made.
    EXPECT_EQ(FlightProblem(PathOf({shallow, deep}), 2, FractalKind::Mandelbrot, 160, 128), "");
    // Exponents 3 and 2 differ beside a deep key. The next flight has equal exponents but is
    // refused because 2.5 is not whole.
    EXPECT_NE(FlightProblem(PathOf({other, deep}), 2, FractalKind::Mandelbrot, 160, 128), "");
    EXPECT_NE(FlightProblem(PathOf({fractional, fractional}), 2, FractalKind::Mandelbrot, 160, 128),
              "");
    // Shallow keys take any exponent.
    EXPECT_EQ(FlightProblem(PathOf({other, shallow}), 2, FractalKind::Mandelbrot, 160, 128), "");
}

// Copies the bytes out, three per pixel, so the result does not depend on what later happens to
// the renderer.
std::vector<std::uint8_t> Pixels(CFractal& f) {
    f.Render(0, 1);
    const std::uint8_t* p = f.pixels;
    return {p, p + static_cast<std::size_t>(f.width) * f.height * 3};
}

TEST(ConstantSpeedFrames, ADiveDrawsEachFrameAsItsPictureFromOneReference) {
    constexpr int width = 160, height = 128;
    const char* x = "-0.743643887037158704752191506114774";
    const char* y = "0.131825904205311970493132056385139";
    const ZoomPath path = PathOf({PathKey::AtPlace(Place(x, y, "1", height), 400, 2),
                                  PathKey::AtPlace(Place(x, y, "1e30", height), 400, 2)});
    // Two keys with eight frames between them: 30 decades in seven gaps, a little over four
    // decades each.
    AnimationDescription d{.kind = AnimationKind::Zoom, .steps = 2, .framesPerStep = 8};
    const AnimationFrames rule(d, &path, nullptr);
    RendererSettings settings = DefaultSettings(FractalKind::Mandelbrot, width, height);
    std::unique_ptr<CFractal> frame = MakeRenderer(settings, nullptr);
    int deepFrames = 0;
    for (int k = 0; k < 8; ++k) {
        rule.Apply(frame, k);
        const PathKey at = ConstantSpeedFrame(path, 2, 8, k, height);
        RendererSettings alone = settings;
        alone.view = at.view;
        // The choice between deep and ordinary rendering is made again here from the frame's
        // place, apart from the one Apply makes.
        const bool deep =
            DeepPathNeeded(at.deep->centerX, at.deep->centerY, at.deep->zoom, width, height);
        deepFrames += deep ? 1 : 0;
        std::unique_ptr<CFractal> picture =
            deep ? MakeDeepRenderer(alone,
                                    DeepViewAt(*at.deep, FractalKind::Mandelbrot, at.view, height))
                 : MakeRenderer(alone, nullptr);
        // The frame is read only after Apply, which is handed the owning pointer and not the
        // renderer itself.
        EXPECT_EQ(Pixels(*frame), Pixels(*picture)) << k;
    }
    // Guards the comparison itself: without enough deep frames it would say little about them.
    EXPECT_GE(deepFrames, 4);
    // The dive keeps one centre, so all its deep frames can share a single reference.
    EXPECT_EQ(rule.referencesMade(), 1);
}

}  // namespace
