// "Computing animation": where the bar stands after each progress step, the end at the last
// completion, and Cancel.
#include "ui/anim/computing_dialog.h"

#include <gtest/gtest.h>

#include "core/engine/render_pool.h"
#include "core/messages/private_messages.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/winsys/test_driver.h"

using namespace winsys;
namespace driver = winsys::test;

namespace {

// An animation of frameCount frames that the test completes by hand: Compute queues nothing.
class HandFedAnimation : public CAnimObject {
  public:
    // frameCount is set directly, as it decides both the bar's scale and how many completions the
    // dialog waits for.
    HandFedAnimation(RenderThreadPool& pool, int count)
        : CAnimObject(pool, kExponent, 24, nullptr, 0) {
        frameCount = count;
    }
    // Counting the calls lets a test see that the dialog started the computation exactly once.
    void Compute() override { ++computes; }
    AnimationDescription Describe() const override { return {}; }
    bool Matches(const AnimationDescription&, int) const override { return false; }
    int computes = 0;
};

class Computing : public UiTest {
  protected:
    // Needed only to construct the animations; as a fixture member it outlives them.
    RenderThreadPool pool{2};
};

}  // namespace

// The division truncates: 399 * 20 / 40 is 199.5 and gives 199, and 10 * 20 / 3 gives 66. Zero
// frames must give 0 instead of dividing.
TEST(ComputingProgress, TheBarStandsAtTheStepsBeforeTimesTwentyOverTheFrameCount) {
    struct Case {
        std::int64_t stepsBefore;
        int frames, position;
    } cases[] = {
        {0, 40, 0}, {1, 40, 0},  {2, 40, 1}, {399, 40, 199}, {0, 1, 0},
        {1, 1, 20}, {9, 1, 180}, {0, 0, 0},  {10, 3, 66},    {5'999'999, 600'000, 199},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputingProgressPos(c.stepsBefore, c.frames), c.position)
            << c.stepsBefore << " of " << c.frames;
    }
}

TEST_F(Computing, FortyFramesReach199AtTheLastStepAnd200WithTheLastCompletion) {
    HandFedAnimation animation(pool, 40);
    ComputingDialog dialog(animation);
    // The script runs inside DoModal, so it has to be registered before that call.
    driver::OnNextDialog([&](Dialog& d) {
        EXPECT_EQ(d.Template()->caption, std::string("Computing animation"));
        EXPECT_EQ(animation.computes, 1);
        EXPECT_EQ(d.GetProgressPos(1013), 0);
        // Forty frames of ten steps make 400. Each step shows the count before it, so the third is
        // the first to move the bar, to 2 * 20 / 40 = 1, and the last reaches only 199.
        // SendMessage returns after handling, so the position can be read at once.
        for (int k = 1; k <= 400; ++k) {
            SendMessage(d.handle(), WM_PROGRESS_STEP, 0, 0);
            ASSERT_EQ(d.GetProgressPos(1013), (k - 1) * 20 / 40) << k;
        }
        EXPECT_EQ(d.GetProgressPos(1013), 199);
        // Posted notices wait in the queue until ProcessEvents; 39 of 40 must leave the dialog
        // open.
        for (int k = 1; k < 40; ++k) {
            PostMessage(d.handle(), WM_COMPUTE_DONE, 0, 0);
        }
        driver::ProcessEvents();
        EXPECT_TRUE(d.IsOpen());
        PostMessage(d.handle(), WM_COMPUTE_DONE, 0, 0);
        driver::ProcessEvents();
        EXPECT_EQ(d.GetProgressPos(1013), 200);
    });
    // The script never closes the dialog itself, so IDOK comes from the fortieth completion.
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_TRUE(animation.Complete());
}

TEST_F(Computing, OneFrameStepsByTwenty) {
    HandFedAnimation animation(pool, 1);
    ComputingDialog dialog(animation);
    driver::OnNextDialog([&](Dialog& d) {
        // k counts from 0 here, so it equals the steps before: positions run 0, 20, up to 180.
        for (int k = 0; k < 10; ++k) {
            SendMessage(d.handle(), WM_PROGRESS_STEP, 0, 0);
            EXPECT_EQ(d.GetProgressPos(1013), k * 20);
        }
        PostMessage(d.handle(), WM_COMPUTE_DONE, 0, 0);
        driver::ProcessEvents();
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
}

TEST_F(Computing, CancelRightAfterOpeningLeavesTheAnimationIncompleteAndLateNoticesUncounted) {
    HandFedAnimation animation(pool, 2);
    ComputingDialog dialog(animation);
    driver::OnNextDialog([&](Dialog& d) {
        driver::PressButton(d, IDCANCEL);
        // The frames being stopped still end with their notices (a Julia frame sends them).
        SendMessage(d.handle(), WM_PROGRESS_STEP, 0, 0);
        // Two completions would finish this two-frame animation if they were still counted after
        // Cancel.
        SendMessage(d.handle(), WM_COMPUTE_DONE, 0, 0);
        SendMessage(d.handle(), WM_COMPUTE_DONE, 0, 0);
        EXPECT_EQ(d.GetProgressPos(1013), 0);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    // Handles whatever is still queued before the final checks, so a late notice would show up in
    // framesDone.
    driver::ProcessEvents();
    EXPECT_FALSE(animation.Complete());
    EXPECT_EQ(animation.framesDone, 0);
}
