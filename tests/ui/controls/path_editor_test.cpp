// The seed path editor on a window that records what it posts, with the Julia preview beside
// it: the default path, adding, dragging, hovering and deleting points with the mouse, the
// pixel rule and what the overlay draws.
#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/controls/control_julia.h"
#include "ui/controls/control_mand_nurbs.h"
#include "ui/winsys/frame_window.h"
#include "ui/winsys/test_driver.h"

using namespace winsys;
namespace driver = winsys::test;

namespace {

// Stands in for the dialog: keeps the frame counts the editor posts.
class Host final : public FrameWindow {
  public:
    Host() : FrameWindow("host", 830, 560) {}
    std::vector<std::int64_t> counts;

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PATH_CHANGED) {
            EXPECT_EQ(lParam, 0);
            // The count may be negative, and WPARAM is unsigned. Going through the signed type of
            // the same width brings back -24, where a direct widening could give a huge positive
            // number.
            counts.push_back(static_cast<std::intptr_t>(wParam));
        }
        return FrameWindow::OnMessage(message, wParam, lParam);
    }
};

// The expected preview for a seed, drawn by a separate renderer of the preview's size. The bytes
// are copied out because the renderer ends with this function.
std::vector<std::uint8_t> JuliaPicture(PlanePoint seed) {
    auto reference = MakeRenderer(FractalKind::Julia, 160, 128, nullptr);
    reference->SetSeed(seed.x, seed.y);
    reference->Render(0, 1);
    return {reference->pixels, reference->pixels + 160 * 128 * 3};
}

enum class Shade { Red, Yellow, Green, Black, Other };

Shade ShadeOf(QRgb p) {
    // The mask removes the alpha byte of the QRgb. The match is exact, so a blended edge pixel
    // counts as Other.
    switch (p & 0xFFFFFF) {
        case 0xFF0000:
            return Shade::Red;
        case 0xFFFF00:
            return Shade::Yellow;
        case 0x00FF00:
            return Shade::Green;
        case 0x000000:
            return Shade::Black;
    }
    return Shade::Other;
}

// The order of the members matters. The editor is built from the path, the host and the preview's
// window and renderer, so it is declared last and destroyed first.
class PathEditor : public UiTest {
  protected:
    void SetUp() override { host.Show(); }
    // What the editor posted since the last call.
    std::vector<std::int64_t> Posted() {
        driver::ProcessEvents();
        std::vector<std::int64_t> counts;
        counts.swap(host.counts);
        return counts;
    }
    Shade At(int x, int y) { return ShadeOf(driver::GrabClient(editor.window).pixel(x, y)); }
    // Goes through the editor's own plane, the counterpart of PlaneAt, so the tests find a mark
    // where the editor draws it.
    QPoint PixelOf(const SeedPoint& p) {
        return {editor.plane().PixelX(p.x), editor.plane().PixelY(p.y)};
    }
    SeedPath& path() { return *editor.seedPath; }

    std::unique_ptr<SeedPath> kept = MakeDefaultSeedPath();  // outlives the editor
    Host host;
    CControlJulia preview{host.handle(), 3, -0.4, 0.6};
    // A black background, so the marks stand out.
    CControlMandNURBS editor{host.handle(), preview.window, preview.renderer.get(), *kept, nullptr};
};

}  // namespace

