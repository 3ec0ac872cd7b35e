// The "Custom Palette" dialog opened from the explorer's "Coloring" menu.
#include <gtest/gtest.h>

#include <string>

#include "core/color/color_model.h"
#include "core/common/dialog_text.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "tests/ui/app/explorer_fixture.h"
#include "ui/color/custom_palette_dialog.h"

using namespace explorer_test;

// Found by gtest next to Rgb, for readable failures.
static std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // Cast to int because a stream prints eight-bit channels as characters.
    return out << int(c.red) << "," << int(c.green) << "," << int(c.blue);
}

namespace {

// What the person sees in the middle of the swatch.
Rgb Shown(const CControlColor& swatch) {
    // Pixel (16, 16) is clear of the black frame that a selected swatch draws along its edge.
    QColor c = driver::GrabClient(swatch.window).pixelColor(16, 16);
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}
// The exact bytes the swatch stores, as opposed to what it has painted. The tests check both,
// since one can change without the other.
Rgb Held(const CControlColor& swatch) {
    return {swatch.red, swatch.green, swatch.blue};
}
// A black corner counts as a frame only if the swatch's own colour is not black. For a black
// swatch the answer is false even when it is selected.
bool Framed(const CControlColor& swatch) {
    return driver::GrabClient(swatch.window).pixelColor(0, 0) == Qt::black &&
           Held(swatch) != Rgb{0, 0, 0};
}

// Hue, saturation, value, red, green, blue as the six boxes show them.
std::vector<std::string> ColorBoxes(const Dialog& d) {
    std::vector<std::string> texts;
    // Relies on the six ids being consecutive and in that order, so 1030 is the hue and 1033 the
    // red channel.
    for (int id = 1030; id <= 1035; ++id) {
        texts.push_back(d.GetItemText(id));
    }
    return texts;
}
// Takes the colour and its fractions separately because the boxes can show a pair that does not
// match exactly: after a click the fractions belong to the stored colour, and the channels come
// from converting them back.
std::vector<std::string> BoxesFor(Rgb rgb, Hsv hsv) {
    return {std::to_string(HueDegrees(hsv.hue)), std::to_string(Percent(hsv.saturation)),
            std::to_string(Percent(hsv.value)),  std::to_string(rgb.red),
            std::to_string(rgb.green),           std::to_string(rgb.blue)};
}

// Returns a copy of the bytes, so a test can keep them after the table changes or its dialog
// closes. The table must have colours, as the pointer is followed unchecked.
std::vector<std::uint8_t> Colors(const ColorTable& table) {
    return *table.colors;
}

// The picture of a fresh Mandelbrot renderer of the given size drawing with a custom table.
std::vector<std::uint8_t> Picture(int w, int h, const std::vector<std::uint8_t>& colors,
                                  double intervalSize, double increment) {
    auto reference = MakeRenderer(FractalKind::Mandelbrot, w, h, nullptr);
    reference->SetCustomPalette(colors.data(), static_cast<int>(colors.size()));
    reference->customTable.intervalSize = intervalSize;
    reference->customTable.increment = increment;
    // Selecting index -1 makes the renderer draw with the custom table, which has its colours,
    // interval size and increment by now.
    reference->SelectPalette(-1);
    reference->Render(0, 1);
    return Bytes(reference->pixels, w, h);
}

std::vector<std::uint8_t> PreviewBytes(const CustomPaletteDialog& d) {
    return Bytes(d.preview->pixels, 320, 256);
}

class PaletteEditor : public Explorer {
  protected:
    // Opens the editor, lets its first colour show, runs script inside it.
    void Open(std::function<void(CustomPaletteDialog&)> script) {
        // The script is registered before the menu command because the dialog is modal: Choose
        // returns after it has closed, and the script runs in between.
        driver::OnNextDialog([script](Dialog& d) {
            // The template number is checked first because the cast below is unchecked and would
            // turn a different dialog into a CustomPaletteDialog.
            ASSERT_EQ(d.Template()->id, 116);
            driver::ProcessEvents();
            script(static_cast<CustomPaletteDialog&>(d));
            // A script that has not pressed OK or Cancel leaves the dialog open, and Choose would
            // then not return. Cancelling here drops its edits.
            if (d.IsOpen()) {
                d.EndDialog(IDCANCEL);
            }
        });
        Choose(40022);
    }
    void ExpectPaletteChecked(unsigned item) {
        // Exactly the given item may carry the check mark. 40030 and 40031 stand for palette
        // indexes 0 and 1, and 40032 for the custom palette with index -1.
        for (unsigned i : {40030u, 40031u, 40032u, 40033u}) {
            EXPECT_EQ(menu().IsItemChecked(i), i == item) << i;
        }
    }
};

}  // namespace

