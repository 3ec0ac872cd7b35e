// "Animation of Julia set" through the menu: the path editor and preview in the dialog, the
// opening values, the slider, the path kept between openings, validation with the path rule,
// the match rule and frames equal to single pictures of their seeds.
#include <gtest/gtest.h>

#include <QWidget>

#include "tests/ui/app/explorer_fixture.h"
#include "ui/anim/julia_animation_dialog.h"

using namespace explorer_test;

namespace {

using D = JuliaAnimationDialog;

// Spreads a PlanePoint into the shared helper's two coordinates. The qualifier is needed: inside
// this unnamed namespace the plain name finds only this overload, which hides the five-argument
// one.
std::vector<std::uint8_t> JuliaPicture(PlanePoint seed, int w, int h, int iterations) {
    return explorer_test::JuliaPicture(seed.x, seed.y, w, h, iterations);
}

QPoint PositionInDialog(HWND control) {
    return FindWindow(control)->widget()->pos();
}

// Fixture for the dialog with template 110. Scripts capture locals by reference and the tests read
// results right after Open, so a script must have finished by the time Choose returns.
class JuliaAnimation : public Explorer {
  protected:
    // Opens the dialog from the menu and runs script inside it; cancels it after.
    void Open(std::function<void(D&)> script) {
        // The callback has to be in place before Choose, because that menu command is what brings
        // the dialog up.
        driver::OnNextDialog([script](Dialog& d) {
            // Guards the cast below: with another template the lambda returns here, and the script
            // never sees an object of the wrong type.
            ASSERT_EQ(d.Template()->id, 110);
            script(static_cast<D&>(d));
            // A failed ASSERT inside a script leaves only the script, so the dialog is still
            // cancelled here and Choose can return.
            if (d.IsOpen()) {
                driver::PressButton(d, IDCANCEL);
            }
        });
        Choose(40017);
    }
    static std::vector<std::uint8_t> Preview(D& d) { return Bytes(d.preview()->pixels, 160, 128); }
    // Worked out from the path at the moment of the call, so it follows points that were dragged
    // or deleted before. The pointer is dereferenced unchecked: k must be an existing index.
    static QPoint PixelOf(D& d, int k) {
        const SeedPoint& p = *d.editor()->seedPath->ControlPoint(k);
        return {d.editor()->plane().PixelX(p.x), d.editor()->plane().PixelY(p.y)};
    }
    // Null until an animation has been made. The window keeps ownership and a later Compute may
    // put another object there, so call this again rather than holding the pointer over a Compute.
    CAnimObject* animation() { return window->animations.currentAnimation.get(); }
};

}  // namespace

TEST_F(JuliaAnimation, OpensOnTheDefaultPathOverTheDefaultPicture) {
    // The path is created by the first opening, not with the window. Further down the editor is
    // checked to work on the window's own object, not on a copy.
    EXPECT_EQ(window->animations.seedPath, nullptr);
    Open([&](D& d) {
        EXPECT_EQ(d.GetItemText(D::kSeedReal), "-0.4");
        EXPECT_EQ(d.GetItemText(D::kSeedImaginary), "0.6");
        EXPECT_EQ(d.GetItemText(D::kFramesPerSecond), "24");
        EXPECT_EQ(d.GetItemText(D::kPartialSteps), "24");
        EXPECT_EQ(d.GetItemText(D::kIterations), "128");
        // Frames are (points - 1) * steps: two points at 24 steps give (2 - 1) * 24 = 24, so the
        // positions run from 0 to 23.
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 23);  // one position a frame
        EXPECT_EQ(d.GetTrackbarPos(D::kFrameSlider), 0);
        EXPECT_EQ(d.GetItemText(1), "Compute");
        EXPECT_EQ(d.GetItemText(2), "Cancel");
        // Saving needs finished frames, and nothing has been computed yet.
        EXPECT_FALSE(d.IsItemEnabled(D::kSaveToFile));
        EXPECT_EQ(d.GetComboSelection(D::kFrameSize), 1);

        CControlMandNURBS& editor = *d.editor();
        EXPECT_EQ(PositionInDialog(editor.window), QPoint(5, 5));
        EXPECT_EQ(PositionInDialog(d.preview()->window), QPoint(650, 389));
        EXPECT_EQ(editor.seedPath, window->animations.seedPath.get());
        EXPECT_EQ(editor.FrameCount(), 24);
        EXPECT_EQ(Bytes(editor.pixels, 640, 512), DefaultPicture());
        EXPECT_EQ(Preview(d), JuliaPicture({-0.4, 0.6}, 160, 128, 128));
        // The overlay on the picture: the green seed on the first point.
        EXPECT_EQ(driver::GrabClient(editor.window).pixel(394, 133) & 0xFFFFFF, 0x00FF00u);
    });
}

