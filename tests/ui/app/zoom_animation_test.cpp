// "Animation of zoom" through the menu and the mouse: what a recording keeps of the views
// reached, what it grays while it runs, and the flight computed from its keys.
#include <gtest/gtest.h>

#include <tuple>

#include "core/anim/zoom_path.h"
#include "core/engine/renderers.h"
#include "tests/ui/app/explorer_fixture.h"
#include "ui/anim/exponent_dialog.h"
#include "ui/anim/move_dialog.h"

using namespace explorer_test;

namespace {

constexpr unsigned kStart = CMainWindow::kStartRecording;
constexpr unsigned kStop = CMainWindow::kStopRecording;
constexpr unsigned kCompute = CMainWindow::kComputeZoomAnimation;
constexpr unsigned kFullPath = CMainWindow::kRecordFullPath;
// What a recording grays and a stop enables again.
constexpr unsigned kGrayedWhileRecording[] = {40004, 40017, 40006, 40007, 40008,
                                              40009, 40014, 40015, 40016};

// Compares the rectangle alone, leaving zoom, exponent and iteration limit out of it.
auto Bounds(const FractalView& v) {
    return std::make_tuple(v.xMin, v.xMax, v.yMin, v.yMax);
}
// Tuples compare member by member and exactly, so a key has to hold the very numbers of the view,
// not ones close to them.
auto Key(const FractalView& v) {
    return std::make_tuple(v.xMin, v.xMax, v.yMin, v.yMax, v.zoom, v.exponent, v.iterations);
}

// Keys are checked by comparing Key() of the renderer's view, noted after each step, with what
// Keys() reads from the window's path.
class ZoomRecording : public Explorer {
  protected:
    // Waits for the view to finish, so a test can read the renderer's view and the path right
    // after the call.
    void Zoom(QPoint from, QPoint to) {
        driver::Drag(view().window, Qt::LeftButton, {from, to});
        WaitForView();
    }
    void StepBack() {
        driver::Click(view().window, Qt::RightButton, {10, 10});
        WaitForView();
    }
    // Goes through the window at each call, so it gives the path in use at that moment.
    ZoomPath& path() { return *window->animations.zoomPath; }
    std::vector<decltype(Key(FractalView{}))> Keys() {
        std::vector<decltype(Key(FractalView{}))> keys;
        for (int i = 0; i < path().keyCount(); ++i) {
            keys.push_back(Key(path().KeyAt(i).view));
        }
        return keys;
    }
    // Stop is enabled exactly when Start and the grayed commands are not, so one flag describes
    // the whole menu. Compute is left out because it depends on the keys recorded so far.
    void ExpectRecordingMenu(bool recording) {
        EXPECT_EQ(menu().IsItemEnabled(kStart), !recording);
        EXPECT_EQ(menu().IsItemEnabled(kStop), recording);
        for (unsigned id : kGrayedWhileRecording) {
            EXPECT_EQ(menu().IsItemEnabled(id), !recording) << id;
        }
    }
};

TEST_F(ZoomRecording, ThreeZoomsGiveTheStartViewAndEachZoomAsKeys) {
    // The start view comes first: a recording takes it as key 0 before any zoom is made.
    std::vector keys{Key(r().View())};
    Choose(kStart);
    ExpectRecordingMenu(true);
    EXPECT_FALSE(menu().IsItemEnabled(kCompute));
    // The view works on the window's own path, not on a copy, which is how a zoom made with the
    // mouse gets into it.
    EXPECT_EQ(view().zoomPath, &path());

    Zoom({100, 100}, {300, 260});
    keys.push_back(Key(r().View()));
    // Keys and palettes add no key; the next key takes the iteration limit in force.
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Plus, Qt::KeypadModifier));
    WaitForView();
    Choose(40031);
    Zoom({50, 400}, {250, 300});
    keys.push_back(Key(r().View()));
    driver::Click(view().window, Qt::LeftButton, {320, 200});  // refused: too small
    WaitForView();
    // A grayed command that arrives anyway changes nothing.
    auto before = Key(r().View());
    // Posting goes past the grayed menu item, so the handler itself has to refuse the command. The
    // message waits in the queue until ProcessEvents() delivers it; without that call the check
    // would pass without testing anything.
    PostMessage(window->handle(), WM_COMMAND, 40009, 0);
    driver::ProcessEvents();
    EXPECT_EQ(Key(r().View()), before);
    Zoom({600, 500}, {400, 300});
    keys.push_back(Key(r().View()));
    // Four keys are expected, the start view and three zooms. The plus key, the palette, the
    // refused click and the posted command have added none.
    EXPECT_EQ(Keys(), keys);
    // Comparing with the renderer's view would miss a limit that is wrong in both places, so the
    // number after one press of the plus key is written out.
    EXPECT_EQ(path().KeyAt(3).view.iterations, 96);

    Choose(kStop);
    ExpectRecordingMenu(false);
    EXPECT_TRUE(menu().IsItemEnabled(kCompute));
    EXPECT_FALSE(path().recording);
    Zoom({100, 100}, {300, 260});
    EXPECT_EQ(path().keyCount(), 4) << "no key after the stop";
}

