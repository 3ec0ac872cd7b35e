// The "Julia set" dialog: the picker, the live preview and the switch of the view.
#include <gtest/gtest.h>

#include <QWidget>

#include "core/engine/fractal_kind.h"
#include "tests/ui/app/explorer_fixture.h"
#include "ui/controls/julia_dialog.h"

using namespace explorer_test;

namespace {

QPoint PositionInDialog(HWND control) {
    return FindWindow(control)->widget()->pos();
}

// Compares colour only; the mask removes the alpha byte.
bool IsRed(QRgb pixel) {
    return (pixel & 0xFFFFFF) == 0xFF0000;
}

// Fixture for the dialog with template 108. The script runs while Choose is handling the menu
// command, so the tests can check the main window as soon as Open returns.
class JuliaDialog : public Explorer {
  protected:
    // Opens the dialog, runs script inside it, and lets the explorer finish what follows.
    void Open(std::function<void(JuliaSetDialog&)> script) {
        driver::OnNextDialog([script](Dialog& d) {
            ASSERT_EQ(d.Template()->id, 108);
            script(static_cast<JuliaSetDialog&>(d));
            // Scripts that press OK or Cancel have already closed the dialog, and their result
            // must not be overwritten by a second close.
            if (d.IsOpen()) {
                d.EndDialog(IDCANCEL);
            }
        });
        Choose(40007);
    }
};

}  // namespace

TEST_F(JuliaDialog, OpensOnTheDefaultSeedOverTheMandelbrotSet) {
    Open([](JuliaSetDialog& d) {
        EXPECT_EQ(d.GetItemText(1001), "-0.4");
        EXPECT_EQ(d.GetItemText(1003), "0.6");
        EXPECT_EQ(d.GetComboSelection(1000), 1);
        CControlMand& picker = *d.picker();
        // The picker shows 3 by 2.5 units on 320 by 256 pixels: x = 1.85 * 320 / 3 = 197.33 and y
        // = 0.65 * 256 / 2.5 = 66.56, both truncated.
        EXPECT_EQ(picker.markerX, 197);
        EXPECT_EQ(picker.markerY, 66);
        EXPECT_EQ(picker.seedX, -0.4);
        EXPECT_EQ(picker.seedY, 0.6);
        EXPECT_EQ(GetClassName(picker.window), "ControlMand");
        EXPECT_EQ(GetClassName(d.preview()->window), "ControlJulia");
        EXPECT_EQ(PositionInDialog(picker.window), QPoint(5, 5));
        EXPECT_EQ(PositionInDialog(d.preview()->window), QPoint(330, 5));
        EXPECT_EQ(Bytes(d.preview()->pixels, 320, 256), JuliaPicture(-0.4, 0.6, 320, 256, 64));
        // The picker's background is finished asynchronously, so the grab waits for it.
        driver::ProcessUntil([&] { return picker.background->done.load(); });
        QImage shown = driver::GrabClient(picker.window);
        // The marker is a cross with an open middle: its arms cover the distances 3 to 6 from the
        // centre (197, 66), so 194 and 200 are red while 195 and 199 are not.
        EXPECT_TRUE(IsRed(shown.pixel(191, 66)));  // the left arm: 191 to 194
        EXPECT_TRUE(IsRed(shown.pixel(194, 66)));
        EXPECT_FALSE(IsRed(shown.pixel(195, 66)));
        EXPECT_FALSE(IsRed(shown.pixel(197, 66)));  // the centre stays open
        EXPECT_TRUE(IsRed(shown.pixel(197, 72)));
        EXPECT_TRUE(IsRed(shown.pixel(200, 66)));
        EXPECT_FALSE(IsRed(shown.pixel(199, 66)));
    });
    EXPECT_EQ(view().fractalKind, FractalKind::Mandelbrot);  // closed with Cancel: nothing changed
    EXPECT_EQ(window->GetMenu(), window->mandelbrotMenu.get());
    EXPECT_TRUE(menu().IsItemChecked(40006));
}