// The fields filled at opening are no change of the person's: the rate of an animation of
// another kind stays.
TEST_F(JuliaAnimation, OpeningKeepsTheRateOfAnAnimationOfAnotherKind) {
    // The 9 is the rate checked at the end. The dialog shows its own 24 instead, and filling that
    // box must not write 24 into the animation, although typing a rate into it does change a Julia
    // animation at once.
    window->animations.Replace<CExpAnimObject>(pool, r(), 2, 9, 2, 3, nullptr, 0);
    Open([&](D& d) { EXPECT_EQ(d.GetItemText(D::kFramesPerSecond), "24"); });
    EXPECT_EQ(animation()->fps, 9);
}

TEST_F(JuliaAnimation, TheSliderShowsTheSeedOfEachFrame) {
    Open([&](D& d) {
        ASSERT_TRUE(driver::MoveTrackbar(d, D::kFrameSlider, 12));
        EXPECT_EQ(d.editor()->frameIndex, 12);
        // Frame 12 of 24 is halfway between (-0.4, 0.6) and (-0.2, 0.8). The box text is rounded,
        // so the seed itself is compared separately with a tolerance of a few rounding errors.
        EXPECT_EQ(d.GetItemText(D::kSeedReal), "-0.3");
        EXPECT_EQ(d.GetItemText(D::kSeedImaginary), "0.7");
        const PlanePoint seed = d.editor()->seedPath->PointForFrame(12);
        EXPECT_NEAR(seed.x, -0.3, 1e-15);
        EXPECT_NEAR(seed.y, 0.7, 1e-15);
        EXPECT_EQ(Preview(d), JuliaPicture(seed, 160, 128, 128));
        // Exact equality on purpose: the preview must get the computed seed, not one read back
        // from the rounded text in the boxes.
        EXPECT_EQ(d.preview()->renderer->View().seedX, seed.x);

        // Three points at 10 partial steps: 20 frames. The box and the point both reach the
        // slider's end, the last frame.
        driver::PasteText(d, D::kPartialSteps, "10");
        // Position 12 no longer exists with 10 frames, so the slider is pulled back to 9. The text
        // is pasted in one go: passing through "1" would give one frame and pull the slider to 0
        // instead.
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 9);
        EXPECT_EQ(d.GetTrackbarPos(D::kFrameSlider), 9);
        // The slider moved back to the end: the preview shows the last frame's seed.
        EXPECT_EQ(d.editor()->frameIndex, 9);
        // Frames are not evenly spaced along the path: even steps would put frame 9 of 10 at -0.4
        // + 0.9 * 0.2 = -0.22, while the expected value is already much closer to the end at -0.2.
        EXPECT_EQ(d.GetItemText(D::kSeedReal), "-0.205882");
        EXPECT_EQ(d.GetItemText(D::kSeedImaginary), "0.794118");
        // A left click on an empty spot appends a control point, so the count becomes (3 - 1) * 10
        // = 20.
        driver::Click(d.editor()->window, Qt::LeftButton, {100, 400});
        driver::ProcessEvents();
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 19);
        ASSERT_TRUE(driver::MoveTrackbar(d, D::kFrameSlider, 19));
        EXPECT_EQ(d.editor()->frameIndex, 19);
        // Past 16 bits: 200000 frames, and frame 140000 shown as such.
        driver::PasteText(d, D::kPartialSteps, "100000");
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 199999);
        // Cut to 16 bits, 140000 would arrive as 140000 - 2 * 65536 = 8928.
        ASSERT_TRUE(driver::MoveTrackbar(d, D::kFrameSlider, 140000));
        EXPECT_EQ(d.editor()->frameIndex, 140000);
        EXPECT_EQ(d.editor()->seedX, d.editor()->seedPath->PointForFrame(140000).x);
        // A point deleted: the slider and the preview go back to the new end.
        driver::Click(d.editor()->window, Qt::RightButton, {100, 400});
        driver::ProcessEvents();
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 99999);
        EXPECT_EQ(d.editor()->frameIndex, 99999);
        const PlanePoint last = d.editor()->seedPath->PointForFrame(99999);
        // With even steps this frame would still be 0.2 / 100000 = 2e-6 short of the end point,
        // far outside the tolerance, so the check also holds the slowing down near the end.
        EXPECT_NEAR(last.x, -0.2, 1e-9);
        EXPECT_NEAR(last.y, 0.8, 1e-9);
        EXPECT_EQ(d.editor()->seedX, last.x);
        EXPECT_EQ(d.editor()->seedY, last.y);
        EXPECT_EQ(Preview(d), JuliaPicture(last, 160, 128, 128));
    });
}

