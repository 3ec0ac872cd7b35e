// The explorer driven as a person would: menus, mouse and keys on the real windows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "core/engine/fractal_kind.h"
#include "core/engine/mandelbrot.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/core/engine/render_gate.h"
#include "tests/ui/app/explorer_fixture.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/app/main_window.h"
#include "ui/dialogs/render_image_dialog.h"
#include "ui/winsys/test_driver.h"

using namespace winsys;
namespace driver = winsys::test;

using namespace explorer_test;

namespace {

// The status line is matched whole with regex_match, so a leftover percentage or other extra text
// fails. The class [0-9.e+-] also admits a time in exponent form, such as 1e-05.
const std::regex kDoneText(R"(Done in [0-9.e+-]+ seconds)");
const std::regex kStoppedText(R"(Stopped after [0-9.e+-]+ seconds)");
const std::regex kProgressText(R"([0-9]+ %)");

// A repaint asked for reaches the window within a few rounds of the event loop.
void SettlePaints() {
    // Checks that no paint happened mean something only after a pending repaint has had its
    // chance, so callers settle before they read the paint count and again before they compare it.
    for (int round = 0; round < 3; ++round) {
        driver::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The view's Mandelbrot renderer, whose part 3 (or every part) waits at the gate.
class HeldBackMandelbrot : public CMandelbrot {
  public:
    // heldPart -1: every part waits.
    HeldBackMandelbrot(std::shared_ptr<RenderObserver> observer, RenderGate& gate, int heldPart = 3)
        : CMandelbrot(std::move(observer)), gate_(gate), heldPart_(heldPart) {}
    // The held part is known by the first column of its share, so the default holds back just the
    // share that begins at column 3 and lets the others finish. The wait comes before the base
    // class draws, so none of the held part's pixels exist until the gate opens.
    void RenderShare(const ColumnShare& share) override {
        if (heldPart_ < 0 || share.firstColumn == heldPart_) {
            gate_.Pass();
        }
        CMandelbrot::RenderShare(share);
    }

  private:
    // Held by reference: the gate must outlive every run of this renderer, and must be opened
    // before a test waits for the view, or that wait cannot succeed.
    RenderGate& gate_;
    int heldPart_;
};

}  // namespace

TEST_F(Explorer, StartsWithTheDefaultPictureAndMenuStates) {
    EXPECT_EQ(initialStatus, " Done");
    EXPECT_TRUE(std::regex_match(window->StatusText(), kDoneText)) << window->StatusText();
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
    // The small picture is compared with one rendered on its own at 320 x 256, not with a scaled
    // copy of the large one.
    EXPECT_EQ(Bytes(window->smallDefaultMandelbrot->pixels, 320, 256), [] {
        auto small = MakeRenderer(FractalKind::Mandelbrot, 320, 256, nullptr);
        small->Render(0, 1);
        return Bytes(small->pixels, 320, 256);
    }());
    EXPECT_EQ(window->GetMenu(), window->mandelbrotMenu.get());
    // Later tests show what some of these commands do: 40006 is the Mandelbrot set, 40014 goes
    // with blur mode 0, 40020 with smooth colouring off and 40030 with palette 0.
    for (unsigned checked : {40006u, 40014u, 40020u, 40030u}) {
        EXPECT_TRUE(menu().IsItemChecked(checked)) << checked;
    }
    for (unsigned unchecked : {40007u, 40015u, 40016u, 40021u, 40031u, 40032u, 40033u, 40023u}) {
        EXPECT_FALSE(menu().IsItemChecked(unchecked)) << unchecked;
    }
    EXPECT_FALSE(menu().IsItemEnabled(40012));
    EXPECT_FALSE(menu().IsItemEnabled(40013));
    EXPECT_TRUE(menu().IsItemEnabled(40011));
    EXPECT_FALSE(window->juliaMenu->HasItem(40033));
    EXPECT_EQ(GetClassName(view().window), "ControlFractal");
    EXPECT_EQ(GetWindowText(view().window), "Fractal control");
    QImage shown = driver::GrabClient(view().window);
    ASSERT_EQ(shown.width(), 640);
    ASSERT_EQ(shown.height(), 512);
    // The bottom row of the picture is row 0 of the buffer.
    const std::uint8_t* bottomLeft = view().pixels;
    // Row 511 of the grabbed image is the lowest on screen, so it must match the first bytes of
    // the buffer. A pixel there is stored blue, green, red, hence index 0 for blue and 2 for red.
    QRgb onScreen = shown.pixel(0, 511);
    EXPECT_EQ(qBlue(onScreen), bottomLeft[0]);
    EXPECT_EQ(qRed(onScreen), bottomLeft[2]);
}

// The drag is 100 pixels wide, so the zoom is 640 / 100 = 6.4 and x runs from -2.25 + 3 * 100 /
// 640 = -1.78125 to -2.25 + 3 * 200 / 640 = -1.3125. Its height of 50 does not fit the 5:4
// picture: y spans 2.5 / 6.4 = 0.390625 around the middle row 125, where y is 0.6396484375.
TEST_F(Explorer, DraggingZoomsAndTheRightButtonStepsBack) {
    driver::Drag(view().window, Qt::LeftButton, {{100, 100}, {150, 120}, {200, 150}});
    WaitForView();
    EXPECT_EQ(r().xMin, -1.78125);
    EXPECT_EQ(r().xMax, -1.3125);
    EXPECT_EQ(r().yMin, 0.4443359375);
    EXPECT_EQ(r().yMax, 0.8349609375);
    EXPECT_EQ(r().zoom, 6.4);
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
    reference->ZoomToRectangle(100, 100, 200, 150);
    reference->Render(0, 1);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Bytes(reference->pixels, 640, 512));
    EXPECT_TRUE(std::regex_match(window->StatusText(), kDoneText));

    // The same rectangle dragged the other way round.
    CFractal::ViewRecord zoomed{r().xMin, r().xMax, r().yMin, r().yMax, r().zoom};
    // The step back returns to the default view first, so that the reversed drag starts from the
    // same picture as the first drag and can be compared with it.
    driver::Click(view().window, Qt::RightButton, {10, 10});
    WaitForView();
    EXPECT_EQ(r().xMin, -2.25);
    EXPECT_EQ(r().zoom, 1);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
    driver::Drag(view().window, Qt::LeftButton, {{200, 150}, {100, 100}});
    WaitForView();
    EXPECT_EQ(r().xMin, zoomed.xMin);
    EXPECT_EQ(r().yMax, zoomed.yMax);
    // One record, not two: the right click took the first drag's record off before the second drag
    // added its own.
    EXPECT_EQ(r().history.historyCount, 1);
}

TEST_F(Explorer, AStepBackShowsTheEarlierViewInTheSettingsOfNow) {
    // Unchanged: the stored picture comes back without a run.
    driver::Drag(view().window, Qt::LeftButton, {{100, 100}, {200, 150}});
    WaitForView();
    int runs = view().runsStarted;
    // A marker text: a run would replace it with its progress and time, so finding it unchanged
    // after the click shows, along with the run count, that nothing was computed.
    window->SetStatusText("unchanged");
    driver::Click(view().window, Qt::RightButton, {10, 10});
    WaitForView();
    EXPECT_EQ(view().runsStarted, runs);
    EXPECT_EQ(window->StatusText(), "unchanged");
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());