TEST_F(ZoomRecording, StartAndStopAtOnceKeepOneKeyAndComputeAsItWas) {
    Choose(kStart);
    Choose(kStop);
    // One key makes no flight, so Compute is still grayed after this first recording.
    EXPECT_EQ(Keys(), (std::vector{Key(r().View())}));
    EXPECT_FALSE(menu().IsItemEnabled(kCompute));

    Choose(kStart);
    Zoom({100, 100}, {300, 260});
    Choose(kStop);
    EXPECT_TRUE(menu().IsItemEnabled(kCompute));
    // Starting again drops the two keys of the recording before, which leaves one key, while
    // Compute stays enabled from then on.
    Choose(kStart);
    Choose(kStop);
    EXPECT_EQ(path().keyCount(), 1);
    EXPECT_TRUE(menu().IsItemEnabled(kCompute)) << "never grayed again";
}

TEST_F(ZoomRecording, ARecordingLeavesAnExponentAnimationComputed) {
    // The script is queued here and runs once the command below opens the dialog. It computes a
    // small animation and closes the dialog, leaving the animation in memory.
    driver::OnNextDialog([](Dialog& d) {
        driver::TypeText(d, ExponentAnimationDialog::kFrames, "2");
        driver::SelectListItem(d, AnimationDialog::kFrameSize, 0);
        Compute(d);
        driver::PressButton(d, IDCANCEL);
    });
    Choose(40004);
    // The reference is held across the recording, so the recording must leave this very object in
    // place.
    CAnimObject& exponent = *window->animations.currentAnimation;
    ASSERT_TRUE(exponent.Complete());
    Choose(kStart);
    Zoom({100, 100}, {300, 260});
    Choose(kStop);
    EXPECT_TRUE(exponent.Complete());  // its frames do not depend on the keys
    // Item 1 reads "Run" when the animation in memory fits the fields, so the dialog too finds it
    // still computed.
    driver::OnNextDialog([](Dialog& d) {
        EXPECT_EQ(d.GetItemText(1), "Run");
        driver::PressButton(d, IDCANCEL);
    });
    Choose(40004);
}

TEST_F(ZoomRecording, AStepBackRemovesTheLastKeyOrAddsTheViewReached) {
    // Record full path off: the chain of zooms still valid; steps back can empty the path.
    Choose(kStart);
    auto start = Key(r().View());
    Zoom({100, 100}, {300, 260});
    auto first = Key(r().View());
    Zoom({50, 400}, {250, 300});
    StepBack();
    // The outer parentheses are needed: the macro would otherwise take the comma inside the braces
    // as the end of an argument.
    EXPECT_EQ(Keys(), (std::vector{start, first}));
    StepBack();  // back at the start view
    EXPECT_EQ(Keys(), (std::vector{start}));
    // The path goes from one key to none here, and the further step back must leave the count at 0
    // rather than take it below.
    StepBack();  // zooms out, removing key 0
    StepBack();  // nothing left to remove
    EXPECT_EQ(path().keyCount(), 0);
    Choose(kStop);
    EXPECT_FALSE(menu().IsItemEnabled(kCompute));

    // On: every view reached, the one stepped back to included.
    Choose(kFullPath);
    EXPECT_TRUE(menu().IsItemChecked(kFullPath));
    ASSERT_TRUE(driver::PressKey(window->handle(), Qt::Key_Backspace));
    WaitForView();
    Choose(kStart);
    Zoom({100, 100}, {300, 260});
    Zoom({50, 400}, {250, 300});
    StepBack();
    // The start view, two zooms and the view stepped back to make four. With the option off the
    // same moves would leave two.
    ASSERT_EQ(path().keyCount(), 4);
    // Stepping back from the second zoom reaches the rectangle of the first, so key 3 repeats the
    // bounds of key 1.
    EXPECT_EQ(Bounds(path().KeyAt(3).view), Bounds(path().KeyAt(1).view));
    EXPECT_EQ(Key(path().KeyAt(3).view), Key(r().View()));
}

