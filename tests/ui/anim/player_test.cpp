// The animation player driven as a person would: play, pause, stop, steps and the slider, on
// frames whose pictures tell them apart.
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "ui/anim/player_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/messages/private_messages.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/winsys/test_driver.h"

using namespace winsys;
namespace driver = winsys::test;

namespace {

// Frames of one size whose every pixel is (k, 255 - k, 7) for frame k.
struct Frames {
    std::vector<std::unique_ptr<CFractal>> owned;
    std::vector<const CFractal*> shown;
    Frames(int count, int sizeKind) {
        const auto size = kAnimFrameSizes[sizeKind];
        for (int k = 0; k < count; ++k) {
            auto frame = MakeRenderer(FractalKind::Mandelbrot, size.width, size.height, nullptr);
            std::uint8_t* p = frame->ownPixels.data();
            for (std::size_t i = 0; i < frame->ownPixels.byteCount(); i += 3) {
                p[i] = static_cast<std::uint8_t>(k);
                p[i + 1] = static_cast<std::uint8_t>(255 - k);
                p[i + 2] = 7;
            }
            shown.push_back(frame.get());
            owned.push_back(std::move(frame));
        }
    }
};

// The frame the surface shows now, read from the screen: -1 when it is none of them.
int FrameOnScreen(const AnimationPlayer& player) {
    QImage shown = driver::GrabClient(player.surface()->window);
    QRgb corner = shown.pixel(0, 0), middle = shown.pixel(shown.width() / 2, shown.height() / 2);
    int k = qBlue(middle);
    if (corner != middle || qGreen(middle) != 255 - k || qRed(middle) != 7) {
        return -1;
    }
    return k;
}

// Handles events for ms milliseconds, whatever happens meanwhile.
void ProcessFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        driver::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class Player : public UiTest {
  protected:
    // Opens a player on count frames and runs script inside it; the player is closed after.
    void Run(int count, int fps, int sizeKind,
             const std::function<void(AnimationPlayer&)>& script) {
        Frames frames(count, sizeKind);
        AnimationPlayer player(frames.shown, fps, sizeKind);
        driver::OnNextDialog([&](Dialog& d) {
            script(static_cast<AnimationPlayer&>(d));
            if (d.IsOpen()) {
                d.EndDialog(IDCANCEL);
            }
        });
        player.DoModal(nullptr);
    }
    static void Press(AnimationPlayer& p, int id) {
        ASSERT_TRUE(driver::PressButton(p, id));
        driver::ProcessEvents();
    }
    static void Expect(AnimationPlayer& p, int frame, bool playing) {
        EXPECT_EQ(p.currentFrame, frame);
        EXPECT_EQ(FrameOnScreen(p), frame);
        EXPECT_EQ(p.GetTrackbarPos(AnimationPlayer::kSlider), frame);
        EXPECT_EQ(p.playing, playing);
        EXPECT_EQ(p.GetButtonImage(AnimationPlayer::kPlay), playing ? 201 : 200);
    }
};

}  // namespace

TEST_F(Player, OpensStoppedOnFrameZeroWithTheButtonImagesAndTheSurfaceOfItsSize) {
    for (int sizeKind : {0, 1, 2}) {
        Run(5, 24, sizeKind, [&](AnimationPlayer& p) {
            EXPECT_EQ(p.Template()->id, 112 + sizeKind);
            EXPECT_EQ(p.Template()->caption, std::string("Fractal animation player"));
            Expect(p, 0, false);
            EXPECT_EQ(p.GetTrackbarMax(AnimationPlayer::kSlider), 4);
            EXPECT_EQ(p.GetButtonImage(1023), 202);
            EXPECT_EQ(p.GetButtonImage(1024), 203);
            EXPECT_EQ(p.GetButtonImage(1022), 204);
            CControlAnim& s = *p.surface();
            EXPECT_EQ(GetClassName(s.window), "ControlAnim");
            EXPECT_EQ(GetWindowText(s.window), "control Anim");
            RECT outer = GetWindowRect(s.window);
            const auto size = kAnimFrameSizes[sizeKind];
            EXPECT_EQ(outer.right - outer.left, size.width + 4);
            EXPECT_EQ(outer.bottom - outer.top, size.height + 4);
            QImage inside = driver::GrabClient(s.window);
            EXPECT_EQ(inside.width(), size.width);
            EXPECT_EQ(inside.height(), size.height);
        });
    }
}

