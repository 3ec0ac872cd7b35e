// The colour controls and the preview on a window that records what they report.
#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "core/color/color_model.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/color/color_controls.h"
#include "ui/color/palette_preview.h"
#include "ui/winsys/frame_window.h"
#include "ui/winsys/test_driver.h"

using namespace winsys;
namespace driver = winsys::test;

// Found by gtest next to Rgb, for readable failures.
static std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // The channels are eight bits wide and a stream would write them as characters, so they are
    // cast to int to come out as numbers.
    return out << int(c.red) << "," << int(c.green) << "," << int(c.blue);
}

namespace {

// One message as the host received it. The defaulted comparison covers the three fields, so a test
// can check kinds, parameters and order of a whole run of messages in one EXPECT_EQ of two
// vectors.
struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << n.message << ", " << n.wParam << ", " << n.lParam << "}";
}

// Stands in for the dialog: keeps the controls' messages in the order it handles them.
class Host final : public FrameWindow {
  public:
    Host() : FrameWindow("host", 700, 500) {}
    std::vector<Note> notes;

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The range test relies on the numbering of the private messages: the two named here must
        // enclose the swatch and value messages too, or the tests would miss those without an
        // error here.
        if (message >= WM_HUESAT_CHANGED && message <= WM_COLOR_SHOW) {
            notes.push_back({message, wParam, lParam});
        }
        return FrameWindow::OnMessage(message, wParam, lParam);
    }
};

QPoint PositionInParent(HWND control) {
    return FindWindow(control)->widget()->pos();
}

// Class name, title, place in the parent and size with the frame.
void ExpectWindow(HWND control, const char* name, const char* title, QPoint at, QSize size) {
    EXPECT_EQ(GetClassName(control), name);
    EXPECT_EQ(GetWindowText(control), title);
    EXPECT_EQ(PositionInParent(control), at) << name;
    EXPECT_EQ(driver::Grab(control).size(), size) << name;
}

// Reads one pixel of the client area, so (0, 0) lies inside the window's frame. A new picture is
// grabbed per call, which lets a test compare pixels before and after a change.
Rgb At(HWND control, int x, int y) {
    QColor c = driver::GrabClient(control).pixelColor(x, y);
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};

// Builds the note a control is expected to send for a colour. It takes hue, saturation and value
// as fractions from 0 to 1 and leaves the rounding to PackHsv, so callers pass the control's own
// fields unchanged.
Note ColorShow(Rgb rgb, float hue, float saturation, float value) {
    return {WM_COLOR_SHOW, PackRgb(rgb.red, rgb.green, rgb.blue),
            static_cast<LPARAM>(PackHsv(hue, saturation, value))};
}

// Copies a picture of three bytes a pixel without row padding, 245760 bytes for 320 by 256. A copy
// is needed where a later render writes to the same buffer. The cast comes first so that the
// product is computed as size_t.
std::vector<std::uint8_t> Bytes(const std::uint8_t* p, int w, int h) {
    return {p, p + static_cast<std::size_t>(w) * h * 3};
}

class ColorControls : public UiTest {
  protected:
    void SetUp() override { host.Show(); }
    // Handles what the controls posted; returns it and forgets it.
    std::vector<Note> Reported() {
        // Posted messages reach the host when events are processed, whereas sent ones are in its
        // list already. Without this step a test would miss the posted ones, and they would turn
        // up in its next call.
        driver::ProcessEvents();
        std::vector<Note> notes;
        notes.swap(host.notes);
        return notes;
    }

    // The pool and the host are members while the controls are locals of the test bodies, so the
    // controls are destroyed first, then the host, and the pool last.
    RenderThreadPool pool{4};
    Host host;
};

}  // namespace