TEST_F(PaletteEditor, OpensOnABuiltinPaletteAndOkWithoutChangesRendersNothing) {
    Choose(40031);
    // Counted after the palette was chosen, so that the render this caused is not taken for one
    // started by the dialog.
    const int runs = view().runsStarted;
    Open([](CustomPaletteDialog& d) {
        const Rgb expected[] = {{0, 0, 0},     {50, 0, 0},  {255, 0, 0},
                                {255, 200, 0}, {125, 0, 0}, {50, 0, 0}};
        // The 14 swatches exist whatever the palette's size, and the count decides which are
        // visible. Swatch 1 is the one selected at the start.
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(IsWindowVisible(d.swatches[i]->window), i < 6) << i;
            EXPECT_EQ(d.swatches[i]->active, i == 1) << i;
            if (i < 6) {
                EXPECT_EQ(Shown(*d.swatches[i]), expected[i]) << i;
            }
        }
        EXPECT_TRUE(Framed(*d.swatches[1]));
        EXPECT_EQ(d.GetItemText(1036), "6");
        // The list runs from 3 to 14 colours, so an entry's index is the count less 3.
        EXPECT_EQ(d.GetComboCount(1036), 12);
        EXPECT_EQ(d.GetItemText(1027), "10");
        EXPECT_EQ(d.GetItemText(1028), "8");
        EXPECT_EQ(d.GetItemText(1040), "64");
        // The boxes describe the selected swatch 1, which holds 50, 0, 0. Its value is 50 / 255 =
        // 19.6 percent, shown as 19.
        EXPECT_EQ(ColorBoxes(d), (std::vector<std::string>{"0", "100", "19", "50", "0", "0"}));
        EXPECT_FALSE(d.IsChecked(1038));
        EXPECT_FALSE(d.IsChecked(1039));
        EXPECT_TRUE(d.IsItemEnabled(1037));
        EXPECT_EQ(d.field->saturation, 1);
        EXPECT_EQ(d.slider->value, 50 / 255.0f);
        ASSERT_EQ(KindOf(*d.preview->renderer), FractalKind::Mandelbrot);
        EXPECT_EQ(PreviewBytes(d), Picture(320, 256, Colors(MandelbrotBuiltinTables()[1]), 10, 8));
        EXPECT_TRUE(driver::PressButton(d, IDOK));
    });
    EXPECT_EQ(view().runsStarted, runs);
    EXPECT_EQ(r().paletteIndex, 1);
    ExpectPaletteChecked(40031);
    EXPECT_EQ(window->palettes.mandelbrotCustomPalette.byteCount(), 18);
}