    // Another palette and more iterations since the zoom: the earlier view is drawn again.
    driver::Drag(view().window, Qt::LeftButton, {{100, 100}, {200, 150}});
    WaitForView();
    // Command 40031 selects palette 1 and the key raises the limit from 64 to 64 * 1.5 = 96, so
    // the picture kept with the earlier view no longer fits the current settings.
    Choose(40031);
    driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier);
    WaitForView();
    ASSERT_EQ(r().iterations, 96);
    runs = view().runsStarted;
    driver::Click(view().window, Qt::RightButton, {10, 10});
    WaitForView();
    // The count was read after the palette and key runs, so exactly one further run belongs to the
    // step back. The view comes from the history, the palette and the limit stay as they are now.
    EXPECT_EQ(view().runsStarted, runs + 1);
    EXPECT_EQ(r().xMin, -2.25);
    EXPECT_EQ(r().history.historyCount, 0);
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
    reference->SelectPalette(1);
    reference->iterations = 96;
    reference->Render(0, 1);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Bytes(reference->pixels, 640, 512));
    EXPECT_TRUE(std::regex_match(window->StatusText(), kDoneText));
    EXPECT_TRUE(menu().IsItemChecked(40031));
}

// A press and release on one spot spans no rectangle, so it must neither start a run nor push a
// view that a later right click would have to step through.
TEST_F(Explorer, AClickWithoutADragChangesNothing) {
    int runs = view().runsStarted;
    driver::Click(view().window, Qt::LeftButton, {300, 300});
    WaitForView();
    EXPECT_EQ(view().runsStarted, runs);
    EXPECT_EQ(r().history.historyCount, 0);
    EXPECT_FALSE(view().selecting);
}