// Open cancels the dialog, yet the edits must survive: the path belongs to the window and is
// edited in place. Only the slider position is forgotten.
TEST_F(JuliaAnimation, ReopeningShowsThePathAsItWasLeftWithTheSliderAtZero) {
    PlanePoint added, moved;
    Open([&](D& d) {
        driver::Click(d.editor()->window, Qt::LeftButton, {100, 400});
        added = d.editor()->PlaneAt(100, 400);
        // Dragging moves point 0 to pixel (300, 300), which is x = 300 * 3 / 640 - 2.25 = -0.84375
        // and y = 1.25 - 300 * 2.5 / 512 = -0.21484375.
        driver::Drag(d.editor()->window, Qt::LeftButton, {PixelOf(d, 0), {300, 300}});
        moved = d.editor()->PlaneAt(300, 300);
        // Position 30 exists only because of the third point; two points at 24 steps would end at
        // 23.
        ASSERT_TRUE(driver::MoveTrackbar(d, D::kFrameSlider, 30));
    });
    const SeedPath* kept = window->animations.seedPath.get();
    ASSERT_NE(kept, nullptr);
    Open([&](D& d) {
        const SeedPath& path = *d.editor()->seedPath;
        // Compares addresses: the second opening must use the same path object, not an equal copy.
        EXPECT_EQ(&path, kept);
        ASSERT_EQ(path.pointCount(), 3);
        EXPECT_EQ(path.ControlPoint(0)->x, moved.x);
        EXPECT_EQ(path.ControlPoint(0)->y, moved.y);
        EXPECT_EQ(path.ControlPoint(2)->x, added.x);
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 47);
        EXPECT_EQ(d.GetTrackbarPos(D::kFrameSlider), 0);
        EXPECT_EQ(d.editor()->frameIndex, 0);
        // (-0.84375, -0.21484375) with 6 digits.
        EXPECT_EQ(d.GetItemText(D::kSeedReal), "-0.84375");
        EXPECT_EQ(d.GetItemText(D::kSeedImaginary), "-0.214844");
    });
}