TEST_F(ColorControls, SwatchesHaveNumberedClassesPropertiesAndPlaces) {
    // The numbers chosen are the ends of the two rows of seven. A swatch lies at x = 10 + 42 *
    // (number % 7) and y = 45 + 42 * (number / 7): 6 gives (262, 45), 7 gives (10, 87) and 13
    // gives (262, 87).
    CControlColor first(host.handle(), 0), second(host.handle(), 6), below(host.handle(), 7),
        last(host.handle(), 13);
    ExpectWindow(below.window, "Custom control color07", "Custom control color07", {10, 87},
                 {34, 34});
    // The property name carries the same two-digit number as the class, so the swatches do not
    // share one name; the name without a number must stay unset.
    EXPECT_EQ(GetProp(below.window, "ClassPointer07"), &below);
    EXPECT_EQ(GetProp(below.window, "ClassPointer"), nullptr);
    EXPECT_EQ(GetClassName(last.window), "Custom control color13");
    EXPECT_EQ(PositionInParent(first.window), QPoint(10, 45));
    EXPECT_EQ(PositionInParent(second.window), QPoint(262, 45));
    EXPECT_EQ(PositionInParent(last.window), QPoint(262, 87));
    EXPECT_EQ(At(first.window, 16, 16), kBlack);
    EXPECT_EQ(At(last.window, 16, 16), (Rgb{150, 150, 150}));
    EXPECT_EQ(last.value, 150 / 255.0f);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ColorControls, AClickOnASwatchPostsColourSelectionAndShowInThatOrder) {
    CControlColor swatch(host.handle(), 3);
    swatch.SetRgb(255, 200, 0);
    EXPECT_TRUE(Reported().empty());  // not selected: nothing to show
    driver::Click(swatch.window, Qt::LeftButton, {5, 5});
    const std::uint32_t gold = PackRgb(255, 200, 0);
    // The last parameter is written out to pin the packing: hue in degrees from bit 16, saturation
    // in percent from bit 8, value in percent below. For 255, 200, 0 the hue is 60 * 200 / 255 =
    // 47.06, kept as 47, and the other two are 100.
    EXPECT_EQ(Reported(),
              (std::vector<Note>{{WM_SWATCH_COLOR, gold, 0},
                                 {WM_SWATCH_SELECT, 3, 0},
                                 {WM_COLOR_SHOW, gold, (47 << 16) | (100 << 8) | 100}}));
    EXPECT_TRUE(swatch.active);
    EXPECT_EQ(At(swatch.window, 0, 0), kBlack);  // the frame
    EXPECT_EQ(At(swatch.window, 31, 16), kBlack);
    EXPECT_EQ(At(swatch.window, 16, 16), (Rgb{255, 200, 0}));

    // Deselected, it still reports the colour, converted back from its fractions.
    swatch.SetSelected(false);
    // The expected colour takes the same way through the fractions as the swatch does. Comparing
    // with the original bytes would be too strict, since the conversion back can lose a step in a
    // channel.
    Hsv hsv = RgbToHsv(255, 200, 0);
    EXPECT_EQ(Reported(), (std::vector<Note>{ColorShow(HsvToRgb(hsv.hue, hsv.saturation, hsv.value),
                                                       hsv.hue, hsv.saturation, hsv.value)}));
    EXPECT_EQ(At(swatch.window, 0, 0), (Rgb{255, 200, 0}));
}

TEST_F(ColorControls, TypedHsvIsClampedAndShownOnlyWhileSelected) {
    struct Case {
        std::int16_t degrees;
        std::uint8_t saturation, value;
        Rgb rgb;
    };
    CControlColor swatch(host.handle(), 1);
    // In the first case 400 degrees is held at 360 and 150 percent at 100; wrapping round to 40
    // degrees would give an orange instead of the expected colour. In the other two, half of 255
    // is 127.5 and is cut to 127.
    for (const Case& c : {Case{400, 150, 100, {255, 0, 255}}, Case{120, 100, 50, {0, 127, 0}},
                          Case{0, 0, 50, {127, 127, 127}}}) {
        // The pass before left the swatch active, so it is deselected again, and the report this
        // may cause is thrown away before the unselected half of the case is checked.
        swatch.SetSelected(false);
        Reported();
        swatch.SetHsv(c.degrees, c.saturation, c.value);
        EXPECT_EQ((Rgb{swatch.red, swatch.green, swatch.blue}), c.rgb) << c.degrees;
        EXPECT_EQ(At(swatch.window, 16, 16), c.rgb) << c.degrees;
        EXPECT_TRUE(Reported().empty());
        // The flag is set directly because SetSelected would report a colour of its own, and the
        // expected list holds just the one from SetHsv.
        swatch.active = true;
        swatch.SetHsv(c.degrees, c.saturation, c.value);
        EXPECT_EQ(
            Reported(),
            (std::vector<Note>{ColorShow(c.rgb, swatch.hue, swatch.saturation, swatch.value)}));
    }
    EXPECT_EQ(swatch.hue, 0);
}