TEST_F(Explorer, TheSelectionRectangleIsDrawnWhileDragging) {
    driver::MoveMouse(view().window, {50, 60});
    driver::Click(view().window, Qt::LeftButton, {50, 60});  // press and release: not selecting
    ASSERT_FALSE(view().selecting);
    // The selection is set by hand because the driver's click has already released the button,
    // while the rectangle is drawn only during a selection. The corners are (50, 60) and (80, 70).
    view().selecting = true;
    view().selectionStartX = 50;
    view().selectionStartY = 60;
    view().selectionEndX = 80;
    view().selectionEndY = 70;
    QImage shown = driver::GrabClient(view().window);
    // The mask drops the alpha byte, so 0 means black. The probes are the top left corner, a point
    // on the bottom edge and one on the right edge; the inside probe relies on the picture not
    // being black at (65, 65).
    EXPECT_EQ(shown.pixel(50, 60) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(65, 70) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(80, 65) & 0xFFFFFF, 0u);
    EXPECT_NE(shown.pixel(65, 65) & 0xFFFFFF, 0u);  // inside stays the picture
    // Ends the made-up selection, so that the view is not left in the middle of a drag that no
    // button release will finish.
    view().selecting = false;
}

TEST_F(Explorer, KeysResetAndChangeTheIterationCount) {
    std::vector<int> counts;
    for (int i = 0; i < 9; ++i) {
        int runs = view().runsStarted;
        ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Minus, Qt::KeypadModifier));
        WaitForView();
        EXPECT_EQ(view().runsStarted, runs + 1) << "every press renders";
        counts.push_back(r().iterations);
    }
    // Each press divides by 1.5 and drops the fraction: 64 gives 42, 28 gives 18, 5 gives 3. From
    // 2 the result would be 1, but the limit stays at 2, and the press still renders.
    EXPECT_EQ(counts, (std::vector<int>{42, 28, 18, 12, 8, 5, 3, 2, 2}));
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier));
    WaitForView();
    EXPECT_EQ(r().iterations, 3);
    // The zoom gives Backspace a changed view to restore as well as a changed iteration limit.
    driver::Drag(view().window, Qt::LeftButton, {{100, 100}, {200, 150}});
    WaitForView();
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Backspace));
    WaitForView();
    EXPECT_EQ(r().iterations, 64);
    EXPECT_EQ(r().xMin, -2.25);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
}