// The checks run in a fixed order, steps, rate, iterations and then the path, and the first
// failure alone is reported. The first row has three bad fields and still names the frames; an
// empty box counts as a bad number too.
TEST_F(JuliaAnimation, FieldsAndThePathAreValidatedInOrder) {
    struct Case {
        const char *steps, *fps, *iterations, *message;
    } cases[] = {
        {"0", "0", "0", "Invalid number of frames, have to be greater than 0"},
        {"", "24", "128", "Invalid number of frames, have to be greater than 0"},
        {"24", "0", "0", "Invalid number of frames per second, have to be greater than 0"},
        {"24", "24", "0", "Invalid number of iterations, have to be greater than 0"},
        {"24", "24", "x", "Invalid number of iterations, have to be greater than 0"},
    };
    Open([&](D& d) {
        for (const Case& c : cases) {
            driver::TypeText(d, D::kPartialSteps, c.steps);
            driver::TypeText(d, D::kFramesPerSecond, c.fps);
            driver::TypeText(d, D::kIterations, c.iterations);
            // The answer is queued before the press, since the message box appears while the press
            // is being handled.
            driver::AnswerNextMessageBox(IDOK);
            ASSERT_TRUE(driver::PressButton(d, 1));
            const auto& shown = driver::MessageBoxesShown().back();
            EXPECT_EQ(shown.text, c.message) << c.steps << " " << c.fps << " " << c.iterations;
            EXPECT_EQ(shown.caption, "Incorrect data");
            EXPECT_EQ(shown.icon, QMessageBox::Warning);
        }
        driver::TypeText(d, D::kPartialSteps, "24");
        driver::TypeText(d, D::kFramesPerSecond, "24");
        driver::TypeText(d, D::kIterations, "128");
        // One point left: no frames to compute.
        driver::Click(d.editor()->window, Qt::RightButton, PixelOf(d, 1));
        driver::ProcessEvents();
        ASSERT_EQ(d.editor()->seedPath->pointCount(), 1);
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 0);
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        const auto& shown = driver::MessageBoxesShown().back();
        EXPECT_EQ(shown.text, "The path needs at least two points");
        EXPECT_EQ(shown.caption, "Incorrect data");
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        // And none: the slider stays at 0 for a count of -24.
        driver::Click(d.editor()->window, Qt::RightButton, PixelOf(d, 0));
        driver::ProcessEvents();
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 0);
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        EXPECT_EQ(driver::MessageBoxesShown().back().text, "The path needs at least two points");
    });
    // No refused press may leave an animation behind, not even an empty one.
    EXPECT_EQ(animation(), nullptr);
}

TEST_F(JuliaAnimation, TooManyFramesAreNamedAsTyped) {
    Open([&](D& d) {
        // The largest unsigned 32-bit number. It passes the "greater than 0" rule and fails later,
        // under another caption. The message must carry the number itself; as a signed 32-bit
        // value it would read -1.
        driver::TypeText(d, D::kPartialSteps, "4294967295");
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        const auto& shown = driver::MessageBoxesShown().back();
        EXPECT_EQ(shown.caption, "Quilvane error");
        EXPECT_NE(shown.text.find("4294967295"), std::string::npos) << shown.text;
    });
    EXPECT_EQ(animation(), nullptr);
}

TEST_F(JuliaAnimation, FramesAreTheJuliaSetsOfTheirSeedsWithTheDefaults) {
    // The main window's palette and view do not reach the frames.
    Choose(40031);
    struct Case {
        const char* iterations;
        int limit;
    };
    // An entry of 1 passes validation but is expected to render with 128 iterations, so the limit
    // is listed apart from the text. The second pass opens the dialog over the animation left by
    // the first.
    for (const Case c : {Case{"500", 500}, Case{"1", 128}}) {
        Open([&](D& d) {
            driver::TypeText(d, D::kPartialSteps, "5");
            driver::TypeText(d, D::kIterations, c.iterations);
            // Item 0 is the 320 by 256 size, which the byte comparison below relies on.
            driver::SelectListItem(d, D::kFrameSize, 0);
            Compute(d);
            EXPECT_EQ(d.GetItemText(1), "Run");
            EXPECT_TRUE(d.IsItemEnabled(D::kSaveToFile));
        });
        // The cast is unchecked and holds because the Julia dialog has just computed this
        // animation. Complete() is asserted before any frame's pixels are read.
        const auto& a = static_cast<const CJuliaAnimObject&>(*animation());
        ASSERT_EQ(a.frameCount, 5);
        ASSERT_TRUE(a.Complete());
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(Bytes(a.frames[k]->ownPixels.data(), 320, 256),
                      JuliaPicture(a.seedPath->PointForFrame(k), 320, 256, c.limit))
                << c.iterations << " frame " << k;
        }
    }
}