TEST_F(PathEditor, StartsWithTheDefaultPathAndTheSeedOfFrameZero) {
    EXPECT_EQ(GetClassName(editor.window), "ControlMandNURBS");
    EXPECT_EQ(GetWindowText(editor.window), "control MandNURBS");
    EXPECT_EQ(FindWindow(editor.window)->widget()->pos(), QPoint(5, 5));
    EXPECT_EQ(driver::Grab(editor.window).size(), QSize(644, 516));
    ASSERT_EQ(path().pointCount(), 2);
    EXPECT_EQ(path().ControlPoint(0)->x, -0.4);
    EXPECT_EQ(path().ControlPoint(0)->y, 0.6);
    EXPECT_EQ(path().ControlPoint(1)->x, -0.2);
    EXPECT_EQ(path().ControlPoint(1)->y, 0.8);
    EXPECT_EQ(path().framesPerSegment, 24);
    // The number of frames is (points - 1) * framesPerSegment, here 1 * 24.
    EXPECT_EQ(editor.FrameCount(), 24);
    EXPECT_EQ(editor.seedX, -0.4);
    EXPECT_EQ(editor.seedY, 0.6);
    EXPECT_EQ(editor.CurrentSeedX(), -0.4);
    EXPECT_EQ(editor.CurrentSeedY(), 0.6);
    EXPECT_EQ(editor.background->iterations, 128);
    // The plane spans 3 by 2.5 units on 640 by 512 pixels, from (-2.25, 1.25) at the top left. So
    // x is (-0.4 + 2.25) * 640 / 3 = 394.7 and y is (1.25 - 0.6) * 512 / 2.5 = 133.1, both cut to
    // whole pixels.
    EXPECT_EQ(PixelOf(*path().ControlPoint(0)), QPoint(394, 133));
    // The first point and the current seed share this pixel, and the green seed mark is drawn on
    // top.
    EXPECT_EQ(At(394, 133), Shade::Green);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(PathEditor, PositionsAreRoundedToSinglePrecision) {
    struct Case {
        QPoint pixel;
        double x, y;
    };
    // These results are exact in single precision, so they can be compared for equality. Pixel
    // (100, 384) gives 100 * 3 / 640 - 2.25 = -1.78125 and 1.25 - 384 * 2.5 / 512 = -0.625.
    for (const Case& c : {Case{{320, 256}, -0.75, 0}, Case{{0, 0}, -2.25, 1.25},
                          Case{{640, 512}, 0.75, -1.25}, Case{{100, 384}, -1.78125, -0.625}}) {
        EXPECT_EQ(editor.PlaneAt(c.pixel.x(), c.pixel.y()), (PlanePoint{c.x, c.y}));
    }
    // -1419 / 640 is no float: the rounding shows.
    EXPECT_EQ(editor.PlaneAt(7, 3).x,
              static_cast<double>(static_cast<float>(7 * 3.0 / 640 - 2.25)));
    EXPECT_NE(editor.PlaneAt(7, 3).x, 7 * 3.0 / 640 - 2.25);

    driver::Click(editor.window, Qt::LeftButton, {320, 256});
    ASSERT_EQ(path().pointCount(), 3);
    EXPECT_EQ(path().ControlPoint(2)->x, -0.75);
    EXPECT_EQ(path().ControlPoint(2)->y, 0);
}

TEST_F(PathEditor, AClickAwayFromThePointsAppendsOneAndPostsTheNewCount) {
    driver::Click(editor.window, Qt::LeftButton, {100, 400});
    ASSERT_EQ(path().pointCount(), 3);
    EXPECT_EQ(path().ControlPoint(2)->x, editor.PlaneAt(100, 400).x);
    EXPECT_EQ(path().ControlPoint(2)->y, editor.PlaneAt(100, 400).y);
    EXPECT_FALSE(editor.dragging);
    // Three points make two segments of 24 frames. With 10 frames a segment and a fourth point the
    // count becomes 30; the change of the segment length itself posts nothing.
    EXPECT_EQ(Posted(), (std::vector<std::int64_t>{48}));
    // The new point shows as a ring.
    EXPECT_EQ(At(100, 400), Shade::Yellow);
    EXPECT_EQ(At(103, 400), Shade::Red);

    editor.SetFramesPerSegment(10);
    driver::Click(editor.window, Qt::LeftButton, {600, 50});
    EXPECT_EQ(Posted(), (std::vector<std::int64_t>{30}));
}

TEST_F(PathEditor, AClickNearAPointDragsItAndThePreviewFollows) {
    editor.ShowPathFrame(12);
    EXPECT_EQ(editor.seedX, path().PointForFrame(12).x);
    // 3 pixels right of the second point: within 0.025 of it.
    driver::Drag(editor.window, Qt::LeftButton, {{440, 92}, {470, 120}, {500, 150}});
    EXPECT_EQ(path().pointCount(), 2);
    // Moving a point leaves the number of frames as it is, so there is nothing to post.
    EXPECT_TRUE(Posted().empty());
    const PlanePoint moved = editor.PlaneAt(500, 150);
    // The point goes to the pointer's own position; the three pixels between them at the press are
    // not kept as an offset.
    EXPECT_EQ(path().ControlPoint(1)->x, moved.x);
    EXPECT_EQ(path().ControlPoint(1)->y, moved.y);
    EXPECT_FALSE(editor.dragging);
    EXPECT_EQ(editor.draggedPoint, nullptr);
    EXPECT_FALSE(path().ControlPoint(1)->selected);

    // The seed of frame 12 on the changed curve, in the editor, the preview and on screen.
    const PlanePoint seed = path().PointForFrame(12);
    EXPECT_EQ(editor.seedX, seed.x);
    EXPECT_EQ(editor.seedY, seed.y);
    EXPECT_EQ(preview.renderer->View().seedX, seed.x);
    EXPECT_EQ(preview.renderer->View().seedY, seed.y);
    EXPECT_EQ(std::vector<std::uint8_t>(preview.pixels, preview.pixels + 160 * 128 * 3),
              JuliaPicture(seed));
    EXPECT_EQ(At(editor.plane().PixelX(seed.x), editor.plane().PixelY(seed.y)), Shade::Green);
}

TEST_F(PathEditor, WhileDraggedAPointIsADotAndSoIsAHoveredOne) {
    const QPoint second = PixelOf(*path().ControlPoint(1));
    EXPECT_EQ(At(second.x(), second.y()), Shade::Yellow);
    // Two pixels are about 0.009 in the plane, within the 0.025 that counts as touching the point.
    // The centre of the mark turns from yellow to red.
    driver::MoveMouse(editor.window, second + QPoint(2, 0));
    EXPECT_TRUE(path().ControlPoint(1)->hovered);
    EXPECT_EQ(At(second.x(), second.y()), Shade::Red);
    driver::MoveMouse(editor.window, {600, 400});
    EXPECT_FALSE(path().ControlPoint(1)->hovered);
    EXPECT_EQ(At(second.x(), second.y()), Shade::Yellow);

    // A press that is not released yet: the message itself.
    SendMessage(editor.window, WM_LBUTTONDOWN, MK_LBUTTON,
                MAKELPARAM(static_cast<unsigned>(second.x()), static_cast<unsigned>(second.y())));
    // No release follows in this test, so the drag state stays visible to the checks.
    EXPECT_TRUE(editor.dragging);
    EXPECT_TRUE(path().ControlPoint(1)->selected);
    EXPECT_EQ(At(second.x(), second.y()), Shade::Red);
}

TEST_F(PathEditor, TheCurveRunsInRedFromTheFirstPointTowardsTheLast) {
    // Frame 12 of the default path lies at (-0.3, 0.7): pixel (416, 112).
    EXPECT_EQ(At(416, 112), Shade::Red);
    // Four rows above the line the black background must show, which proves that the red at (416,
    // 112) is a thin line and not a filled area.
    EXPECT_EQ(At(416, 108), Shade::Black);
    EXPECT_EQ(At(300, 300), Shade::Black);
    // A path of a billion frames paints the same line without taking minutes.
    editor.SetFramesPerSegment(1000000000);
    // Invalidate with Update repaints at once, so the pixels read below come from the path with
    // the huge frame count.
    editor.Invalidate();
    editor.Update();
    EXPECT_EQ(At(416, 112), Shade::Red);
    EXPECT_EQ(At(416, 108), Shade::Black);
}

TEST_F(PathEditor, ARightClickDeletesThePointItBeganAndEndedOn) {
    const QPoint first = PixelOf(*path().ControlPoint(0));
    const QPoint second = PixelOf(*path().ControlPoint(1));
    // Press and release hit two different points, so neither is deleted, and the remembered one
    // has to be cleared. The next drag begins on empty ground and must not delete the point it
    // ends on.
    driver::Drag(editor.window, Qt::RightButton, {first, second});
    EXPECT_EQ(path().pointCount(), 2);
    EXPECT_EQ(editor.pendingDeletePoint, nullptr);
    driver::Drag(editor.window, Qt::RightButton, {{200, 200}, second});
    EXPECT_EQ(path().pointCount(), 2);
    EXPECT_TRUE(Posted().empty());

    driver::Click(editor.window, Qt::RightButton, first + QPoint(1, 1));
    ASSERT_EQ(path().pointCount(), 1);
    // The remaining point moves up to index 0. One point makes no segment, hence the posted count
    // of 0.
    EXPECT_EQ(path().ControlPoint(0)->x, -0.2);
    EXPECT_EQ(Posted(), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(At(first.x(), first.y()), Shade::Green);      // the seed stays until a frame is shown
    EXPECT_EQ(At(first.x() + 4, first.y()), Shade::Black);  // no ring: the point is gone

    driver::Click(editor.window, Qt::RightButton, second);
    EXPECT_EQ(path().pointCount(), 0);
    // The formula is not held at zero: with no points left it gives (0 - 1) * 24 = -24, which the
    // editor posts as it is.
    EXPECT_EQ(Posted(), (std::vector<std::int64_t>{-24}));
    editor.ShowPathFrame(0);  // an empty path has the seed (0, 0)
    EXPECT_EQ(editor.seedX, 0);
    EXPECT_EQ(editor.seedY, 0);
}

TEST_F(PathEditor, DeletingTheDraggedPointEndsTheDrag) {
    const QPoint second = PixelOf(*path().ControlPoint(1));
    // The press is sent as a bare message because a click of the driver would release the button
    // and end the drag before the deletion.
    SendMessage(editor.window, WM_LBUTTONDOWN, MK_LBUTTON,
                MAKELPARAM(static_cast<unsigned>(second.x()), static_cast<unsigned>(second.y())));
    ASSERT_TRUE(editor.dragging);
    driver::Click(editor.window, Qt::RightButton, second);
    EXPECT_EQ(path().pointCount(), 1);
    EXPECT_FALSE(editor.dragging);
    // The pointer referred to the point that is now gone. Left in place, the next mouse move would
    // write through it.
    EXPECT_EQ(editor.draggedPoint, nullptr);
    // The left button still held: moving changes nothing.
    driver::MoveMouse(editor.window, {100, 100}, Qt::LeftButton);
    // The point that is left must not be picked up in place of the deleted one.
    EXPECT_EQ(path().ControlPoint(0)->x, -0.4);
    EXPECT_EQ(path().ControlPoint(0)->y, 0.6);
}
