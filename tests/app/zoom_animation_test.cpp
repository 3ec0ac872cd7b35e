// "Animation of zoom" through the menu and the mouse: what a recording keeps of the views
// reached, what it grays while it runs, and the flight computed from its keys.
#include <gtest/gtest.h>

#include <tuple>

#include "anim/zoom_path.h"
#include "explorer_fixture.h"

using namespace explorer_test;

namespace {

constexpr unsigned kStart = CMainWindow::kStartRecording;
constexpr unsigned kStop = CMainWindow::kStopRecording;
constexpr unsigned kCompute = CMainWindow::kComputeZoomAnimation;
constexpr unsigned kFullPath = CMainWindow::kRecordFullPath;
// What a recording grays and a stop enables again.
constexpr unsigned kGrayedWhileRecording[] = {40004, 40017, 40006, 40007, 40008,
                                              40009, 40014, 40015, 40016};

auto Bounds(const FractalView& v) {
    return std::make_tuple(v.xMin, v.xMax, v.yMin, v.yMax);
}
auto Key(const FractalView& v) {
    return std::make_tuple(v.xMin, v.xMax, v.yMin, v.yMax, v.zoom, v.exponent, v.iterations);
}

class ZoomRecording : public Explorer {
  protected:
    void Zoom(QPoint from, QPoint to) {
        driver::Drag(view().window, Qt::LeftButton, {from, to});
        WaitForView();
    }
    void StepBack() {
        driver::Click(view().window, Qt::RightButton, {10, 10});
        WaitForView();
    }
    ZoomPath& path() { return *window->animations.zoomPath; }
    std::vector<decltype(Key(FractalView{}))> Keys() {
        std::vector<decltype(Key(FractalView{}))> keys;
        for (int i = 0; i < path().keyCount(); ++i) {
            keys.push_back(Key(path().KeyAt(i)));
        }
        return keys;
    }
    void ExpectRecordingMenu(bool recording) {
        EXPECT_EQ(menu().IsItemEnabled(kStart), !recording);
        EXPECT_EQ(menu().IsItemEnabled(kStop), recording);
        for (unsigned id : kGrayedWhileRecording) {
            EXPECT_EQ(menu().IsItemEnabled(id), !recording) << id;
        }
    }
};

TEST_F(ZoomRecording, ThreeZoomsGiveTheStartViewAndEachZoomAsKeys) {
    std::vector keys{Key(r().View())};
    Choose(kStart);
    ExpectRecordingMenu(true);
    EXPECT_FALSE(menu().IsItemEnabled(kCompute));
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
    PostMessage(window->handle(), WM_COMMAND, 40009, 0);
    driver::ProcessEvents();
    EXPECT_EQ(Key(r().View()), before);
    Zoom({600, 500}, {400, 300});
    keys.push_back(Key(r().View()));
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(path().KeyAt(3).iterations, 96);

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
    EXPECT_EQ(Keys(), (std::vector{Key(r().View())}));
    EXPECT_FALSE(menu().IsItemEnabled(kCompute));

    Choose(kStart);
    Zoom({100, 100}, {300, 260});
    Choose(kStop);
    EXPECT_TRUE(menu().IsItemEnabled(kCompute));
    Choose(kStart);
    Choose(kStop);
    EXPECT_EQ(path().keyCount(), 1);
    EXPECT_TRUE(menu().IsItemEnabled(kCompute)) << "never grayed again";
}

TEST_F(ZoomRecording, AStepBackRemovesTheLastKeyOrAddsTheViewReached) {
    // Record full path off: the chain of zooms still valid; steps back can empty the path.
    Choose(kStart);
    auto start = Key(r().View());
    Zoom({100, 100}, {300, 260});
    auto first = Key(r().View());
    Zoom({50, 400}, {250, 300});
    StepBack();
    EXPECT_EQ(Keys(), (std::vector{start, first}));
    StepBack();  // back at the start view
    EXPECT_EQ(Keys(), (std::vector{start}));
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
    ASSERT_EQ(path().keyCount(), 4);
    EXPECT_EQ(Bounds(path().KeyAt(3)), Bounds(path().KeyAt(1)));
    EXPECT_EQ(Key(path().KeyAt(3)), Key(r().View()));
}

TEST_F(ZoomRecording, RecordFullPathIsFixedWhenARecordingStarts) {
    Choose(kStart);
    Choose(kFullPath);  // during the recording: the check mark only
    EXPECT_TRUE(menu().IsItemChecked(kFullPath));
    Zoom({100, 100}, {300, 260});
    StepBack();
    EXPECT_EQ(path().keyCount(), 1);
    Choose(kStop);

    Choose(kStart);
    Zoom({100, 100}, {300, 260});
    StepBack();
    EXPECT_EQ(path().keyCount(), 3);
    Choose(kFullPath);
    EXPECT_FALSE(menu().IsItemChecked(kFullPath));
    StepBack();
    EXPECT_EQ(path().keyCount(), 4);
}

}  // namespace
