/*
 * Checks how a fractal's view moves: set from a centre and zoom, zoomed into a pixel rectangle,
 * and stepped back. A successful zoom stores the current view and picture in the history; StepBack
 * takes out the newest entry. It returns false when the restored picture still fits the settings
 * and true when the caller must render again. Marker bytes in the pixel buffer stand for pictures,
 * so nothing is rendered here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/engine/fractal_kind.h"
#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"
#include "core/engine/renderers.h"

namespace {
struct View {
    double xMin, xMax, yMin, yMax, zoom;
};
View ViewOf(const CFractal& f) {
    return {f.xMin, f.xMax, f.yMin, f.yMax, f.zoom};
}
// Compares without a tolerance, so expected values must be exact in binary or rounded just as the
// tested code rounds them.
void ExpectView(const CFractal& f, View v) {
    EXPECT_EQ(f.xMin, v.xMin);
    EXPECT_EQ(f.xMax, v.xMax);
    EXPECT_EQ(f.yMin, v.yMin);
    EXPECT_EQ(f.yMax, v.yMax);
    EXPECT_EQ(f.zoom, v.zoom);
}
}  // namespace

TEST(View, SetViewPlacesThreeByTwoAndAHalfOverZoom) {
    CMandelbrot f(nullptr);
    f.SetView(-0.75, 0, 64, 1, 2);
    ExpectView(f, {-2.25, 0.75, -1.25, 1.25, 1});
    // Centre, iterations, zoom and exponent, in that order. At zoom 2 the width is 3 / 2 = 1.5, so
    // x runs from -0.75 - 0.75 = -1.5 to 0.
    f.SetView(-0.75, 0, 300, 2, 3);
    ExpectView(f, {-1.5, 0, -0.625, 0.625, 2});
    EXPECT_EQ(f.iterations, 300);
    EXPECT_EQ(f.exponent, 3);
    EXPECT_EQ(f.history.historyCount, 0);
}

TEST(View, ZoomWidensTheRectangleToFiveByFour) {
    CMandelbrot f(nullptr);
    // 100 x 50 grows to 100 x 80 around row 125, so rows 85 to 165. Rows count down from yMax:
    // 1.25 - 85 / 512 * 2.5 = 0.8349609375. The zoom becomes 640 / 100 = 6.4.
    ASSERT_TRUE(f.ZoomToRectangle(100, 100, 200, 150));
    ExpectView(f, {-1.78125, -1.3125, 0.4443359375, 0.8349609375, 6.4});
    EXPECT_EQ(f.history.historyCount, 1);

    // 20 x 100 widens to 125 x 100 at left 248, top 200: checked through the bounds.
    CMandelbrot g(nullptr);
    ASSERT_TRUE(g.ZoomToRectangle(320, 300, 300, 200));
    // 248 / 640 is not exact in binary, so the division must be done in float here too; a double
    // quotient would miss the exact comparison.
    EXPECT_EQ(g.xMin, -2.25 + static_cast<double>(248.0f / 640.0f) * 3);
    EXPECT_EQ(g.xMax, g.xMin + static_cast<double>(125.0f / 640.0f) * 3);
    EXPECT_EQ(g.yMax, 1.25 - static_cast<double>(200.0f / 512.0f) * 2.5);
}

TEST(View, SmallRectanglesAreRefused) {
    CMandelbrot f(nullptr);
    // From (10, 10) these span 0 x 0, 2 x 3 and 2 x 3 backwards: a height of 3 does not make up
    // for a width of 2.
    for (auto [x2, y2] : std::vector<std::pair<int, int>>{{10, 10}, {12, 13}, {8, 7}}) {
        EXPECT_FALSE(f.ZoomToRectangle(10, 10, x2, y2));
    }
    ExpectView(f, {-2.25, 0.75, -1.25, 1.25, 1});
    EXPECT_EQ(f.history.historyCount, 0);
    EXPECT_TRUE(f.ZoomToRectangle(10, 10, 13, 10));  // 3 wide is enough
}

TEST(View, StepBackRestoresViewAndPicture) {
    CMandelbrot f(nullptr);
    std::memset(f.pixels, 42, 640 * 512 * 3);
    View before = ViewOf(f);
    ASSERT_TRUE(f.ZoomToRectangle(100, 100, 200, 150));
    // Overwrites the picture after the zoom, so the 42s found below can only come from the stored
    // copy.
    std::memset(f.pixels, 9, 640 * 512 * 3);
    EXPECT_FALSE(f.StepBack());
    ExpectView(f, before);
    EXPECT_EQ(f.pixels[0], 42);
    EXPECT_EQ(f.pixels[640 * 512 * 3 - 1], 42);
    EXPECT_EQ(f.history.historyCount, 0);
    EXPECT_EQ(f.history.historyPos, -1);
    // With no history the view zooms out by half on each side.
    EXPECT_TRUE(f.StepBack());
    ExpectView(f, {-3, 1.5, -1.875, 1.875, 1 / 1.5});
}

TEST(View, HistoryKeepsTheLastTenViews) {
    CMandelbrot f(40, 32, nullptr);
    std::vector<View> views;
    for (int i = 0; i < 12; ++i) {
        views.push_back(ViewOf(f));
        f.pixels[0] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(f.ZoomToRectangle(5, 5, 30, 25));
    }
    // Twelve zooms store views 0 to 11, and the two oldest drop out, so the steps return 11 down
    // to 2. The first pixel carries the index and ties each picture to its view.
    for (int i = 11; i >= 2; --i) {
        ASSERT_FALSE(f.StepBack()) << i;
        ExpectView(f, views[i]);
        EXPECT_EQ(f.pixels[0], i);
    }
    EXPECT_EQ(f.history.historyCount, 0);
    View last = ViewOf(f);
    EXPECT_TRUE(f.StepBack());  // the eleventh step zooms out
    EXPECT_EQ(f.zoom, last.zoom / 1.5);
}

TEST(View, AStepBackKeepsTheLimitExponentAndSeedOfNow) {
    auto f = MakeRenderer(FractalKind::Julia, 40, 32, nullptr);
    const View before = ViewOf(*f);
    ASSERT_TRUE(f->ZoomToRectangle(5, 5, 30, 25));
    f->iterations = 500;
    f->exponent = 3;
    f->SetSeed(0.25, -0.5);
    ASSERT_TRUE(f->StepBack());  // the stored picture shows another limit: drawn again
    ExpectView(*f, before);
    EXPECT_EQ(f->iterations, 500);
    EXPECT_EQ(f->exponent, 3);
    EXPECT_EQ(f->View().seedX, 0.25);
    EXPECT_EQ(f->View().seedY, -0.5);
}

TEST(View, AStepBackDrawsAgainWhatChangedSinceThePictureWasStored) {
    static constexpr std::uint8_t colors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Change {
        const char* what;
        // The value StepBack should return after the change.
        bool drawnAgain;
        void (*apply)(CFractal&);
    };
    const Change changes[] = {
        {"nothing", false, [](CFractal&) {}},
        {"the same palette chosen again", false, [](CFractal& f) { f.SelectPalette(0); }},
        {"custom colours, not shown", false, [](CFractal& f) { f.SetCustomPalette(colors, 9); }},
        {"palette", true, [](CFractal& f) { f.SelectPalette(1); }},
        {"custom colours shown", true,
         [](CFractal& f) {
             f.SetCustomPalette(colors, 9);
             f.SelectPalette(-1);
         }},
        {"smooth colouring", true, [](CFractal& f) { f.smoothColoring = 1; }},
        {"blur", true, [](CFractal& f) { f.blurMode = 2; }},
        {"iterations", true, [](CFractal& f) { f.iterations = 65; }},
        {"exponent", true, [](CFractal& f) { f.exponent = 2.5; }},
        {"seed", true, [](CFractal& f) { f.SetSeed(0.25, 0); }},
    };
    for (const Change& c : changes) {
        // A new fractal for each case keeps one change from leaking into the next.
        CJulia f(40, 32, nullptr);
        std::memset(f.pixels, 42, 40 * 32 * 3);
        const View before = ViewOf(f);
        ASSERT_TRUE(f.ZoomToRectangle(5, 5, 30, 25));
        c.apply(f);
        std::memset(f.pixels, 9, 40 * 32 * 3);
        EXPECT_EQ(f.StepBack(), c.drawnAgain) << c.what;
        ExpectView(f, before);
        EXPECT_EQ(f.history.historyCount, 0) << c.what;
        EXPECT_EQ(f.pixels[0], 42) << c.what;  // the stored picture comes back in either case
    }
}