TEST_F(PaletteEditor, TheCountHidesSwatchesThatKeepTheirColoursAndCancelDropsEdits) {
    Choose(40031);
    const int runs = view().runsStarted;
    Open([](CustomPaletteDialog& d) {
        // Index 1 stands for four colours. Below, index 3 brings back six and index 11 shows all
        // 14.
        ASSERT_TRUE(driver::SelectListItem(d, 1036, 1));
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(IsWindowVisible(d.swatches[i]->window), i < 4) << i;
        }
        // Swatch 0 goes to the end of the palette and swatch 1 comes first, so the four visible
        // swatches give 50, 0, 0 at the start and the black of swatch 0 last.
        EXPECT_EQ(d.BuildEditedPalette(4),
                  (std::vector<std::uint8_t>{50, 0, 0, 255, 0, 0, 255, 200, 0, 0, 0, 0}));
        ASSERT_TRUE(driver::SelectListItem(d, 1036, 3));
        EXPECT_TRUE(IsWindowVisible(d.swatches[5]->window));
        // Swatches 4 and 5 were hidden by the smaller count and return with their old colours.
        // Swatches 6 to 13 had none from this palette and show the grey they are created with.
        EXPECT_EQ(Shown(*d.swatches[4]), (Rgb{125, 0, 0}));
        EXPECT_EQ(Shown(*d.swatches[5]), (Rgb{50, 0, 0}));
        ASSERT_TRUE(driver::SelectListItem(d, 1036, 11));
        for (int i = 6; i < 14; ++i) {
            EXPECT_TRUE(IsWindowVisible(d.swatches[i]->window)) << i;
            EXPECT_EQ(Shown(*d.swatches[i]), (Rgb{150, 150, 150})) << i;
        }
        EXPECT_TRUE(driver::TypeText(d, 1033, "99"));
        // The edit takes effect through messages, so events have to be processed before the swatch
        // is read.
        driver::ProcessEvents();
        EXPECT_EQ(Held(*d.swatches[1]), (Rgb{99, 0, 0}));
        EXPECT_TRUE(driver::PressButton(d, IDCANCEL));
    });
    EXPECT_EQ(view().runsStarted, runs);
    EXPECT_EQ(r().paletteIndex, 1);
    EXPECT_EQ(Colors(r().currentTable), Colors(MandelbrotBuiltinTables()[1]));
    // The stored custom palette must still be the first built-in table: neither the changed count
    // nor the typed red may have reached it.
    EXPECT_EQ(Colors(window->palettes.mandelbrotCustomPalette),
              Colors(MandelbrotBuiltinTables()[0]));
    ExpectPaletteChecked(40031);
}

TEST_F(PaletteEditor, AClickedSwatchIsSelectedAloneAndItsNumbersDoNotFeedBack) {
    Choose(40033);
    Open([](CustomPaletteDialog& d) {
        ASSERT_EQ(d.GetItemText(1036), "8");
        CControlColor& swatch = *d.swatches[6];
        // This colour is a useful one because it does not survive the conversion to fractions and
        // back: red comes out as 11. That makes an unwanted write from the boxes to the swatch
        // visible.
        ASSERT_EQ(Held(swatch), (Rgb{12, 255, 174}));
        driver::Click(swatch.window, Qt::LeftButton, {10, 10});
        driver::ProcessEvents();
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(d.swatches[i]->active, i == 6) << i;
        }
        EXPECT_TRUE(Framed(swatch));
        EXPECT_FALSE(Framed(*d.swatches[1]));
        const Hsv hsv = RgbToHsv(12, 255, 174);
        EXPECT_EQ(d.field->hue, hsv.hue);
        EXPECT_EQ(d.field->saturation, hsv.saturation);
        EXPECT_EQ(d.slider->value, hsv.value);
        // The last colour shown is the clicked swatch's, converted back from its fractions; the
        // six writes were swallowed, so the swatch keeps its exact colour.
        EXPECT_EQ(ColorBoxes(d), BoxesFor({11, 255, 174}, hsv));
        EXPECT_EQ(Held(swatch), (Rgb{12, 255, 174}));
        // A box edited afterwards is acted on again.
        EXPECT_TRUE(driver::TypeText(d, 1035, "0"));
        driver::ProcessEvents();
        // The typed blue is combined with what the other boxes show, so red becomes 11 now,
        // although the swatch held 12 until this edit.
        EXPECT_EQ(Held(swatch), (Rgb{11, 255, 0}));
    });
}

