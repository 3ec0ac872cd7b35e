/*
 * Checks places, a centre and zoom held in MPFR numbers, from their decimal text up to a renderer
 * that moves by them. Text is read and written back, bad text is refused, a double view is turned
 * into a place and then a deep view, and a deep renderer is zoomed in and stepped back twice. The
 * last test is one sequence: each step starts from the place the step before it left.
 */
#include "core/deep/deep_place.h"

#include "core/deep/deep_renderer.h"
#include "core/engine/fractal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each text read at a precision, written, and read again: the same number, in the expected
// form.
TEST(DeepPlace, DecimalTextReadsBackTheSameNumber) {
    // The plain form lasts up to 999999 and 1000000 turns into 1e6. The 21-digit number is odd and
    // needs 67 bits, so it is read at 80: at 64 it would be rounded before being written.
    const struct {
        const char* text;
        long bits;
        const char* expected;  // null: only the round trip is checked
    } cases[] = {
        {"0", 64, "0"},
        {"1", 64, "1"},
        {"-2.5", 64, "-2.5"},
        {"1e40", 64, "1e40"},
        {"1e-7", 64, nullptr},
        {"123456789012345678901", 80, "1.23456789012345678901e20"},
        {"999999", 64, "999999"},
        {"1000000", 64, "1e6"},
        {"0.000125", 64, "0.000125"},
        {"-0.7436438870371587059600458745764713428509", 200, nullptr},
        {"1e1000", 64, "1e1000"},
        {"3.3e-1000", 3400, nullptr},
    };
    for (const auto& c : cases) {
        // Both hold the same number of bits, so the text needs just enough digits to round back to
        // the same value, not the value's full decimal expansion.
        MpReal value(c.bits), back(c.bits);
        ASSERT_TRUE(value.Read(c.text)) << c.text;
        const std::string text = DecimalText(value);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << c.text;
        }
        ASSERT_TRUE(back.Read(text)) << text;
        EXPECT_TRUE(mpfr_equal_p(value.get(), back.get())) << c.text << " -> " << text;
    }
}

TEST(DeepPlace, ReadsDecimalsAtTheNeededPrecisionAndRefusesBadOnes) {
    DeepPlace place;
    ASSERT_TRUE(ReadDeepPlace("-0.75", "0.1", "1e100", 1024, place));
    EXPECT_EQ(place.centerX.Bits(), DeepPrecision(place.zoom, 1024));
    EXPECT_EQ(place.centerX.ToDouble(), -0.75);
    // Each row has one bad part: a letter, an exponent without digits, a zero zoom, a negative
    // zoom, and a point without digits.
    for (const auto& [x, y, zoom] : {std::tuple{"x", "0", "1"},
                                     {"0", "1e", "1"},
                                     {"0", "0", "0"},
                                     {"0", "0", "-1e5"},
                                     {"0", "0", "."}}) {
        // A fresh place for each row, so that equality with a default one shows the failed read
        // wrote nothing, not even the parts that were good.
        DeepPlace untouched;
        EXPECT_FALSE(ReadDeepPlace(x, y, zoom, 100, untouched)) << x << " " << y << " " << zoom;
        EXPECT_TRUE(untouched == DeepPlace{});
    }
}

TEST(DeepPlace, OfADoubleViewIsItsCentreAndZoom) {
    const FractalView view = PlacedView(-0.743643887037151, 0.131825904205330, 3e6, 100, 2);
    const DeepPlace place = PlaceOfView(view, 128);
    // The centre expected is the middle of the view's rounded edges, not the decimals passed in.
    // At 128 bits the sum of these two close doubles and its half are exact.
    MpReal expected(128, view.xMin);
    MpReal xMax(128, view.xMax);
    mpfr_add(expected.get(), expected.get(), xMax.get(), MPFR_RNDN);
    mpfr_div_2ui(expected.get(), expected.get(), 1, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(place.centerX.get(), expected.get()));
    EXPECT_EQ(place.zoom.ToDouble(), 3e6);
    const DeepView deep = DeepViewAt(place, FractalKind::Julia, view, 512);
    EXPECT_EQ(deep.kind, FractalKind::Julia);
    EXPECT_EQ(deep.iterations, 100);
    EXPECT_GE(deep.centerX.Bits(), DeepPrecision(place.zoom, 512));
    EXPECT_TRUE(mpfr_equal_p(deep.centerX.get(), place.centerX.get()));
}

// A deep renderer zooms and steps back by its place: into the rectangle's middle, back to the
// kept place exactly (nothing to draw again), and with nothing kept out to half as wide again.
TEST(DeepPlace, ADeepRendererZoomsAndStepsBackByItsPlace) {
    DeepView view;
    ASSERT_TRUE(ReadDeepView("-1.7499999999999999999999999999999", "0.0000000000000000000000000001",
                             "1e28", 40, view));
    view.iterations = 50;
    RendererSettings settings = DefaultSettings(FractalKind::Mandelbrot, 50, 40);
    settings.view = RoundedView(DeepPlace{view.centerX, view.centerY, view.zoom}, settings.view);
    auto renderer = MakeDeepRenderer(settings, view);
    renderer->Render(0, 1);
    const DeepPlace start = *renderer->Place();

    ASSERT_TRUE(renderer->ZoomToRectangle(10, 30, 20, 22));
    const ZoomRectangle taken = *ZoomRectangleOf(10, 30, 20, 22);
    EXPECT_EQ(taken.width, 10);
    EXPECT_EQ(renderer->Place(), ZoomedPlace(start, taken, 50, 40));
    // Beside the double rule: the same middle within a millionth of a pixel, read in MPFR.
    const DeepPlace zoomed = *renderer->Place();
    MpReal offset(zoomed.centerY.Bits());
    mpfr_sub(offset.get(), zoomed.centerY.get(), start.centerY.get(), MPFR_RNDN);
    // Times the zoom, the offset is in units where the picture is 2.5 high over 40 rows: six rows
    // are 0.375, and a lower row has a smaller centerY.
    mpfr_mul(offset.get(), offset.get(), start.zoom.get(), MPFR_RNDN);
    EXPECT_NEAR(offset.ToDouble() / 2.5 * 40, 20 - (22 + 4), 1e-6);  // rows 22 to 30: 6 below
    EXPECT_NEAR(zoomed.zoom.ToDouble() / start.zoom.ToDouble(), 5, 1e-12);

    EXPECT_FALSE(renderer->StepBack());
    EXPECT_EQ(renderer->Place(), start);
    EXPECT_TRUE(renderer->StepBack());
    EXPECT_EQ(renderer->Place(), WidenedPlace(start, 40));
    // The tolerance is about nine steps between neighbouring doubles at 6.7e27, each 1.1e12.
    EXPECT_NEAR(renderer->Place()->zoom.ToDouble(), 1e28 / 1.5, 1e13);
    EXPECT_TRUE(mpfr_equal_p(renderer->Place()->centerX.get(), start.centerX.get()));
}

}  // namespace