TEST_F(ZoomRecording, RecordFullPathIsFixedWhenARecordingStarts) {
    Choose(kStart);
    Choose(kFullPath);  // during the recording: the check mark only
    EXPECT_TRUE(menu().IsItemChecked(kFullPath));
    Zoom({100, 100}, {300, 260});
    StepBack();
    // The recording began with the option off, so the step back removes the zoom's key and leaves
    // the start view, although the item is checked by now.
    EXPECT_EQ(path().keyCount(), 1);
    Choose(kStop);

    Choose(kStart);
    Zoom({100, 100}, {300, 260});
    StepBack();
    // This recording began with the option on: start view, zoom, and the view stepped back to.
    EXPECT_EQ(path().keyCount(), 3);
    Choose(kFullPath);
    EXPECT_FALSE(menu().IsItemChecked(kFullPath));
    StepBack();
    // Unchecked in the middle, the option still counts as on for this recording. The step back
    // adds a fourth key; removing one would have left two.
    EXPECT_EQ(path().keyCount(), 4);
}

// The dialog over three recorded keys (the start view and two zooms).
class MoveAnimation : public ZoomRecording {
  protected:
    using D = MoveAnimationDialog;

    void SetUp() override {
        // The base class has to set up first, because Record() already uses the window and its
        // menu.
        ZoomRecording::SetUp();
        Record({{{100, 100}, {300, 260}}, {{50, 400}, {250, 300}}});
    }
    // A recording of the start view and one key per zoom.
    void Record(const std::vector<std::pair<QPoint, QPoint>>& zooms) {
        // Starting replaces the keys of an earlier recording, so the path ends with one key more
        // than there are zooms. An empty list gives a path of one key.
        Choose(kStart);
        for (auto [from, to] : zooms) {
            Zoom(from, to);
        }
        Choose(kStop);
    }
    // Opens the dialog from the menu and runs script inside it; closes it after.
    void Open(std::function<void(D&)> script) {
        driver::OnNextDialog([script](Dialog& d) {
            // Guards the cast below: an ASSERT that fails returns from this lambda, so script does
            // not run on a dialog of another kind.
            ASSERT_EQ(d.Template()->id, 106);
            script(static_cast<D&>(d));
            // A script may have closed the dialog itself, and then there is no button left to
            // press.
            if (d.IsOpen()) {
                driver::PressButton(d, IDCANCEL);
            }
        });
        Choose(kCompute);
    }
    // The pointer is null while no animation is held. Computing can put another object in its
    // place, so ask again after a Compute rather than keep the pointer.
    CAnimObject* animation() { return window->animations.currentAnimation.get(); }
    CMoveAnimObject* flight() { return window->animations.CurrentAs<CMoveAnimObject>(); }
    // Draws the key in a fresh renderer, independent of the flight's own frames. Nothing but the
    // key's view is applied to it.
    static std::vector<std::uint8_t> PictureOf(const PathKey& key) {
        auto picture = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
        picture->ApplyView(key.view);
        picture->Render(0, 1);
        return Bytes(picture->pixels, 640, 512);
    }
    // Expects frames of 640 x 512, the size computed when the dialog's preselected frame size is
    // left alone, and an index below frameCount.
    static std::vector<std::uint8_t> FrameBytes(const CAnimObject& a, int k) {
        return Bytes(a.frames[static_cast<std::size_t>(k)]->pixels, 640, 512);
    }
};