TEST_F(PaletteEditor, TypedNumbersRecolourTheSelectedSwatchTheFieldAndTheSlider) {
    Open([](CustomPaletteDialog& d) {
        CControlColor& swatch = *d.swatches[1];
        ASSERT_EQ(Held(swatch), (Rgb{0, 0, 135}));
        struct Case {
            const char* red;
            Rgb rgb;
        };
        // A number above 255 keeps its low eight bits: 300 - 256 = 44. It is not held at 255.
        for (const Case& c : {Case{"255", {255, 0, 135}}, Case{"300", {44, 0, 135}}}) {
            EXPECT_TRUE(driver::TypeText(d, 1033, c.red));
            driver::ProcessEvents();
            EXPECT_EQ(Held(swatch), c.rgb) << c.red;
            EXPECT_EQ(Shown(swatch), c.rgb) << c.red;
            const Hsv hsv = RgbToHsv(c.rgb.red, c.rgb.green, c.rgb.blue);
            EXPECT_EQ(d.field->hue, hsv.hue);
            EXPECT_EQ(d.field->saturation, hsv.saturation);
            EXPECT_EQ(d.slider->value, hsv.value);
            EXPECT_EQ(ColorBoxes(d), BoxesFor(c.rgb, hsv)) << c.red;
        }
        // The two percentages are read back from the boxes because the dialog computes with those
        // whole numbers. For 44, 0, 135 the value is 52.9 percent, but the box says 52, and the
        // exact fraction would give a different green.
        const unsigned saturation = ReadCount(d.GetItemText(1031));
        const unsigned value = ReadCount(d.GetItemText(1032));
        EXPECT_TRUE(driver::TypeText(d, 1030, "120"));
        driver::ProcessEvents();
        const Rgb green =
            HsvToRgb(1 / 3.0f, FractionFromPercent(saturation), FractionFromPercent(value));
        EXPECT_EQ(Held(swatch), green);
        // 120 of 360 degrees is a hue of 1/3. The slider needs it as well as the field, since it
        // draws its scale in that hue.
        EXPECT_EQ(d.slider->hue, 1 / 3.0f);
        EXPECT_EQ(d.field->hue, 1 / 3.0f);
        EXPECT_EQ(d.GetItemText(1033), std::to_string(green.red));
        EXPECT_EQ(d.GetItemText(1034), std::to_string(green.green));
    });
    EXPECT_EQ(r().paletteIndex, 0);  // closed without OK
}

TEST_F(PaletteEditor, ThePreviewFollowsEditsOnlyWhenAskedOrInRealTime) {
    Open([](CustomPaletteDialog& d) {
        const std::vector<std::uint8_t> start = PreviewBytes(d);
        driver::Drag(d.field->window, Qt::LeftButton, {{20, 20}, {120, 40}});
        driver::ProcessEvents();
        ASSERT_NE(Held(*d.swatches[1]), (Rgb{0, 0, 135}));
        // The drag has recoloured swatch 1, yet the preview stays as it was until button 1037 is
        // pressed.
        EXPECT_EQ(PreviewBytes(d), start);
        EXPECT_TRUE(driver::PressButton(d, 1037));
        const std::vector<std::uint8_t> refreshed = PreviewBytes(d);
        // 20 and 40 are the interval size and increment that the dialog took over from the first
        // built-in palette.
        EXPECT_EQ(refreshed, Picture(320, 256, d.BuildEditedPalette(6), 20, 40));

        EXPECT_TRUE(driver::PressButton(d, 1038));
        EXPECT_TRUE(d.realTimePreview);
        // While the preview follows by itself, the button that refreshes it is disabled;
        // unchecking the box enables it again.
        EXPECT_FALSE(d.IsItemEnabled(1037));
        driver::Drag(d.slider->window, Qt::LeftButton, {{8, 100}, {8, 180}});
        driver::ProcessEvents();
        EXPECT_NE(PreviewBytes(d), refreshed);
        EXPECT_EQ(PreviewBytes(d), Picture(320, 256, d.BuildEditedPalette(6), 20, 40));
        EXPECT_TRUE(driver::TypeText(d, 1027, "3"));
        EXPECT_EQ(PreviewBytes(d), Picture(320, 256, d.BuildEditedPalette(6), 3, 40));
        QColor corner = driver::GrabClient(d.preview->window).pixelColor(0, 255);
        // The pixel buffer starts with the bottom row and stores blue, green, red. Its first three
        // bytes therefore belong to the lower left corner, (0, 255), and are read in reverse.
        EXPECT_EQ(corner, QColor(d.preview->pixels[2], d.preview->pixels[1], d.preview->pixels[0]));

        EXPECT_TRUE(driver::PressButton(d, 1038));
        EXPECT_FALSE(d.realTimePreview);
        EXPECT_TRUE(d.IsItemEnabled(1037));
    });
}