TEST_F(ColorControls, FieldReportsHueAndSaturationWhileTheButtonIsHeld) {
    CControlPalette field(host.handle());
    ExpectWindow(field.window, "CControlPalette", "Palette Control", {10, 145}, {258, 258});
    struct Case {
        QPoint at;
        float hue, saturation;
        WPARAM degrees;
        LPARAM percent;
    };
    // Hue is x / 255 and saturation 1 - y / 255, while the message carries them cut to whole
    // numbers. At (128, 64) the hue is 180.7 degrees, sent as 180, and the saturation 74.9
    // percent, sent as 74. The 0.8 below is the value the field starts with.
    for (const Case& c : {Case{{0, 0}, 0, 1, 0, 100}, Case{{255, 255}, 1, 0, 360, 0},
                          Case{{128, 64}, 128 / 255.0f, 1 - 64 / 255.0f, 180, 74}}) {
        driver::Click(field.window, Qt::LeftButton, c.at);
        EXPECT_EQ(field.hue, c.hue);
        EXPECT_EQ(field.saturation, c.saturation);
        // The colour to show is sent, so it is handled before the posted change.
        EXPECT_EQ(Reported(), (std::vector<Note>{ColorShow(HsvToRgb(c.hue, c.saturation, 0.8f),
                                                           c.hue, c.saturation, 0.8f),
                                                 {WM_HUESAT_CHANGED, c.degrees, c.percent}}))
            << c.at.x();
        EXPECT_FALSE(field.active);
    }

    driver::MoveMouse(field.window, {40, 40});
    EXPECT_TRUE(Reported().empty());
    // While the button is held the pointer cannot leave the field.
    driver::Drag(field.window, Qt::LeftButton, {{10, 10}, {400, -30}});
    std::vector<Note> notes = Reported();
    // The press and the move report two messages apiece and the release adds none. The move to
    // (400, -30) is held at (255, 0), which gives 360 degrees and 100 percent.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes.back(), (Note{WM_HUESAT_CHANGED, 360, 100}));
    // The button is given as held, but no press on the field came before the move. The field goes
    // by its own drag state, so it must stay silent.
    driver::MoveMouse(field.window, {400, -30}, Qt::LeftButton);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ColorControls, FieldDrawsThePlaneAtItsValueUnderTheCrossHair) {
    CControlPalette field(host.handle());
    driver::Click(field.window, Qt::LeftButton, {100, 60});
    Reported();
    // The cross-hair is placed from the stored fractions with truncation, which can land a pixel
    // beside the click, so the test derives its centre in the same way instead of using 100 and
    // 60.
    const int x = static_cast<int>(field.hue * 255),
              y = 255 - static_cast<int>(field.saturation * 255);
    // Drawing divides by 256 where the mouse divides by 255: pixel (200, 20) shows hue 200 / 256
    // and saturation 235 / 256. Rows count from the top, so saturation falls on the way down.
    auto plane = [](int cx, int cy, float value) {
        return HsvToRgb(cx / 256.0f, (255 - cy) / 256.0f, value);
    };
    for (float value : {0.8f, 0.5f}) {
        field.SetValue(value);
        EXPECT_EQ(At(field.window, 200, 20), plane(200, 20, value));
        EXPECT_EQ(At(field.window, x, y), plane(x, y, value));  // the centre stays open
        // The arms are white with a black line beside them, below the horizontal arm and to the
        // right of the vertical one, which keeps the mark visible on light and dark colours alike.
        EXPECT_EQ(At(field.window, x - 4, y), kWhite);
        EXPECT_EQ(At(field.window, x - 4, y + 1), kBlack);
        EXPECT_EQ(At(field.window, x, y + 5), kWhite);
        EXPECT_EQ(At(field.window, x + 1, y + 5), kBlack);
    }
}