// The button offers Run as long as steps and iterations match those the frames were made with, and
// turns back to Compute when one differs. Returning to the old value brings Run back without
// computing again.
TEST_F(JuliaAnimation, PartialStepsIterationsAndSizeDecideBetweenRunAndCompute) {
    Open([&](D& d) {
        driver::TypeText(d, D::kPartialSteps, "3");
        driver::SelectListItem(d, D::kFrameSize, 0);
        Compute(d);
        ASSERT_EQ(d.GetItemText(1), "Run");
        // The path takes the new steps at once; the frames were made with 3.
        driver::TypeText(d, D::kPartialSteps, "4");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::TypeText(d, D::kPartialSteps, "3");
        EXPECT_EQ(d.GetItemText(1), "Run");
        driver::TypeText(d, D::kIterations, "129");
        EXPECT_EQ(d.GetItemText(1), "Compute");
        driver::TypeText(d, D::kIterations, "128");
        EXPECT_EQ(d.GetItemText(1), "Run");
        driver::TypeText(d, D::kFramesPerSecond, "9");
        EXPECT_EQ(d.GetItemText(1), "Run");
        // The rate only affects playing, so it is written to the existing animation at once and
        // asks for no new frames.
        EXPECT_EQ(animation()->fps, 9);
        // Moving a point enters no rule: Run plays the frames already made.
        driver::Drag(d.editor()->window, Qt::LeftButton, {PixelOf(d, 1), {500, 100}});
        EXPECT_EQ(d.GetItemText(1), "Run");
        // The player opens on top of this dialog during the press, so its callback is set first;
        // it closes itself so that the press can return.
        driver::OnNextDialog([](Dialog& player) {
            EXPECT_EQ(player.Template()->id, 112);
            player.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(driver::PressButton(d, 1));
    });
    // Opened again: the animation's values, and Run at once.
    Open([&](D& d) {
        EXPECT_EQ(d.GetItemText(D::kFramesPerSecond), "9");
        EXPECT_EQ(d.GetItemText(D::kPartialSteps), "3");
        EXPECT_EQ(d.GetItemText(D::kIterations), "128");
        EXPECT_EQ(d.GetItemText(1), "Run");
        EXPECT_EQ(d.GetTrackbarMax(D::kFrameSlider), 2);
        // A new press computes again from the path as it is now.
        driver::TypeText(d, D::kPartialSteps, "2");
        Compute(d);
        EXPECT_EQ(animation()->frameCount, 2);
    });
    const auto& a = static_cast<const CJuliaAnimObject&>(*animation());
    // Frame 1 of 2 lies between the points and so depends on the dragged second one, while frame 0
    // sits on the first. The size was not chosen in this opening, so 320 by 256 was carried over.
    EXPECT_EQ(Bytes(a.frames[1]->ownPixels.data(), 320, 256),
              JuliaPicture(a.seedPath->PointForFrame(1), 320, 256, 128));
}

// The path rule guards computing, not playing: Run still works with one point, and the same press
// is refused once the fields call for new frames.
TEST_F(JuliaAnimation, FramesMadeStillPlayWhenThePathLosesAPointButNoneAreMadeFromIt) {
    Open([&](D& d) {
        driver::TypeText(d, D::kPartialSteps, "2");
        driver::SelectListItem(d, D::kFrameSize, 0);
        Compute(d);
        driver::Click(d.editor()->window, Qt::RightButton, PixelOf(d, 1));
        ASSERT_EQ(d.editor()->seedPath->pointCount(), 1);
        EXPECT_EQ(d.GetItemText(1), "Run");
        driver::OnNextDialog([](Dialog& player) {
            EXPECT_EQ(player.Template()->id, 112);
            player.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(driver::PressButton(d, 1));

        // 64 differs from the 128 the frames were made with, which brings back Compute and with it
        // the path check.
        driver::TypeText(d, D::kIterations, "64");
        ASSERT_EQ(d.GetItemText(1), "Compute");
        driver::AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(driver::PressButton(d, 1));
        const auto& shown = driver::MessageBoxesShown().back();
        EXPECT_EQ(shown.text, "The path needs at least two points");
        EXPECT_EQ(shown.caption, "Incorrect data");
    });
    // The frames made from two points are as they were.
    ASSERT_EQ(animation()->frameCount, 2);
    EXPECT_TRUE(animation()->Complete());
    // Unlike the rate, a typed iteration count is not written to the animation; the refused 64
    // leaves 128.
    EXPECT_EQ(static_cast<CJuliaAnimObject*>(animation())->iterations, 128);
}