TEST_F(Explorer, PaletteBlurAndColoringCommandsKeepTheirCheckMarks) {
    Choose(40031);
    EXPECT_EQ(r().paletteIndex, 1);
    EXPECT_TRUE(r().ColorsFromValues()) << "the view recolours without iterating";
    EXPECT_TRUE(menu().IsItemChecked(40031));
    EXPECT_FALSE(menu().IsItemChecked(40030));
    // The same palette again starts nothing: the status line stays as it is.
    int runs = view().runsStarted;
    window->SetStatusText("unchanged");
    Choose(40031);
    EXPECT_EQ(view().runsStarted, runs);
    EXPECT_EQ(window->StatusText(), "unchanged");

    Choose(40015);
    Choose(40015);
    // The count was taken before the repeated palette command, so the single extra run covers that
    // command and both blur commands together.
    EXPECT_EQ(view().runsStarted, runs + 1) << "Light blur twice renders once";
    EXPECT_EQ(r().blurMode, 1);
    EXPECT_TRUE(menu().IsItemChecked(40015));
    EXPECT_FALSE(menu().IsItemChecked(40014));

    Choose(40021);
    EXPECT_EQ(r().smoothColoring, 1);
    EXPECT_TRUE(menu().IsItemChecked(40021));
    EXPECT_FALSE(menu().IsItemChecked(40020));
    // The reference gets palette, blur and smooth colouring together before its only render, while
    // the view reached them one command at a time. Equal bytes show that the order of the steps
    // leaves no trace in the picture.
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
    reference->SelectPalette(1);
    reference->blurMode = 1;
    reference->smoothColoring = 1;
    reference->Render(0, 1);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Bytes(reference->pixels, 640, 512));

    Choose(40033);
    EXPECT_TRUE(menu().IsItemChecked(40033));
    EXPECT_FALSE(menu().IsItemChecked(40031));
    Choose(40032);
    // Command 40032 is the one that leaves the palette index at -1, outside the numbered palettes,
    // so its check mark cannot be derived from an index of 0 or more.
    EXPECT_EQ(r().paletteIndex, -1);
    EXPECT_TRUE(menu().IsItemChecked(40032));
    Choose(40023);
    EXPECT_TRUE(menu().IsItemChecked(40023));
}

TEST_F(Explorer, CommandsWaitWhileTheViewComputes) {
    r().iterations = 20000;  // a run long enough to send commands into
    view().RenderAgain();
    ASSERT_TRUE(view().Computing());
    // The commands go through the driver directly because the fixture's Choose waits for the run
    // to end, and these must arrive while it is going on. The driver accepting a command does not
    // show that it took effect; the unchanged settings below do.
    for (unsigned command : {40031u, 40015u, 40021u, 40018u, 40009u}) {
        ASSERT_TRUE(driver::ChooseMenuCommand(*window, command));
    }
    driver::PressKey(window->handle(), Qt::Key_Backspace);
    EXPECT_EQ(r().paletteIndex, 0);
    EXPECT_EQ(r().blurMode, 0);
    EXPECT_EQ(r().smoothColoring, 0);
    // Backspace would have put the limit back to 64, so 20000 shows that the key was ignored too.
    EXPECT_EQ(r().iterations, 20000);
    // Escape stops the run; the commands work again.
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Escape));
    WaitForView();
    EXPECT_FALSE(view().Computing());
    EXPECT_TRUE(std::regex_match(window->StatusText(), kStoppedText)) << window->StatusText();
    Choose(40031);
    EXPECT_EQ(r().paletteIndex, 1);
    // The stopped run's pixels are computed again, not recoloured as if they were complete.
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
    // The reference runs to completion at the same limit with palette 1. Pixels left over from the
    // stopped run would differ from it.
    reference->iterations = 20000;
    reference->SelectPalette(1);
    reference->Render(0, 1);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), Bytes(reference->pixels, 640, 512));
}

TEST_F(Explorer, EscapeStopsARunOfAHugeExponent) {
    // Two billion products a step: the run would take hours.
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_TRUE(driver::TypeText(d, 1010, "2000000000"));
        EXPECT_TRUE(driver::PressButton(d, IDOK));
    });
    // Sent without the fixture's Choose, which would wait for a run that does not end in
    // reasonable time. The dialog's answer is registered first because the command opens the
    // dialog.
    ASSERT_TRUE(driver::ChooseMenuCommand(*window, 40008));
    driver::ProcessEvents();
    EXPECT_EQ(r().exponent, 2e9);
    ASSERT_TRUE(view().Computing());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the workers deep in a step
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Escape));
    // A bound for liveness only: the workers see the cancel within milliseconds.
    EXPECT_TRUE(driver::ProcessUntil([&] { return r().done.load(); }, 5000));
    WaitForView();
    // The half-drawn picture is not called done; the next complete one is.
    EXPECT_TRUE(std::regex_match(window->StatusText(), kStoppedText)) << window->StatusText();
    // Set on the renderer directly, so the next run is short and can complete; the rest of the
    // settings stay as the dialog left them.
    r().exponent = 2;
    view().RenderAgain();
    WaitForView();
    EXPECT_TRUE(std::regex_match(window->StatusText(), kDoneText)) << window->StatusText();
}