TEST_F(JuliaDialog, APickWritesTheBoxesWithoutASecondRenderAndOkShowsThatSeed) {
    Open([](JuliaSetDialog& d) {
        // Counted from here so that the renders made while opening do not matter.
        int renders = d.previewRenders;
        driver::Click(d.picker()->window, Qt::LeftButton, {160, 128});
        driver::ProcessEvents();
        EXPECT_EQ(d.GetItemText(1001), "-0.75");
        EXPECT_EQ(d.GetItemText(1003), "0");
        // A pick rewrites both boxes, and the change notices of those writes must not render
        // again: one pick, one render.
        EXPECT_EQ(d.previewRenders, renders + 1);
        EXPECT_EQ(Bytes(d.preview()->pixels, 320, 256), JuliaPicture(-0.75, 0, 320, 256, 64));

        driver::Click(d.picker()->window, Qt::LeftButton, {0, 0});
        driver::ProcessEvents();
        EXPECT_EQ(d.GetItemText(1001), "-2.25");
        EXPECT_EQ(d.GetItemText(1003), "1.25");

        // Moving without a button picks nothing; a drag picks all the way.
        driver::MoveMouse(d.picker()->window, {50, 50});
        // The marker is still at 0 from the click on the corner, so the bare move to (50, 50) was
        // ignored.
        EXPECT_EQ(d.picker()->markerX, 0);
        // The last position decides: x = 197 * 3 / 320 - 2.25 = -0.403125 and y = 1.25 - 120 * 2.5
        // / 256 = 0.078125.
        driver::Drag(d.picker()->window, Qt::LeftButton, {{100, 100}, {150, 110}, {197, 120}});
        driver::ProcessEvents();
        EXPECT_EQ(d.picker()->markerX, 197);
        // The boxes show the seed picked, not its rounded notice (-40312 and 7812).
        EXPECT_EQ(d.GetItemText(1001), "-0.403125");
        EXPECT_EQ(d.GetItemText(1003), "0.078125");
        driver::PressButton(d, IDOK);
    });
    ASSERT_EQ(view().fractalKind, FractalKind::Julia);
    const FractalView julia = r().View();
    // Same formula as the picker's, compared exactly: OK must hand over the full seed. A seed
    // rebuilt from the notice would be -0.40312.
    EXPECT_EQ(julia.seedX, 197 * 3.0 / 320 - 2.25);
    EXPECT_EQ(julia.seedY, 1.25 - 120 * 2.5 / 256);
    // The main view renders with 128 iterations, where the dialog's preview used 64 by default.
    EXPECT_EQ(Bytes(view().pixels, 640, 512),
              JuliaPicture(julia.seedX, julia.seedY, 640, 512, 128));
    EXPECT_EQ(window->GetMenu(), window->juliaMenu.get());
    EXPECT_TRUE(menu().IsItemChecked(40007));
    EXPECT_FALSE(menu().IsItemChecked(40006));
    EXPECT_TRUE(menu().IsItemChecked(40014));
    EXPECT_TRUE(menu().IsItemChecked(40030));
    EXPECT_TRUE(menu().IsItemChecked(40020));

    // Opening again starts from the view's seed, as the boxes show it with 15 digits.
    Open([&](JuliaSetDialog& d) {
        EXPECT_EQ(d.GetItemText(1001), "-0.403125");
        EXPECT_EQ(d.picker()->markerX, 197);
        // Compared with the literal, not the formula: the seed has passed through the box text,
        // and the formula's rounding may differ from the literal in the last bits.
        EXPECT_EQ(d.preview()->renderer->View().seedX, -0.403125);
    });
}

// An edit of one box reads both, so x keeps the picked -0.75 while y is typed. A seed of 25 is
// taken although the picker's plane ends at 1.25.
TEST_F(JuliaDialog, TypingAfterAPickSetsTheSeedFromBothBoxes) {
    Open([](JuliaSetDialog& d) {
        driver::Click(d.picker()->window, Qt::LeftButton, {160, 128});
        driver::ProcessEvents();
        driver::TypeText(d, 1003, "25");
        EXPECT_EQ(d.picker()->seedX, -0.75);
        EXPECT_EQ(d.picker()->seedY, 25);
        // The boxes take what a real number is written with, and no letters besides.
        driver::TypeText(d, 1001, "-0.8");
        EXPECT_EQ(d.GetItemText(1001), "-0.8");
        EXPECT_EQ(d.picker()->seedX, -0.8);
        // The x and the i are dropped, but the E stays because it belongs to an exponent: +2.5E-1
        // is 0.25.
        driver::TypeText(d, 1003, "x+2.5E-1i");
        EXPECT_EQ(d.GetItemText(1003), "+2.5E-1");
        EXPECT_EQ(d.picker()->seedY, 0.25);
        driver::PasteText(d, 1003, "0.5");
        EXPECT_EQ(d.picker()->seedY, 0.5);
        // (0.5 + 1.25) * 256 / 2.5 = 179.2, and 256 - 179.2 = 76.8 gives 76. Truncating before the
        // subtraction would give 77.
        EXPECT_EQ(d.picker()->markerY, 76);  // 256 - 179.2, truncated
        EXPECT_EQ(d.preview()->renderer->View().seedY, 0.5);
    });
}

TEST_F(JuliaDialog, QualityChangesSizeRenderAndPlace) {
    Open([](JuliaSetDialog& d) {
        driver::Click(d.picker()->window, Qt::LeftButton, {100, 60});
        CControlJulia& preview = *d.preview();
        double seedX = preview.renderer->View().seedX, seedY = preview.renderer->View().seedY;
        struct Step {
            int item, width, height, iterations, x, y;
        };
        // The dialog opens on item 1, so this order makes each selection a real change. The small
        // preview is centred in the large one's place: 330 + (320 - 160) / 2 = 410 and 5 + (256 -
        // 128) / 2 = 69. Item 2 keeps the size and only doubles the iterations.
        for (Step s : {Step{0, 160, 128, 64, 410, 69}, Step{2, 320, 256, 128, 330, 5},
                       Step{1, 320, 256, 64, 330, 5}}) {
            ASSERT_TRUE(driver::SelectListItem(d, 1000, s.item));
            EXPECT_EQ(preview.width, s.width) << s.item;
            EXPECT_EQ(preview.renderer->iterations, s.iterations);
            EXPECT_EQ(PositionInDialog(preview.window), QPoint(s.x, s.y));
            EXPECT_EQ(GetClientRect(preview.window).width(), s.width);
            EXPECT_EQ(preview.renderer->View().seedX, seedX);  // the picked seed, not the first one
            EXPECT_EQ(Bytes(preview.pixels, s.width, s.height),
                      JuliaPicture(seedX, seedY, s.width, s.height, s.iterations));
        }
    });
}

// A pick changes only the dialog's own picker and preview; the main view gets the seed on OK.
// Kind, pixels and menu are all compared, so a partial switch would show.
TEST_F(JuliaDialog, CancelAfterAPickChangesNothing) {
    Open([](JuliaSetDialog& d) {
        driver::Click(d.picker()->window, Qt::LeftButton, {160, 128});
        driver::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(view().fractalKind, FractalKind::Mandelbrot);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
    EXPECT_EQ(window->GetMenu(), window->mandelbrotMenu.get());
}