TEST_F(ColorControls, SliderReportsValueAndMarksIt) {
    CControlPaletteSlider slider(host.handle());
    ExpectWindow(slider.window, "CControlPaletteSlider", "Palette slider Control", {278, 145},
                 {18, 258});
    slider.SetHueSaturation(2 / 3.0f, 1);
    struct Case {
        int y;
        float value;
        WPARAM percent;
    };
    // The value is (256 - y) / 256, so the bottom row gives 1 / 256 and not 0. That is 0.39
    // percent and is reported as 0.
    for (const Case& c : {Case{0, 1, 100}, Case{255, 1 / 256.0f, 0}, Case{128, 0.5f, 50}}) {
        driver::Click(slider.window, Qt::LeftButton, {8, c.y});
        EXPECT_EQ(slider.value, c.value);
        EXPECT_EQ(Reported(), (std::vector<Note>{
                                  ColorShow(HsvToRgb(2 / 3.0f, 1, c.value), 2 / 3.0f, 1, c.value),
                                  {WM_VALUE_CHANGED, c.percent, 0}}));
        // The marker row is cut to a whole pixel: a value of 0.5 gives 255 - 127 = 128, and 1 /
        // 256 gives 255. The second row checked is far from the marker, so it shows the plain
        // colour scale.
        const int marker = 255 - static_cast<int>(c.value * 255);
        EXPECT_EQ(At(slider.window, 8, marker), kWhite) << c.y;
        const int other = marker < 128 ? 200 : 50;
        EXPECT_EQ(At(slider.window, 8, other), HsvToRgb(2 / 3.0f, 1, (255 - other) / 256.0f));
    }
    driver::MoveMouse(slider.window, {8, 40});
    EXPECT_TRUE(Reported().empty());
}

namespace {

// Draws the expected preview with a separate renderer that gets the same colours, iteration limit
// and smoothing. The 10 and 8 set below have to match the ones the tests pass to the preview's
// constructor.
std::vector<std::uint8_t> PreviewPicture(const std::vector<std::uint8_t>& colors, int iterations,
                                         int smooth = 0) {
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 320, 256, nullptr);
    reference->iterations = iterations;
    reference->smoothColoring = smooth;
    reference->SetCustomPalette(colors.data(), static_cast<int>(colors.size()));
    reference->customTable.intervalSize = 10;
    reference->customTable.increment = 8;
    // Index -1 selects the custom table. It is selected once the colours and both numbers are in
    // place, and before the render.
    reference->SelectPalette(-1);
    reference->Render(0, 1);
    return Bytes(reference->pixels, 320, 256);
}

// Four colours of three bytes; the 12 that the tests pass to the preview is this byte count and
// not the number of colours.
const std::vector<std::uint8_t> kGreys = {40, 40, 40, 250, 250, 250, 40, 40, 40, 0, 0, 90};

}  // namespace

TEST_F(ColorControls, PreviewDrawsThePaletteAndChangesItsIterationLimit) {
    CControlPreview preview(host.handle(), kGreys.data(), 12, 10, 8, FractalKind::Mandelbrot, pool);
    ExpectWindow(preview.window, "ControlPreview", "Preview control", {320, 25}, {322, 258});
    EXPECT_EQ(preview.GetIterations(), 64);
    // The pixels are compared without waiting, so the first picture has to be complete when the
    // constructor returns.
    EXPECT_EQ(Bytes(preview.pixels, 320, 256), PreviewPicture(kGreys, 64));

    // An increase multiplies the limit by 1.5. The second call comes without waiting for the first
    // render, so the count has to change at once while the picture follows later.
    for (int expected : {96, 144}) {
        preview.IncreaseIterations();
        EXPECT_EQ(preview.GetIterations(), expected);
    }
    // The renders run on the pool, so the pixels may be read only after the last one has ended.
    // SetSmoothColoring below waits by itself and needs no such line.
    ASSERT_TRUE(driver::ProcessUntil([&] { return !preview.Computing(); }));
    EXPECT_EQ(Bytes(preview.pixels, 320, 256), PreviewPicture(kGreys, 144));
    preview.SetSmoothColoring(true);
    EXPECT_EQ(Bytes(preview.pixels, 320, 256), PreviewPicture(kGreys, 144, 1));

    // Sets the limit to its lowest value directly. Dividing by 1.5 would give 1, but a decrease
    // must leave it at 2.
    preview.renderer->iterations = 2;
    preview.DecreaseIterations();
    EXPECT_EQ(preview.GetIterations(), 2);
    ASSERT_TRUE(driver::ProcessUntil([&] { return !preview.Computing(); }));
    EXPECT_EQ(Bytes(preview.pixels, 320, 256), PreviewPicture(kGreys, 2, 1));
}