TEST_F(MoveAnimation, OpensOnThePathAndTheAnimationInMemory) {
    Open([&](D& d) {
        EXPECT_EQ(d.GetItemText(D::kFramesBetweenSteps), "24");
        EXPECT_EQ(d.GetItemText(D::kFramesPerSecond), "24");
        EXPECT_EQ(d.GetItemText(D::kNumberOfSteps), "3");
        // The number of steps is the number of recorded keys and cannot be edited; another
        // recording is the way to change it.
        EXPECT_FALSE(d.IsItemEnabled(D::kNumberOfSteps));
        EXPECT_FALSE(d.IsItemEnabled(D::kSaveToFile));
        EXPECT_EQ(d.GetItemText(1), "Compute");
        EXPECT_EQ(d.GetItemText(2), "Close");
        EXPECT_EQ(d.GetComboSelection(D::kFrameSize), 1);
    });
    // An exponent animation lends its rate only.
    driver::OnNextDialog([](Dialog& d) {
        driver::TypeText(d, ExponentAnimationDialog::kFrames, "2");
        driver::TypeText(d, D::kFramesPerSecond, "9");
        driver::SelectListItem(d, D::kFrameSize, 0);
        Compute(d);
        driver::PressButton(d, IDCANCEL);
    });
    Choose(40004);
    Open([&](D& d) {
        EXPECT_EQ(d.GetItemText(D::kFramesBetweenSteps), "24");
        EXPECT_EQ(d.GetItemText(D::kFramesPerSecond), "9");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::TypeText(d, D::kFramesBetweenSteps, "2");
        // A computed animation of the other kind is in memory, so computing asks before replacing
        // it. The answer has to be waiting before Compute() presses the button.
        driver::AnswerNextMessageBox(IDOK);  // replace the exponent animation
        Compute(d);
        EXPECT_EQ(driver::MessageBoxesShown().back().caption, "Animation already exists");
    });
    Open([&](D& d) {
        // Now a flight is in memory, so its own value is shown in place of the default, and it can
        // be run as it is.
        EXPECT_EQ(d.GetItemText(D::kFramesBetweenSteps), "2");
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
}

TEST_F(MoveAnimation, RefusesWrongFieldsAndAPathOfOneKey) {
    struct Case {
        const char *framesBetweenSteps, *fps, *message;
    } cases[] = {
        {"0", "0", "Invalid number of step frames, have to be greater than 0"},
        {"", "24", "Invalid number of step frames, have to be greater than 0"},
        {"4", "0", "Invalid number of frames per second, have to be greater than 0"},
    };
    Open([&](D& d) {
        // In the first case both fields are wrong and the message names the step frames, so that
        // field is checked before the rate.
        for (const Case& c : cases) {
            driver::TypeText(d, D::kFramesBetweenSteps, c.framesBetweenSteps);
            driver::TypeText(d, D::kFramesPerSecond, c.fps);
            driver::AnswerNextMessageBox(IDOK);
            ASSERT_TRUE(driver::PressButton(d, 1));
            EXPECT_EQ(driver::MessageBoxesShown().back().text, c.message);
        }
    });
    // Compute Animation stays offered after a recording of one key.
    Record({});
    Open([&](D& d) {
        EXPECT_EQ(d.GetItemText(D::kNumberOfSteps), "1");
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        // Three boxes from the wrong fields above and this one: the list keeps growing through a
        // test, even over two openings of the dialog.
        ASSERT_EQ(driver::MessageBoxesShown().size(), 4u);
        const auto& shown = driver::MessageBoxesShown().back();
        EXPECT_EQ(shown.text, "Invalid number of steps, have to be greater than 2");
        EXPECT_EQ(shown.caption, "Incorrect data");
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
    });
    // No refused attempt may leave an animation behind, not even an empty one.
    EXPECT_EQ(animation(), nullptr);
}

TEST_F(MoveAnimation, AFlightOfThreeKeysStartsAndEndsOnTheirPictures) {
    Open([&](D& d) {
        driver::TypeText(d, D::kFramesBetweenSteps, "4");
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
        EXPECT_TRUE(d.IsItemEnabled(D::kSaveToFile));
        // Fetched after Compute(), since no flight is held before it.
        const CMoveAnimObject& a = *flight();
        // Three keys have two stretches between them, and 4 frames for each make 8.
        EXPECT_EQ(a.frameCount, 8);
        EXPECT_EQ(a.stepCount, 3);
        ASSERT_TRUE(a.Complete());
        EXPECT_EQ(FrameBytes(a, 0), PictureOf(path().KeyAt(0)));
        EXPECT_EQ(FrameBytes(a, 7), PictureOf(path().KeyAt(2)));
        // Frame 3 ends the first stretch and frame 4 begins the second. They have to differ, or
        // the flight would stand still for a frame at the middle key.
        EXPECT_NE(FrameBytes(a, 3), FrameBytes(a, 4));

        // The match row: frames between steps and the frame size.
        driver::TypeText(d, D::kFramesBetweenSteps, "5");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::TypeText(d, D::kFramesBetweenSteps, "4");
        EXPECT_EQ(d.GetItemText(1), "Run");
        driver::SelectListItem(d, D::kFrameSize, 0);
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::SelectListItem(d, D::kFrameSize, 1);
        // Pressing "Run" opens the player, so its script must be queued before the button is
        // pressed. It ends the player at once, which lets PressButton() return.
        driver::OnNextDialog([](Dialog& player) {
            EXPECT_EQ(player.Template()->id, 113);
            player.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(driver::PressButton(d, 1));
    });
}

TEST_F(MoveAnimation, ANewRecordingReplacesTheKeysAndTheFlightIsComputedAgain) {
    Open([&](D& d) {
        driver::TypeText(d, D::kFramesBetweenSteps, "2");
        Compute(d);
    });
    ASSERT_TRUE(animation()->Complete());
    Choose(kStart);
    EXPECT_EQ(Keys(), (std::vector{Key(r().View())}));
    // The frames belong to keys that are gone as soon as a recording starts, so the flight stops
    // counting as computed without waiting for the stop. An exponent animation is left complete in
    // the same situation.
    EXPECT_FALSE(animation()->Complete());
    Zoom({300, 300}, {500, 450});
    Choose(kStop);
    Open([&](D& d) {
        EXPECT_EQ(d.GetItemText(D::kNumberOfSteps), "2");
        // The outdated flight still fills in its frames between steps, although it can no longer
        // be run.
        EXPECT_EQ(d.GetItemText(D::kFramesBetweenSteps), "2");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        Compute(d);  // rebuilt: no question
    });
    EXPECT_TRUE(driver::MessageBoxesShown().empty());
    // Two keys have one stretch between them, with 2 frames.
    EXPECT_EQ(animation()->frameCount, 2);
    EXPECT_EQ(FrameBytes(*animation(), 0), PictureOf(path().KeyAt(0)));

    // Not computed counts for the other dialogs too: the exponent animation replaces it
    // without a question.
    Choose(kStart);
    Choose(kStop);
    driver::OnNextDialog([](Dialog& d) {
        driver::TypeText(d, ExponentAnimationDialog::kFrames, "2");
        driver::SelectListItem(d, D::kFrameSize, 0);
        Compute(d);
        driver::PressButton(d, IDCANCEL);
    });
    Choose(40004);
    EXPECT_TRUE(driver::MessageBoxesShown().empty());
    // The kind shows that the flight has really been replaced, and the empty list of boxes that
    // nobody was asked.
    EXPECT_EQ(animation()->kind, CAnimObject::kExponent);
}

TEST_F(MoveAnimation, TooManyFramesAreNamedAsTyped) {
    Open([&](D& d) {
        // The largest value of 32 unsigned bits. Two stretches need 2 x 4294967295 = 8589934590
        // frames, which 32 bits cannot hold; wrapped around, the message would name 4294967294
        // instead.
        driver::TypeText(d, D::kFramesBetweenSteps, "4294967295");
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        const auto& shown = driver::MessageBoxesShown().back();
        EXPECT_EQ(shown.caption, "Quilvane error");
        EXPECT_NE(shown.text.find("8589934590"), std::string::npos) << shown.text;  // 2 steps
        EXPECT_EQ(d.GetItemText(1), "Compute");
    });
    // The request is refused as a whole, so no partly built flight remains.
    EXPECT_EQ(animation(), nullptr);
}

TEST_F(MoveAnimation, OneFrameBetweenStepsComputes) {
    Open([&](D& d) {
        // The smallest number the dialog accepts. Two stretches of one frame make 2 frames, and
        // the first must still be the picture of key 0.
        driver::TypeText(d, D::kFramesBetweenSteps, "1");
        Compute(d);
        EXPECT_EQ(d.GetItemText(1), "Run");
    });
    ASSERT_EQ(animation()->frameCount, 2);
    EXPECT_EQ(FrameBytes(*animation(), 0), PictureOf(path().KeyAt(0)));
}

}  // namespace