TEST_F(PaletteEditor, PlusMinusAndSmoothColouringActOnThePreviewOnly) {
    const int iterations = r().iterations;
    Open([](CustomPaletteDialog& d) {
        EXPECT_TRUE(driver::PressButton(d, 1041));
        EXPECT_EQ(d.GetItemText(1040), "96");
        EXPECT_TRUE(driver::PressButton(d, 1042));
        EXPECT_TRUE(driver::PressButton(d, 1042));
        // A decrease divides by 1.5 and cuts the fraction: 96 gives 64, and 64 gives 42.67, shown
        // as 42.
        EXPECT_EQ(d.GetItemText(1040), "42");
        ASSERT_TRUE(driver::ProcessUntil([&] { return !d.preview->Computing(); }));
        EXPECT_TRUE(driver::PressButton(d, 1039));
        EXPECT_TRUE(d.smoothPreview);
        EXPECT_EQ(d.preview->renderer->smoothColoring, 1);
        // No palette is selected on the reference, because the dialog was opened on the first
        // built-in one, which a new renderer uses too.
        auto reference = MakeRenderer(FractalKind::Mandelbrot, 320, 256, nullptr);
        reference->iterations = 42;
        reference->smoothColoring = 1;
        reference->Render(0, 1);
        EXPECT_EQ(PreviewBytes(d), Bytes(reference->pixels, 320, 256));
        EXPECT_TRUE(driver::PressButton(d, 1041));  // still computing when the dialog closes
    });
    // The steps in the dialog belong to the preview's own renderer, so the explorer's limit and
    // smoothing must be as they were.
    EXPECT_EQ(r().iterations, iterations);
    EXPECT_EQ(r().smoothColoring, 0);
}

TEST_F(PaletteEditor, OkInstallsAChangedPaletteThatSurvivesASwitchOfKind) {
    std::vector<std::uint8_t> edited;
    Open([&edited](CustomPaletteDialog& d) {
        ASSERT_TRUE(driver::SelectListItem(d, 1036, 11));
        driver::Click(d.swatches[13]->window, Qt::LeftButton, {4, 4});
        driver::ProcessEvents();
        EXPECT_TRUE(driver::TypeText(d, 1033, "10"));
        EXPECT_TRUE(driver::TypeText(d, 1034, "20"));
        EXPECT_TRUE(driver::TypeText(d, 1035, "30"));
        driver::ProcessEvents();
        EXPECT_TRUE(driver::TypeText(d, 1027, "5"));
        EXPECT_TRUE(driver::TypeText(d, 1028, "3"));
        // Taken before OK is pressed, while the dialog still exists. The vector lives outside the
        // script so that the checks after Open can use it.
        edited = d.BuildEditedPalette(14);
        EXPECT_TRUE(driver::PressButton(d, IDOK));
    });
    ASSERT_EQ(edited.size(), 42u);
    // Swatch 13 is stored at byte (13 - 1) * 3 = 36, as swatch 1 comes first and swatch 0 last.
    EXPECT_EQ(std::vector<std::uint8_t>(edited.begin() + 36, edited.begin() + 39),
              (std::vector<std::uint8_t>{10, 20, 30}));
    ExpectPaletteChecked(40032);
    EXPECT_EQ(r().paletteIndex, -1);
    EXPECT_EQ(Colors(r().currentTable), edited);
    EXPECT_EQ(r().currentTable.intervalSize, 5);
    EXPECT_EQ(r().currentTable.increment, 3);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Picture(640, 512, edited, 5, 3));
    const ColorTable& stored = window->palettes.mandelbrotCustomPalette;
    EXPECT_EQ(Colors(stored), edited);
    EXPECT_EQ(stored.intervalSize, 5);
    EXPECT_EQ(stored.increment, 3);

    // Choose(40007) opens a dialog of its own, so the script that confirms it has to be registered
    // first.
    driver::OnNextDialog([](Dialog& d) { driver::PressButton(d, IDOK); });
    Choose(40007);
    ASSERT_EQ(view().fractalKind, FractalKind::Julia);
    // The two kinds keep separate custom palettes. The one just installed for Mandelbrot must not
    // show up in the Julia renderer.
    EXPECT_EQ(Colors(r().customTable), Colors(JuliaBuiltinTables()[0]));
    Choose(40006);
    ASSERT_EQ(view().fractalKind, FractalKind::Mandelbrot);
    // Coming back to Mandelbrot selects the first built-in palette, but the edited one is still
    // held as the custom table and can be chosen again with 40032.
    ExpectPaletteChecked(40030);
    EXPECT_EQ(r().paletteIndex, 0);
    EXPECT_EQ(Colors(r().customTable), edited);
    EXPECT_EQ(r().customTable.intervalSize, 5);
    EXPECT_EQ(r().customTable.increment, 3);
    Choose(40032);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Picture(640, 512, edited, 5, 3));

    // The editor opens on the custom palette, and OK on it unchanged renders nothing.
    const int runs = view().runsStarted;
    Open([](CustomPaletteDialog& d) {
        EXPECT_EQ(d.GetItemText(1036), "14");
        EXPECT_TRUE(IsWindowVisible(d.swatches[13]->window));
        EXPECT_EQ(Shown(*d.swatches[13]), (Rgb{10, 20, 30}));
        EXPECT_EQ(d.GetItemText(1027), "5");
        EXPECT_EQ(d.GetItemText(1028), "3");
        EXPECT_TRUE(driver::PressButton(d, IDOK));
    });
    EXPECT_EQ(view().runsStarted, runs);
}

