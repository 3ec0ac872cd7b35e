/*
 * Renders Mandelbrot and Julia pictures and compares them byte for byte with a reference renderer
 * given the same view and colouring. SceneOf reads those settings back from the renderer under
 * test, so both sides work from one description, and Picture copies out the pixels to compare.
 * Other tests pin single pieces to known values: the choice of power rule, orbit counts, colour
 * bands. The rest follow settings from one renderer to another, ownership of the pixel buffer, and
 * progress notices. A custom palette has to be edited before it is selected, because selecting
 * copies the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/engine/color_mapping.h"
#include "core/engine/julia.h"
#include "core/engine/kernel.h"
#include "core/engine/mandelbrot.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/core/engine/reference_renderer.h"

using namespace winsys;

namespace {

// Copies the pixels, so the result stays as it was when the renderer draws again or goes away.
// Rows follow each other without padding, three bytes a pixel; the cast comes first so that the
// product is not computed in int.
std::vector<std::uint8_t> Picture(const CFractal& f) {
    return {f.pixels, f.pixels + static_cast<std::size_t>(f.width) * f.height * 3};
}

struct Case {
    // Becomes the end of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    bool julia;
    double exponent;
    bool smooth;
    int palette;  // -1: the custom palette below
    int blur;
    int zoomSteps;  // zooms into a fixed rectangle before rendering
};

// Call this once the renderer is fully set up: the view and palette are copied as they stand. The
// iteration limit, exponent and seed travel inside the view. The kind is passed in by the caller,
// who must give the one the renderer was made with.
ReferenceScene SceneOf(const CFractal& f, bool julia) {
    ReferenceScene s;
    s.julia = julia;
    s.width = f.width;
    s.height = f.height;
    s.view = f.View();
    s.smooth = f.smoothColoring != 0;
    s.blurMode = f.blurMode;
    s.palette = f.currentTable;
    return s;
}

}  // namespace

class RendererPictures : public ::testing::TestWithParam<Case> {};

TEST_P(RendererPictures, MatchTheRulesByteForByte) {
    const Case& c = GetParam();
    std::unique_ptr<CFractal> f =
        MakeRenderer(c.julia ? FractalKind::Julia : FractalKind::Mandelbrot, 96, 80, nullptr);
    f->exponent = c.exponent;
    f->smoothColoring = c.smooth;
    f->blurMode = c.blur;
    if (c.palette == -1) {
        // Five colours of three bytes: four gradient stops, then the colour for points inside the
        // set (1, 2, 3).
        const std::uint8_t colors[] = {10, 20, 30, 200, 100, 0, 0, 250, 90, 255, 255, 255, 1, 2, 3};
        f->SetCustomPalette(colors, sizeof colors);
        // Fractional lengths put band boundaries between whole iteration counts, the first at 3.5,
        // so a mapper that rounded them would give other bytes.
        f->customTable.intervalSize = 3.5;
        f->customTable.increment = 1.25;
    }
    // Has to follow the edits above: the renderer draws with the table copied here, and later
    // changes to customTable would not reach the picture.
    f->SelectPalette(c.palette);
    for (int i = 0; i < c.zoomSteps; ++i) {
        ASSERT_TRUE(f->ZoomToRectangle(30, 20, 50, 40));
        // Each zoom also raises the limit, so two steps render with 200 more iterations than the
        // default.
        f->iterations += 100;
    }
    f->Render(0, 1);
    // Taken after the zooms, so the reference gets the final rectangle and limit.
    ReferenceScene s = SceneOf(*f, c.julia);
    EXPECT_EQ(Picture(*f), ReferencePicture(s));
    EXPECT_TRUE(f->done);
}

// Palette numbers count from 0 while the case names count from 1: Palette2 is index 1. The Julia
// cases stay at 0 and 1 because that kind has two built-in palettes.
INSTANTIATE_TEST_SUITE_P(Kinds, RendererPictures,
                         ::testing::Values(Case{"MandelbrotDefault", false, 2, false, 0, 0, 0},
                                           Case{"MandelbrotPalette2", false, 2, false, 1, 0, 0},
                                           Case{"MandelbrotPalette3Zoomed", false, 2, false, 2, 0,
                                                2},
                                           Case{"MandelbrotSmooth", false, 2, true, 0, 0, 1},
                                           Case{"MandelbrotCustom", false, 2, false, -1, 0, 1},
                                           Case{"MandelbrotCustomSmooth", false, 2, true, -1, 0, 0},
                                           Case{"MandelbrotCube", false, 3, false, 0, 0, 0},
                                           Case{"MandelbrotFourth", false, 4, true, 0, 0, 0},
                                           Case{"MandelbrotFractional", false, 2.5, false, 0, 0, 0},
                                           Case{"MandelbrotExponentOne", false, 1, false, 0, 0, 0},
                                           Case{"MandelbrotNegative", false, -2, false, 1, 0, 0},
                                           Case{"MandelbrotLightBlur", false, 2, false, 0, 1, 0},
                                           Case{"MandelbrotStrongBlur", false, 2, true, 2, 2, 1},
                                           Case{"JuliaDefault", true, 2, false, 0, 0, 0},
                                           Case{"JuliaSmoothPalette2", true, 2, true, 1, 0, 0},
                                           Case{"JuliaSmoothSingleBand", true, 2, true, 0, 0, 1},
                                           Case{"JuliaCube", true, 3, false, 1, 0, 0},
                                           Case{"JuliaFractional", true, 1.7, true, 0, 0, 0},
                                           Case{"JuliaBlurred", true, 2, false, 1, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, ColumnsTallerThanOneBatchMatchTheRules) {
    for (bool smooth : {false, true}) {
        // The height is the point of this test: it has to stay above the size of one batch, or
        // columns are no longer split. Twelve columns keep the run short.
        CMandelbrot f(12, 9001, nullptr);
        f.smoothColoring = smooth;
        f.Render(0, 1);
        EXPECT_EQ(Picture(f), ReferencePicture(SceneOf(f, false))) << smooth;
    }
}

// Small pictures and large ones (from fresh zero pages) are allocated differently: both start
// black and render alike.
TEST(Renderer, PicturesOfEitherAllocationStartZeroedAndRender) {
    // The two heights give 81,000 and 18,000,000 bytes, one for each way of allocating. Keep them
    // on either side of the threshold if that changes.
    for (int height : {9, 2000}) {
        CMandelbrot f(3000, height, nullptr);
        const std::size_t bytes = 3000 * static_cast<std::size_t>(height) * 3;
        EXPECT_TRUE(std::all_of(f.pixels, f.pixels + bytes, [](std::uint8_t b) { return b == 0; }))
            << height;
        // A low limit keeps the picture of six million pixels quick; the allocation is under test
        // here, not the depth.
        f.iterations = 8;
        f.Render(0, 1);
        EXPECT_EQ(Picture(f), ReferencePicture(SceneOf(f, false))) << height;
    }
}

TEST(Renderer, PowerRules) {
    // Exactly 2 squares and a whole exponent such as 3 multiplies repeatedly. A fraction, 1, a
    // negative, a huge value or NaN falls back to the polar form.
    EXPECT_EQ(PowerRuleFor(2), PowerRule::Square);
    EXPECT_EQ(PowerRuleFor(3), PowerRule::Multiply);
    EXPECT_EQ(PowerRuleFor(2.5), PowerRule::Polar);
    EXPECT_EQ(PowerRuleFor(1), PowerRule::Polar);  // squaring would draw the exponent-2 set
    EXPECT_EQ(PowerRuleFor(-3), PowerRule::Polar);
    EXPECT_EQ(PowerRuleFor(1e12), PowerRule::Polar);
    EXPECT_EQ(PowerRuleFor(NAN), PowerRule::Polar);

    // Renders exponents 1 and 2 with all else equal, to see that the choice of rule reaches the
    // pixels.
    auto one = MakeRenderer(FractalKind::Mandelbrot, 40, 30, nullptr);
    auto two = MakeRenderer(FractalKind::Mandelbrot, 40, 30, nullptr);
    one->exponent = 1;
    one->Render(0, 1);
    two->Render(0, 1);
    EXPECT_NE(Picture(*one), Picture(*two));
}

TEST(Renderer, ValuesOfKnownPoints) {
    KernelSetup classic(64, 2, false), smooth(64, 2, true);
    double re = 2, im = 0;
    // The orbit runs 2, 6, 38, 1446, 2090918, about 4.37e12. It is outside radius 2 after the
    // first step, yet the count is 5: the escape is noticed only after a group of steps. re and im
    // hold the last value on return, which the smooth value needs.
    int i = IterateOrbit<PowerRule::Square>(re, im, 2, 0, classic, nullptr);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(FinalValue(i, re, im, classic), 5);
    // Agrees with 5 - log2(ln|z|): ln(4.37e12) is about 29.1, its log2 about 4.863, which leaves
    // 0.137.
    EXPECT_NEAR(FinalValue(i, re, im, smooth), 0.137, 0.001);
    re = im = 0;
    i = IterateOrbit<PowerRule::Square>(re, im, 0, 0, classic, nullptr);
    // An orbit that reaches the limit without escaping has no colour value; -1 marks it as inside,
    // and the mapper gives it the palette's last colour.
    EXPECT_EQ(FinalValue(i, re, im, classic), -1);
    // Smooth colouring applies to exponent 2 only.
    EXPECT_FALSE(KernelSetup(64, 3, true).smooth);
    // An orbit that overflowed gives its classic value, not NaN.
    EXPECT_EQ(FinalValue(7, INFINITY, 0, smooth), 7);
    // A point far outside escaping at once would give a negative value: it counts as 0.
    EXPECT_EQ(FinalValue(5, 1e30, 0, smooth), 0);
    EXPECT_EQ(FinalValue(5, 1e300, 0, smooth), 5);  // |z| overflows
}

TEST(Renderer, ZeroIterationsColourEverythingInside) {
    CMandelbrot f(20, 10, nullptr);
    // With a limit of 0 the count equals the limit before any step is taken, so even points far
    // outside are treated as inside.
    f.iterations = 0;
    f.Render(0, 1);
    for (std::size_t i = 0; i < 20 * 10 * 3; ++i) {
        ASSERT_EQ(f.pixels[i], 0);  // Palette 1's inside colour is black
    }
}

TEST(ColorMapping, BandsAndColours) {
    CMandelbrot f(nullptr);
    // Boundaries 0, 20, 80, 180, 320 of "Palette 1".
    for (auto [n, start] :
         std::vector<std::pair<int, double>>{{0, 0}, {1, 20}, {2, 80}, {3, 180}, {4, 320}}) {
        // The band lengths are 20, 60, 100 and 140, each 40 longer than the one before.
        EXPECT_EQ(f.BandStart(n), start) << n;
    }
    // 50 lies halfway through band 1: stops 1 and 2.
    f.SetPixelColor(3, 2, 50);
    // Column 3 of row 2 in the default picture, 640 pixels wide. Pixels store blue first, while
    // palettes list red first, so px[2] is red.
    const std::uint8_t* px = f.pixels + (2 * 640 + 3) * 3;
    // t = (50 - 20) / (80 - 20) = 0.5, so each channel is the mean of the two stops, with any
    // fraction dropped.
    EXPECT_EQ(px[2], 215);
    EXPECT_EQ(px[1], 213);
    EXPECT_EQ(px[0], 127);
    // A value on a boundary ends its band with t = 1: value 80 takes stop 2 exactly.
    f.SetPixelColor(0, 0, 80);
    EXPECT_EQ(f.pixels[2], 255);
    EXPECT_EQ(f.pixels[1], 200);
    EXPECT_EQ(f.pixels[0], 0);
    // Band 4 (320 to 500) starts the gradient again at stop 0 of the 6-colour palette.
    f.SetPixelColor(0, 0, 320);
    EXPECT_EQ(f.pixels[2], 0);
    EXPECT_EQ(f.pixels[0], 135);
}

TEST(ColorMapping, SingleBandAndValuesPastIt) {
    // Two gradient stops and the inside colour 9, 9, 9. An interval size of 0 means one band over
    // the whole limit, and the increment of 17 then has no effect.
    ColorTable t = MakeColorTable({0, 0, 0, 200, 100, 50, 9, 9, 9}, 0, 17);
    ColorMapper m(t, 100);
    EXPECT_EQ(m.BandStart(0), 0);
    EXPECT_EQ(m.BandStart(1), 100);
    // There is no second band, so later boundaries stay at the limit instead of growing.
    EXPECT_EQ(m.BandStart(7), 100);
    std::uint8_t px[3];
    m.Map(50, px);
    // Half of 200, 100 and 50, at t = 50 / 100.
    EXPECT_EQ(px[2], 100);
    EXPECT_EQ(px[1], 50);
    EXPECT_EQ(px[0], 25);
    m.Map(100.5, px);  // a smooth value past the limit ends the band with t = 1
    EXPECT_EQ(px[2], 200);
    m.Map(-1, px);
    EXPECT_EQ(px[0], 9);
}

TEST(ColorMapping, SearchEndsQuicklyForTinyBands) {
    ColorTable t = MakeColorTable({0, 0, 0, 255, 255, 255, 1, 1, 1}, 1e-9, 0);
    ColorMapper m(t, 1 << 30);
    std::uint8_t px[3];
    m.Map(1e6, px);  // 1e15 bands: found by halving, not one by one
    // Here 50 lies about 5e301 bands in, far more than an integer can count. Only the return of
    // the call is tested; the colour is left unchecked.
    ColorTable u = MakeColorTable({0, 0, 0, 255, 255, 255, 1, 1, 1}, 1e-300, 0);
    ColorMapper(u, 100).Map(50, px);
    SUCCEED();
}

TEST(Renderer, TheFactoryMakesEitherKindAndCopiesColourLikeTheirSource) {
    for (auto [kind, builtins] :
         {std::pair{FractalKind::Mandelbrot, 3u}, {FractalKind::Julia, 2u}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // A size of 0 by 0 asks for the default 640 by 512 and starts out done, whereas an
        // explicit size starts out not done.
        auto view = MakeRenderer(kind, 0, 0, nullptr);  // a control's picture
        EXPECT_EQ(KindOf(*view), kind);
        EXPECT_TRUE(view->done);
        EXPECT_EQ(view->width, 640);
        EXPECT_EQ(view->height, 512);
        auto file = MakeRenderer(kind, 100, 80, nullptr);
        EXPECT_FALSE(file->done);
        EXPECT_EQ(file->width, 100);
        EXPECT_EQ(file->paletteIndex, 0);

        // Filled with 7 so that a copy of the zeroed picture shows. The renderer does not own this
        // buffer, which must outlive any drawing into it.
        std::vector<std::uint8_t> attached(640 * 512 * 3, 7);
        view->AttachPixels(attached.data());
        EXPECT_EQ(attached[1000], 0);  // the zeroed own picture was copied in
        EXPECT_EQ(view->pixels, attached.data());
        EXPECT_FALSE(view->ownPixels);  // no second picture beside the one it draws into

        const std::uint8_t colors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        view->SetCustomPalette(colors, sizeof colors);
        view->customTable.intervalSize = 5;
        view->customTable.increment = 3;
        view->SelectPalette(-1);
        // The arguments are centre x, centre y, iteration limit, zoom and exponent.
        view->SetView(-0.5, 0.25, 99, 4, 3);
        // Has no effect on a Mandelbrot view, whose seed stays 0 as checked below.
        view->SetSeed(0.3, 0.5);
        view->smoothColoring = 1;
        view->blurMode = 2;
        view->ZoomToRectangle(10, 10, 200, 150);
        // View, palette and colouring come from the source, but the size is the one given here.
        auto copy = MakeRenderer(kind, 64, 48, nullptr, view.get());
        EXPECT_EQ(KindOf(*copy), kind);
        EXPECT_EQ(copy->View(), view->View());  // the seed of a Julia set included
        EXPECT_EQ(copy->View().seedX, kind == FractalKind::Julia ? 0.3 : 0);
        EXPECT_EQ(copy->currentTable.intervalSize, 5);
        EXPECT_EQ(copy->currentTable.increment, 3);
        EXPECT_EQ(*copy->currentTable.colors, std::vector<std::uint8_t>(colors, colors + 12));
        EXPECT_EQ(copy->paletteIndex, -1);
        EXPECT_EQ(copy->smoothColoring, 1);
        EXPECT_EQ(copy->blurMode, 2);
        EXPECT_EQ(copy->builtinTables.size(), builtins);
        // The source has just zoomed, yet the copy starts with no history to step back through.
        EXPECT_EQ(copy->history.historyCount, 0);
        EXPECT_EQ(copy->width, 64);
    }
}

TEST(Renderer, ARendererMadeFromSettingsDrawsAsTheOneTheyCameFrom) {
    // Set up field by field, as a dialog would leave it; made again from its settings.
    auto byHand = MakeRenderer(FractalKind::Julia, 64, 48, nullptr);
    const std::uint8_t colors[] = {9, 8, 7, 200, 100, 50, 1, 2, 3, 40, 50, 60};
    byHand->SetView(0.1, -0.2, 90, 1.5, 2);
    byHand->SetSeed(-0.75, 0.125);
    byHand->SetCustomPalette(colors, sizeof colors);
    byHand->customTable.intervalSize = 5;
    byHand->customTable.increment = 3;
    byHand->SelectPalette(-1);
    byHand->smoothColoring = 1;
    byHand->blurMode = 1;
    // Taken before either renderer draws, so the second is built from settings alone and can share
    // no computed pixels.
    const RendererSettings settings = byHand->Settings();
    auto made = MakeRenderer(settings, nullptr);
    EXPECT_EQ(made->Settings().view, settings.view);
    EXPECT_EQ(made->CurrentColoring(), settings.coloring);
    EXPECT_EQ(KindOf(*made), FractalKind::Julia);
    byHand->Render(0, 1);
    made->Render(0, 1);
    EXPECT_EQ(Picture(*made), Picture(*byHand));

    // The defaults are those of a renderer made without settings.
    for (FractalKind kind : {FractalKind::Mandelbrot, FractalKind::Julia}) {
        auto plain = MakeRenderer(kind, 40, 32, nullptr);
        auto fromDefaults = MakeRenderer(DefaultSettings(kind, 40, 32), nullptr);
        EXPECT_EQ(fromDefaults->Settings().view, plain->Settings().view);
        EXPECT_EQ(fromDefaults->CurrentColoring(), plain->CurrentColoring());
    }
}

TEST(Renderer, APictureDrawnElsewhereHasOneOwner) {
    auto control = MakeRenderer(FractalKind::Mandelbrot, 0, 0, nullptr);
    // Has to match the default size that 0 by 0 selects: 640 * 512 * 3 = 983,040 bytes.
    std::vector<std::uint8_t> buffer(640 * 512 * 3, 7);
    control->DrawInto(buffer.data());
    EXPECT_EQ(control->pixels, buffer.data());
    // Unlike AttachPixels, DrawInto does not copy the renderer's picture into the buffer; the old
    // bytes stay until Render overwrites them.
    EXPECT_EQ(buffer[1000], 7);  // taken as it is
    EXPECT_FALSE(control->ownPixels);
    control->Render(0, 1);
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
    reference->Render(0, 1);
    EXPECT_EQ(buffer, Picture(*reference));
}

TEST(Renderer, PaletteSelectionIsASnapshot) {
    CJulia f(nullptr);
    EXPECT_EQ(f.builtinTables.size(), 2u);
    f.SelectPalette(2);  // past the last: the last
    // The index keeps the number asked for, although the table used is the last one, index 1.
    EXPECT_EQ(f.paletteIndex, 2);
    // Seven colours of three bytes.
    EXPECT_EQ(f.currentTable.byteCount(), 21);
    f.SelectPalette(-1);
    EXPECT_EQ(f.currentTable.byteCount(), 9);  // Julia's default custom palette is Palette 1
    const std::uint8_t colors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    f.SetCustomPalette(colors, sizeof colors);
    f.customTable.intervalSize = 4;
    EXPECT_EQ(f.currentTable.byteCount(), 9);  // still the old snapshot
    EXPECT_EQ(f.currentTable.intervalSize, 0);
    f.SelectPalette(-1);
    EXPECT_EQ(f.currentTable.byteCount(), 12);
    EXPECT_EQ(f.currentTable.intervalSize, 4);
}

TEST(Renderer, ResetViewRestoresDefaultsButKeepsColouring) {
    CJulia j(nullptr);
    j.SetSeed(0.3, 0.1);
    j.xMin = 9;
    j.iterations = 7;
    j.SelectPalette(1);
    j.smoothColoring = 1;
    // The iteration limit and seed count as part of the view and go back to their defaults, while
    // palette and smoothing belong to the colouring and stay.
    j.ResetView();
    EXPECT_EQ(j.seedX, -0.4);
    EXPECT_EQ(j.seedY, 0.6);
    EXPECT_EQ(j.xMin, -1.5);
    EXPECT_EQ(j.iterations, 128);
    EXPECT_EQ(j.paletteIndex, 1);
    EXPECT_EQ(j.smoothColoring, 1);
    CMandelbrot m(nullptr);
    // Column 320 of the default view lies on -0.75.
    EXPECT_EQ(m.xMin + (320.0 / m.width) * (m.xMax - m.xMin), -0.75);
}

namespace {

// Records what a renderer reports, on the thread that computes it.
struct NoticeLog : RenderObserver {
    // Plain ints are enough: the tests read them only after Render has returned.
    int progress = 0, ended = 0, cancelled = 0;
    void ProgressStep(const CFractal&) override { ++progress; }
    void PartEnded(const CFractal&, bool wasCancelled) override {
        ++ended;
        // Adds 1 for a cancelled end and 0 otherwise, so it never exceeds ended.
        cancelled += wasCancelled;
    }
};

}  // namespace

// Every tenth of the width and once at the end; a cancelled run still reports its columns and
// its end, as cancelled, without the blur.
TEST(RendererNotices, ProgressStepsAndTheEndOfTheRun) {
    // Steps are width / 10 columns, rounded down, and a partial last step counts as one. 640 gives
    // 64 and exactly 10 notices; 1024 gives 102, ten steps reaching 1020 and an eleventh for the
    // rest; 25 gives 2, twelve steps reaching 24 and a thirteenth.
    for (auto [width, expected] :
         std::vector<std::pair<int, int>>{{640, 10}, {1024, 11}, {25, 13}}) {
        auto log = std::make_shared<NoticeLog>();
        CMandelbrot f(width, 4, log);
        f.iterations = 8;
        f.Render(0, 1);
        EXPECT_EQ(log->progress, expected) << width;
        EXPECT_EQ(log->ended, 1);
        EXPECT_EQ(log->cancelled, 0);
    }
    auto log = std::make_shared<NoticeLog>();
    CMandelbrot f(100, 10, log);
    f.blurMode = 2;
    // A value the renderer did not put there, so any column coloured or blurred after the cancel
    // would show.
    std::memset(f.pixels, 77, 100 * 10 * 3);
    // Set before the run starts: Render must honour it rather than clear it on entry, and clears
    // it only by the time it returns, so that the next run is not cancelled too.
    f.cancel = true;
    f.Render(0, 1);
    EXPECT_EQ(log->progress, 10);
    EXPECT_EQ(log->ended, 1);
    EXPECT_EQ(log->cancelled, 1);
    EXPECT_EQ(Picture(f), std::vector<std::uint8_t>(100 * 10 * 3, 77));
    EXPECT_FALSE(f.cancel);
    EXPECT_TRUE(f.done);
}