TEST_F(Player, PlaysToTheLastFrameAndStopsThereAndPlayThereStartsAgainFromZero) {
    // Slow enough that a loaded machine cannot play the frames out within the press itself.
    Run(6, 10, 0, [](AnimationPlayer& p) {
        Press(p, AnimationPlayer::kPlay);
        EXPECT_TRUE(p.playing);
        EXPECT_EQ(p.GetButtonImage(AnimationPlayer::kPlay), 201);
        ASSERT_TRUE(driver::ProcessUntil([&] { return !p.playing; }));
        Expect(p, 5, false);

        Press(p, AnimationPlayer::kPlay);  // on the last frame: back to 0 first
        EXPECT_EQ(p.currentFrame, 0);
        EXPECT_EQ(FrameOnScreen(p), 0);
        EXPECT_TRUE(p.playing);
        ASSERT_TRUE(driver::ProcessUntil([&] { return !p.playing; }));
        Expect(p, 5, false);
    });
}

TEST_F(Player, PauseKeepsTheFrameStopGoesBackToZeroAndNeitherLeavesATickRunning) {
    Run(6, 20, 0, [](AnimationPlayer& p) {
        Press(p, AnimationPlayer::kPlay);
        ASSERT_TRUE(driver::ProcessUntil([&] { return p.currentFrame == 2; }));
        Press(p, AnimationPlayer::kPlay);
        int paused = p.currentFrame;
        Expect(p, paused, false);
        ProcessFor(150);  // three intervals: nothing moves
        Expect(p, paused, false);

        Press(p, AnimationPlayer::kPlay);
        ASSERT_TRUE(driver::ProcessUntil([&] { return p.currentFrame > paused; }));
        Press(p, AnimationPlayer::kStop);
        Expect(p, 0, false);
        ProcessFor(150);
        Expect(p, 0, false);
    });
}

TEST_F(Player, ATickOfAnEarlierPlayIsDropped) {
    // A pause and play within one interval: the first play's tick must not drive a second
    // chain of frames next to the new one.
    Run(6, 1, 0, [](AnimationPlayer& p) {
        Press(p, AnimationPlayer::kPlay);  // frame 1 at once, the next tick a second away
        ASSERT_EQ(p.currentFrame, 1);
        Press(p, AnimationPlayer::kPlay);
        Press(p, AnimationPlayer::kPlay);
        ASSERT_EQ(p.currentFrame, 2);
        PostMessage(p.handle(), WM_PLAYER_TICK, 0, 0);  // what the first play's tick carries
        driver::ProcessEvents();
        Expect(p, 2, true);
    });
}

TEST_F(Player, StepsAndTheSliderShowEachFramesOwnPicture) {
    Run(4, 24, 1, [](AnimationPlayer& p) {
        Press(p, AnimationPlayer::kStepBack);  // at frame 0: nothing
        Expect(p, 0, false);
        for (int k = 1; k <= 3; ++k) {
            Press(p, AnimationPlayer::kStepForward);
            Expect(p, k, false);
        }
        Press(p, AnimationPlayer::kStepForward);  // at the last frame: nothing
        Expect(p, 3, false);
        Press(p, AnimationPlayer::kStepBack);
        Expect(p, 2, false);
        Press(p, AnimationPlayer::kStepForward);
        Expect(p, 3, false);

        ASSERT_TRUE(driver::MoveTrackbar(p, AnimationPlayer::kSlider, 1));
        driver::ProcessEvents();
        Expect(p, 1, false);
        ASSERT_TRUE(driver::MoveTrackbar(p, AnimationPlayer::kSlider, 3));
        driver::ProcessEvents();
        Expect(p, 3, false);
    });
}

TEST_F(Player, AOneFrameAnimationPlaysNothingNewAndEndsAtOnce) {
    Run(1, 1000, 0, [](AnimationPlayer& p) {
        EXPECT_EQ(p.GetTrackbarMax(AnimationPlayer::kSlider), 0);
        Press(p, AnimationPlayer::kPlay);
        ASSERT_TRUE(driver::ProcessUntil([&] { return !p.playing; }));
        Expect(p, 0, false);
    });
}

TEST(AnimationSurface, RefusesAFrameOfAnotherSizeAndLeavesTheFrameAsItWas) {
    Frames small(1, 0), large(1, 1);
    FrameWindow parent("surface", 900, 700);
    CControlAnim surface(parent.handle(), 0);
    ASSERT_TRUE(surface.ShowFrame(*small.shown[0]));
    EXPECT_FALSE(surface.ShowFrame(*large.shown[0]));
    EXPECT_EQ(surface.frame, small.shown[0]);
    EXPECT_EQ(small.shown[0]->pixels, small.shown[0]->ownPixels.data());
}