// A render the preview waits for (here one that would take days) stops at Escape, as the
// view's does; the preview works as before afterwards.
TEST_F(ColorControls, EscapeStopsAPreviewRenderThatTakesTooLong) {
    CControlPreview preview(host.handle(), kGreys.data(), 12, 10, 8, FractalKind::Mandelbrot, pool);
    preview.renderer->iterations = 2000000000;
    // The key has to be in the queue beforehand: SetSmoothColoring blocks this thread, so nothing
    // could be sent from here once the long render runs.
    ASSERT_TRUE(driver::QueueKey(preview.window, Qt::Key_Escape));
    preview.SetSmoothColoring(true);  // returns: the render was stopped
    EXPECT_FALSE(preview.Computing());

    preview.renderer->iterations = 64;
    preview.SetSmoothColoring(false);
    // Equality with a fresh renderer's picture shows that nothing of the stopped render is left in
    // the buffer.
    EXPECT_EQ(Bytes(preview.pixels, 320, 256), PreviewPicture(kGreys, 64));
}

TEST_F(ColorControls, PreviewZoomsAndStepsBack) {
    CControlPreview preview(host.handle(), kGreys.data(), 12, 10, 8, FractalKind::Mandelbrot, pool);
    const std::vector<std::uint8_t> start = Bytes(preview.pixels, 320, 256);
    const double xMin = preview.renderer->xMin;

    driver::Click(preview.window, Qt::LeftButton, {50, 50});  // too small a rectangle
    EXPECT_EQ(preview.renderer->history.historyCount, 0);
    EXPECT_EQ(preview.renderer->xMin, xMin);

    // The zoom takes the corners from the press and the release, (40, 40) and (120, 100); the
    // point between them has no influence on the result.
    driver::Drag(preview.window, Qt::LeftButton, {{40, 40}, {80, 60}, {120, 100}});
    EXPECT_EQ(preview.renderer->history.historyCount, 1);
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 320, 256, nullptr);
    reference->ZoomToRectangle(40, 40, 120, 100);
    EXPECT_EQ(preview.renderer->xMin, reference->xMin);
    EXPECT_EQ(preview.renderer->yMax, reference->yMax);
    EXPECT_NE(Bytes(preview.pixels, 320, 256), start);

    driver::Click(preview.window, Qt::RightButton, {5, 5});
    EXPECT_FALSE(preview.Computing());  // the earlier picture came back from the history
    EXPECT_EQ(Bytes(preview.pixels, 320, 256), start);
    EXPECT_EQ(preview.renderer->xMin, xMin);

    driver::Click(preview.window, Qt::RightButton, {5, 5});  // nothing left: zoom out
    ASSERT_TRUE(driver::ProcessUntil([&] { return !preview.Computing(); }));
    EXPECT_EQ(preview.renderer->zoom, 1 / 1.5);
    EXPECT_NE(Bytes(preview.pixels, 320, 256), start);
}

TEST_F(ColorControls, JuliaPreviewStartsAtTheDefaultSeedAndGoesWhileComputing) {
    // Held by pointer so that the test can destroy the preview at a chosen moment, in the middle
    // of a render.
    auto preview = std::make_unique<CControlPreview>(host.handle(), kGreys.data(), 12, 10, 8,
                                                     FractalKind::Julia, pool);
    ASSERT_EQ(KindOf(*preview->renderer), FractalKind::Julia);
    EXPECT_EQ(preview->GetIterations(), 128);
    EXPECT_EQ(preview->renderer->View().seedX, -0.4);
    EXPECT_EQ(preview->renderer->View().seedY, 0.6);
    // Julia renderers send their completion notices and wait for this thread.
    preview->IncreaseIterations();
    // Destroying the preview must neither hang on a worker that is waiting for this thread nor
    // leave one busy. The events processed below let outstanding notices through until the pool is
    // idle.
    preview.reset();
    EXPECT_TRUE(driver::ProcessUntil([&] { return pool.AllIdle(); }));
}