TEST_F(Explorer, StatusLineCountsProgressAndRepaintsAfterTheLastPart) {
    // The notices are sent by hand with no run behind them. The first shows 0 and each further one
    // adds 10, so three end at 20 %.
    for (int i = 0; i < 3; ++i) {
        SendMessage(window->handle(), WM_PROGRESS_STEP, 0, 0);
    }
    EXPECT_EQ(window->StatusText(), "20 %");
    RenderGate gate;
    gate.Close();
    ReplaceViewRenderer<HeldBackMandelbrot>(gate);
    // Repaints still pending from before are let through first; otherwise one of them could raise
    // the count after it is read and look like a paint of the unfinished run.
    SettlePaints();
    int paints = view().paints;
    view().RenderAgain();
    // Three of the four completion notices handled: the progress is still shown, and neither
    // the time nor the picture.
    ASSERT_TRUE(driver::ProcessUntil([&] { return view().Batch().PartsDone() == 3; }));
    SettlePaints();
    EXPECT_TRUE(std::regex_match(window->StatusText(), kProgressText)) << window->StatusText();
    EXPECT_EQ(view().paints, paints);
    // The gate has to open before the wait: the fourth part is parked in it and the view would go
    // on computing until the wait gave up.
    gate.Open();
    WaitForView();
    EXPECT_TRUE(std::regex_match(window->StatusText(), kDoneText)) << window->StatusText();
    EXPECT_TRUE(driver::ProcessUntil([&] { return view().paints > paints; }));
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
    // Progress counts again from 0 after a completion.
    SendMessage(window->handle(), WM_PROGRESS_STEP, 0, 0);
    EXPECT_EQ(window->StatusText(), "0 %");
}

TEST_F(Explorer, ARunStartedBeforeTheLastNoticeIsHandledKeepsTheCountRight) {
    // The switch's run posts its notice; a key then starts a run on the workers before
    // that notice is handled.
    view().ShowMandelbrot();
    // No events are processed between the two starts, so the first run's notice is still queued
    // when the second begins. If it were counted for the wrong run, the count of a later run would
    // be off, which the gated run below would show.
    view().RenderAgain();
    WaitForView();
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
    // The next run is shown after its fourth notice, not before.
    RenderGate gate;
    gate.Close();
    ReplaceViewRenderer<HeldBackMandelbrot>(gate);
    SettlePaints();
    int paints = view().paints;
    view().RenderAgain();
    ASSERT_TRUE(driver::ProcessUntil([&] { return view().Batch().PartsDone() == 3; }));
    SettlePaints();
    // Three parts are done and the fourth is held. A notice carried over from the earlier runs
    // would make four here and repaint too early.
    EXPECT_EQ(view().paints, paints);
    gate.Open();
    WaitForView();
    EXPECT_TRUE(driver::ProcessUntil([&] { return view().paints > paints; }));
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
}

TEST_F(Explorer, FractalSettingsShowTheViewAndApplyTypedValues) {
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_EQ(d.Template()->id, 105);
        EXPECT_EQ(d.GetItemText(1001), "-0.75");
        EXPECT_EQ(d.GetItemText(1003), "0");
        EXPECT_EQ(d.GetItemText(1005), "1");
        EXPECT_EQ(d.GetItemText(1007), "64");
        EXPECT_EQ(d.GetItemText(1010), "2");
        EXPECT_TRUE(driver::TypeText(d, 1005, "2"));
        EXPECT_TRUE(driver::TypeText(d, 1007, "100"));
        EXPECT_TRUE(driver::PressButton(d, IDOK));
    });
    Choose(40008);
    // The centre stays at -0.75 and zoom 2 halves the spans of 3 and 2.5: x is -0.75 - 0.75 = -1.5
    // to 0, and y is -0.625 to 0.625.
    EXPECT_EQ(r().xMin, -1.5);
    EXPECT_EQ(r().xMax, 0);
    EXPECT_EQ(r().yMin, -0.625);
    EXPECT_EQ(r().yMax, 0.625);
    EXPECT_EQ(r().iterations, 100);
    // Values applied from the dialog add nothing to the history, unlike a zoom by dragging.
    EXPECT_EQ(r().history.historyCount, 0);

    int runs = view().runsStarted;
    driver::OnNextDialog([](Dialog& d) {
        driver::TypeText(d, 1005, "7");
        driver::PressButton(d, IDCANCEL);
    });
    Choose(40008);
    EXPECT_EQ(view().runsStarted, runs);
    EXPECT_EQ(r().zoom, 2);
}