TEST_F(PaletteEditor, AJuliaSetPreviewsTheDefaultSeedAndPastedNegativeBandsCountAsZero) {
    // The view is switched directly and not through the menu, so the window has to be told, and
    // the render awaited, before the editor opens.
    view().ShowJulia(0.3, 0.5);
    window->SwitchedToJulia();
    WaitForView();
    Open([](CustomPaletteDialog& d) {
        ASSERT_EQ(KindOf(*d.preview->renderer), FractalKind::Julia);
        EXPECT_EQ(d.preview->renderer->View().seedX, -0.4);
        EXPECT_EQ(d.preview->renderer->View().seedY, 0.6);
        EXPECT_EQ(d.GetItemText(1040), "128");
        EXPECT_EQ(d.GetItemText(1036), "3");
        EXPECT_EQ(Shown(*d.swatches[1]), (Rgb{255, 255, 255}));
        EXPECT_EQ(Shown(*d.swatches[2]), (Rgb{199, 21, 133}));
        EXPECT_EQ(Shown(*d.swatches[0]), (Rgb{199, 21, 133}));
        EXPECT_EQ(d.GetItemText(1027), "0");
        EXPECT_TRUE(driver::PasteText(d, 1027, "-5"));
        // 1e999 is too large for a double. Like the negative number before it, it must end up as 0
        // and not as infinity.
        EXPECT_TRUE(driver::PasteText(d, 1028, "1e999"));
        EXPECT_TRUE(driver::PressButton(d, 1037));
        EXPECT_EQ(d.preview->renderer->currentTable.intervalSize, 0);
        EXPECT_EQ(d.preview->renderer->currentTable.increment, 0);
        // Removes the green from the white swatch 1, so that the palette differs from the built-in
        // one and OK installs it.
        EXPECT_TRUE(driver::TypeText(d, 1034, "0"));
        driver::ProcessEvents();
        EXPECT_TRUE(driver::PressButton(d, IDOK));
    });
    ExpectPaletteChecked(40032);
    // Swatch 1 leads with its new 255, 0, 255, and the last three bytes are those of swatch 0.
    EXPECT_EQ(Colors(r().currentTable),
              (std::vector<std::uint8_t>{255, 0, 255, 199, 21, 133, 199, 21, 133}));
    EXPECT_EQ(r().currentTable.intervalSize, 0);
    EXPECT_EQ(r().currentTable.increment, 0);
    EXPECT_EQ(Colors(window->palettes.juliaCustomPalette), Colors(r().currentTable));
    EXPECT_EQ(Colors(window->palettes.mandelbrotCustomPalette),
              Colors(MandelbrotBuiltinTables()[0]));
}