TEST_F(Explorer, JuliaSettingsAndTheSwitchBackToTheMandelbrotSet) {
    // Both settings are moved off their defaults first, so that the check marks on 40030 and 40020
    // after the switch show a reset and not just an untouched state.
    Choose(40033);
    Choose(40021);
    view().ShowJulia(-0.4, 0.6);
    // Showing the Julia set on the view does not by itself stand for the window's part of the
    // switch; this call precedes the checks of the menu and its marks.
    window->SwitchedToJulia();
    EXPECT_EQ(window->GetMenu(), window->juliaMenu.get());
    EXPECT_TRUE(menu().IsItemChecked(40007));
    EXPECT_FALSE(menu().IsItemChecked(40006));
    EXPECT_TRUE(menu().IsItemChecked(40030));
    EXPECT_TRUE(menu().IsItemChecked(40020));
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_EQ(d.Template()->id, 115);
        EXPECT_EQ(d.GetItemText(1001), "0");
        EXPECT_EQ(d.GetItemText(1007), "128");
        EXPECT_EQ(d.GetItemText(1025), "-0.4");
        EXPECT_EQ(d.GetItemText(1026), "0.6");
        driver::TypeText(d, 1005, "2.5");  // digits only: the point is refused
        EXPECT_EQ(d.GetItemText(1005), "25");
        driver::TypeText(d, 1025, "0.285");
        driver::TypeText(d, 1026, "0.01");
        driver::PressButton(d, IDOK);
    });
    Choose(40008);
    EXPECT_EQ(r().View().seedX, 0.285);
    EXPECT_EQ(r().View().seedY, 0.01);
    // The zoom box dropped the point of the typed 2.5 and kept 25, and that is the value applied.
    EXPECT_EQ(r().zoom, 25);
    // The reset brings back the seed given to ShowJulia in place of the typed one, and the view
    // centred on 0, whose left edge is -3 / 2 = -1.5.
    Choose(40009);
    EXPECT_EQ(r().View().seedX, -0.4);
    EXPECT_EQ(r().xMin, -1.5);

    Choose(40006);
    EXPECT_EQ(view().fractalKind, FractalKind::Mandelbrot);
    EXPECT_EQ(window->GetMenu(), window->mandelbrotMenu.get());
    EXPECT_TRUE(menu().IsItemChecked(40030));
    // The palette and colouring chosen before the switch to the Julia set do not come back with
    // the Mandelbrot set; it starts from the defaults again.
    EXPECT_FALSE(menu().IsItemChecked(40033));
    EXPECT_TRUE(menu().IsItemChecked(40020));
    EXPECT_FALSE(menu().IsItemChecked(40021));
    EXPECT_EQ(r().paletteIndex, 0);
    EXPECT_EQ(Bytes(view().pixels, 640, 512), DefaultPicture());
    EXPECT_EQ(r().history.historyCount, 0);
    int runs = view().runsStarted;
    Choose(40006);  // already the Mandelbrot set
    EXPECT_EQ(view().runsStarted, runs);
}

TEST_F(Explorer, SavingAPictureRendersTheViewAtTheChosenSize) {
    std::string path = TempPath("saved.bmp");
    std::remove(path.c_str());
    // The answers are queued in the order the command needs them: the size dialog, the save
    // prompt, then the progress dialog. All must be in place before the command is chosen.
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_EQ(d.Template()->id, 102);
        EXPECT_EQ(d.GetComboSelection(1000), 1);
        EXPECT_EQ(d.GetItemText(1001), "-0.75");
        EXPECT_FALSE(d.IsItemEnabled(1011));
        driver::PressButton(d, IDOK);
    });
    driver::AnswerNextSavePrompt(TempPath("saved"));  // the extension is added
    driver::OnNextDialog([this](Dialog& d) {
        EXPECT_EQ(d.Template()->id, 109);
        // The picture completes on its own and closes the dialog; the status line followed.
        EXPECT_TRUE(driver::ProcessUntil([&] { return !d.IsOpen(); }));
        // The first notice shows 0 % and each later one adds 10, so the eleventh shows 100 %.
        EXPECT_EQ(window->StatusText(), "100 %");  // 11 notices for 1024 columns
    });
    Choose(40003);
    // A header of 54 bytes and 1024 * 768 * 3 = 2359296 bytes of pixels.
    EXPECT_EQ(FileSize(path), 2359350);
    EXPECT_TRUE(std::regex_match(window->StatusText(), kDoneText));
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 1024, 768, nullptr);
    reference->Render(0, 1);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    // The size must be right before the comparison below, which would otherwise read past the end
    // of a short file.
    ASSERT_EQ(file.size(), 2359350u);
    // The bytes can be compared in one piece because the file keeps the buffer's order of rows and
    // colours, and a row of 1024 * 3 = 3072 bytes is a multiple of 4 and needs no padding.
    EXPECT_EQ(0, std::memcmp(file.data() + 54, reference->pixels, 1024 * 768 * 3));
    std::remove(path.c_str());
}

TEST_F(Explorer, CustomSizesAreMadeEvenAndBadOnesRefused) {
    std::string path = TempPath("custom.bmp");
    std::remove(path.c_str());
    auto customSize = [](const char* w, const char* h) {
        return [w, h](Dialog& d) {
            // A listed size is selected before the custom one is switched on with 1009, so the
            // typed numbers have to win over it. Switching also disables the list and enables the
            // boxes.
            driver::SelectListItem(d, 1000, 0);
            driver::PressButton(d, 1009);
            EXPECT_FALSE(d.IsItemEnabled(1000));
            EXPECT_TRUE(d.IsItemEnabled(1011));
            driver::TypeText(d, 1011, w);
            driver::TypeText(d, 1012, h);
            driver::PressButton(d, IDOK);
        };
    };
    // The width 801 is odd and becomes 802; the height 20 is even already. A row is 802 * 3 = 2406
    // bytes, padded to the next multiple of 4.
    driver::OnNextDialog(customSize("801", "20"));
    driver::AnswerNextSavePrompt(path);
    driver::OnNextDialog([](Dialog& d) { driver::ProcessUntil([&] { return !d.IsOpen(); }); });
    Choose(40003);
    EXPECT_EQ(FileSize(path), 54 + 2408 * 20);  // rows of 802 pixels padded to 2408 bytes
    std::remove(path.c_str());

    const std::string small = "The picture must be at least 10 pixels wide and 1 pixel high.";
    const std::string large = "A picture of that size is too large.";
    struct Case {
        const char *width, *height;
        const std::string& message;
    } refused[] = {
        {"8", "20", small},
        {"100", "0", small},
        {"", "5", small},
        {"99999999", "99999999", large},
        {"2147483647", "10", large},  // made even, past 32 bits signed
        {"4294967296", "10", large},  // past 32 bits, which ReadCount would read as 0
        {"10", "99999999999", large},
    };
    for (const Case& c : refused) {
        driver::OnNextDialog(customSize(c.width, c.height));
        driver::AnswerNextMessageBox(IDOK);
        Choose(40003);
        // FileSize gives -1 where there is no file. This depends on the accepted picture having
        // been removed above, as all cases share its path.
        EXPECT_EQ(FileSize(path), -1) << c.width << "x" << c.height;
        EXPECT_EQ(driver::MessageBoxesShown().back().text, c.message) << c.width << "x" << c.height;
    }
    EXPECT_EQ(driver::MessageBoxesShown().size(), std::size(refused));
    // The one prompt is that of the accepted 801 x 20 picture: a refused size is turned down
    // before a file name is asked for.
    EXPECT_EQ(driver::SavePromptsShown().size(), 1u);

    // The dialog opens again on 1024x768, whatever was chosen before.
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_EQ(d.GetComboSelection(1000), 1);
        EXPECT_FALSE(d.IsChecked(1009));
        driver::PressButton(d, IDCANCEL);
    });
    Choose(40003);
}

TEST_F(Explorer, CancellingWritesNothingAndKeepsAnExistingFile) {
    std::string path = TempPath("kept.bmp");
    {
        std::ofstream out(path);
        out << "precious";
    }
    driver::OnNextDialog([](Dialog& d) { driver::PressButton(d, IDOK); });
    // An empty answer stands for a cancelled prompt. The file keeps its 8 bytes, the length of the
    // word written above.
    driver::AnswerNextSavePrompt(std::nullopt);
    Choose(40003);
    EXPECT_EQ(FileSize(path), 8);

    // The saved picture takes the view's iteration limit, so raising it here lengthens the save
    // without running the view again.
    r().iterations = 5000;  // long enough to cancel in the middle
    driver::OnNextDialog([](Dialog& d) { driver::PressButton(d, IDOK); });
    driver::AnswerNextSavePrompt(path);
    driver::AnswerNextMessageBox(IDOK);  // replace it? yes
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_EQ(d.Template()->id, 109);
        driver::PressButton(d, IDCANCEL);
    });
    // A marker that the cancelled save must replace with its own stopped text, so an earlier text
    // cannot pass for it.
    window->SetStatusText("before");
    Choose(40003);
    // Agreeing to replace the file does not touch it yet: after the cancel the old 8 bytes are
    // still there.
    EXPECT_EQ(FileSize(path), 8);
    EXPECT_TRUE(std::regex_match(window->StatusText(), kStoppedText)) << window->StatusText();
    std::remove(path.c_str());
}

// A save started while every worker is busy with the view's run waits in the queue; its
// cancel must give the window back at once, not after the view's run.
TEST_F(Explorer, CancellingASaveBehindTheViewsRunGivesTheWindowBackAtOnce) {
    std::string path = TempPath("queued.bmp");
    std::remove(path.c_str());
    RenderGate gate;
    gate.Close();
    // With -1 every part waits at the gate, which occupies all four workers, so the save's parts
    // can only queue behind them.
    ReplaceViewRenderer<HeldBackMandelbrot>(gate, -1);
    view().RenderAgain();
    driver::OnNextDialog([](Dialog& d) { driver::PressButton(d, IDOK); });
    driver::AnswerNextSavePrompt(path);
    driver::OnNextDialog([](Dialog& d) { driver::PressButton(d, IDCANCEL); });
    // The fixture's Choose would wait for the view, which cannot finish while the gate is closed.
    ASSERT_TRUE(driver::ChooseMenuCommand(*window, 40003));
    // The view still computing proves that the command returned because of the cancel and not
    // because the view's run had ended.
    EXPECT_TRUE(view().Computing());
    EXPECT_EQ(pool.Releasing(), 0) << "never started, so freed at once";
    EXPECT_TRUE(std::regex_match(window->StatusText(), kStoppedText)) << window->StatusText();
    gate.Open();
    WaitForView();
    EXPECT_EQ(FileSize(path), -1);
}

TEST_F(Explorer, AFileThatCannotBeCreatedIsReported) {
    driver::OnNextDialog([](Dialog& d) {
        driver::SelectListItem(d, 1000, 0);
        driver::PressButton(d, IDOK);
    });
    driver::AnswerNextSavePrompt("/nonexistent-folder/picture.bmp");
    // The progress dialog appears and closes by itself even though the path cannot be created, so
    // it needs its own handler ahead of the answer to the error box.
    driver::OnNextDialog([](Dialog& d) { driver::ProcessUntil([&] { return !d.IsOpen(); }); });
    driver::AnswerNextMessageBox(IDOK);
    Choose(40003);
    ASSERT_EQ(driver::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(driver::MessageBoxesShown()[0].caption, "Quilvane error");
    EXPECT_EQ(driver::MessageBoxesShown()[0].text, "Unable to load specified file");
    EXPECT_EQ(driver::MessageBoxesShown()[0].icon, QMessageBox::Critical);
}
