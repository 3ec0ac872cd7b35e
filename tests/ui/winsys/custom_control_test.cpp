/*
 * Draws into a small control's back buffer and through its overlay hook, then reads the window
 * back as an image to check blitting, line drawing, mouse reports and lifetime. The demo control
 * registers its window class, creates a child window and obtains its pixels in the constructor.
 * Its window procedure finds the object from the handle, sends paint messages to the base class
 * and logs mouse messages in a vector. The fixture owns a parent window and one framed control,
 * and the tests drive them with synthetic input and compare pixels or logged messages. A file-wide
 * counter records messages that arrive while no object is attached.
 */
#include <QPainter>
#include <set>

#include "tests/ui/winsys/ui_test.h"
#include "ui/winsys/custom_control.h"
#include "ui/winsys/frame_window.h"

using namespace winsys;
namespace drive = winsys::test;

namespace {

// The defaulted comparison covers all three fields, so a whole log can be compared with an
// expected vector, order included.
struct Mouse {
    UINT message;
    WPARAM buttons;
    LPARAM position;
    bool operator==(const Mouse&) const = default;
};

// Packs a client position as mouse messages carry it, x in the low word and y in the high word.
LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

// Kept outside the class because the window procedure has no object to count in when this is
// needed. Creating any demo control raises it, so a test must reset it before counting.
int messagesWithoutObject = 0;

// A picture control of the framework's pattern: its own class and procedure, a back buffer,
// and marks drawn by a test-given overlay.
class DemoControl : public CCustomControl {
  public:
    // The order matters: the class name must be set before registration, and the size, style and
    // position before the window is created from them. The virtual call made here runs this
    // class's own override, since the object is already a DemoControl while this body executes.
    DemoControl(HWND parent, std::uint32_t exStyle, int x = 0, int y = 0) : CCustomControl(parent) {
        className = "DemoControl";
        width = 40;
        height = 30;
        exStyle_ = exStyle;
        x_ = x;
        y_ = y;
        RegisterControlClass(WindowProc);
        CreateControlWindow();
        pixels = CreateBackBuffer();
    }
    void CreateControlWindow() override {
        // Adds the frame to the outer size so that the client area stays 40 x 30. A client edge
        // takes 2 pixels on each side, giving 44 x 34, and a static edge takes 1 on each side,
        // giving 42 x 32.
        int edge = (exStyle_ & WS_EX_CLIENTEDGE) ? 4 : (exStyle_ & WS_EX_STATICEDGE) ? 2 : 0;
        CreateChild("control Demo", exStyle_, x_, y_, width + edge, height + edge);
    }
    void PaintOverlay(Painter& painter) override {
        if (overlay) {
            overlay(painter);
        }
    }
    // Takes the colour in memory order, blue first, so Fill(0, 0, 255) makes the picture red. Rows
    // follow each other at width * 3 bytes, 120 here, with no padding between them.
    void Fill(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        for (int i = 0; i < width * height; ++i) {
            pixels[i * 3] = b;
            pixels[i * 3 + 1] = g;
            pixels[i * 3 + 2] = r;
        }
    }

    std::uint8_t* pixels = nullptr;
    // May be empty, in which case painting adds nothing to the picture.
    std::function<void(Painter&)> overlay;
    std::vector<Mouse> mouse;
    // When set, a left press confines the cursor to the client area until the button is released.
    bool clipWhileHeld = false;

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The lookup gives null until the object is attached to its window, and again once the
        // object is gone. Such messages must get default handling, because there is no log or
        // buffer to use.
        auto* self = static_cast<DemoControl*>(FromWindow(window));
        if (self == nullptr) {
            ++messagesWithoutObject;
            return DefWindowProc(window, message, wParam, lParam);
        }
        switch (message) {
            case WM_PAINT:
                self->HandlePaint(wParam);
                break;
            case WM_LBUTTONDOWN:
                // The cursor is confined before the press is logged, so moves that follow in the
                // same drag are already held inside the client area.
                if (self->clipWhileHeld) {
                    ClipCursorToClient(window);
                }
                [[fallthrough]];
            case WM_MOUSEMOVE:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                self->mouse.push_back({message, wParam, lParam});
                break;
            case WM_LBUTTONUP:
                // Runs for each left release, also when no clip was set, so changing the flag
                // during a drag cannot leave the cursor confined.
                ReleaseCursorClip();
                self->mouse.push_back({message, wParam, lParam});
                break;
        }
        // Handled messages come here too, because the cases break instead of returning.
        return DefWindowProc(window, message, wParam, lParam);
    }

    std::uint32_t exStyle_ = 0;
    int x_ = 0;
    int y_ = 0;
};

class CustomControlTest : public UiTest {
  protected:
    // The member windows are built before SetUp runs, so the control is already a child when its
    // parent is shown.
    void SetUp() override { parent.Show(); }

    // The control's client area as drawn now.
    QImage Client(DemoControl& control) { return drive::GrabClient(control.window); }

    // Pixels of the overlay drawn on a white picture.
    std::set<std::pair<int, int>> Marks(const std::function<void(Painter&)>& draw) {
        // The white ground is what makes a mark recognizable: any pixel that differs from pure
        // white counts, so even a faintly blended edge would turn up in the set. The overlay stays
        // installed after the call.
        control.Fill(255, 255, 255);
        control.overlay = draw;
        QImage picture = Client(control);
        std::set<std::pair<int, int>> marks;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y) != Qt::white) {
                    marks.insert({x, y});
                }
            }
        }
        return marks;
    }

    // Must be declared before the control, which takes this window's handle in its initializer;
    // members are built in order of declaration.
    FrameWindow parent{"parent", 200, 150};
    DemoControl control{parent.handle(), WS_EX_CLIENTEDGE, 5, 5};
};

TEST_F(CustomControlTest, BlitShowsRowZeroAtTheBottomInsideTheFrame) {
    for (int y = 0; y < control.height; ++y) {
        for (int x = 0; x < control.width; ++x) {
            // Row 0 of the buffer is the lowest row on screen. With the 2-pixel frame, y = 0 is
            // expected at image row 2 + 30 - 1 - 0 = 31 and y = 29 at row 2.
            std::uint8_t* p = control.pixels + (y * control.width + x) * 3;
            // The factors give each column and row its own shade without overflowing a byte: the
            // largest values are 39 * 5 = 195 and 29 * 7 = 203.
            p[0] = static_cast<std::uint8_t>(x * 5);  // blue
            p[1] = static_cast<std::uint8_t>(y * 7);  // green
            p[2] = 200;                               // red
        }
    }
    QImage whole = drive::Grab(control.window);
    ASSERT_EQ(whole.size(), QSize(44, 34));
    for (int y = 0; y < control.height; ++y) {
        for (int x = 0; x < control.width; ++x) {
            ASSERT_EQ(whole.pixelColor(2 + x, 2 + control.height - 1 - y),
                      QColor(200, y * 7, x * 5))
                << x << "," << y;
        }
    }
    EXPECT_NE(whole.pixelColor(0, 0), QColor(200, 0, 0));  // the frame, not the picture

    // The thinner frame moves the picture's first pixel to (1, 1). The fill is given as blue,
    // green, red, hence the reversed order in the expected colour.
    DemoControl framed(parent.handle(), WS_EX_STATICEDGE, 60, 5);
    framed.Fill(10, 20, 30);
    QImage thin = drive::Grab(framed.window);
    EXPECT_EQ(thin.size(), QSize(42, 32));
    EXPECT_EQ(thin.pixelColor(1, 1), QColor(30, 20, 10));
    EXPECT_NE(thin.pixelColor(0, 0), QColor(30, 20, 10));
}

TEST_F(CustomControlTest, SecondControlOfAClassFindsItsOwnObject) {
    // The fixture's control has already raised the counter during its own creation.
    messagesWithoutObject = 0;
    DemoControl second(parent.handle(), 0, 100, 5);
    // The creation messages come before the property is set.
    EXPECT_EQ(messagesWithoutObject, 2);
    EXPECT_NE(second.window, control.window);
    EXPECT_EQ(CCustomControl::FromWindow(control.window), &control);
    EXPECT_EQ(CCustomControl::FromWindow(second.window), &second);
    EXPECT_EQ(GetClassName(second.window), "DemoControl");
    EXPECT_EQ(GetWindowText(second.window), "control Demo");
    // The name is already taken by the controls built so far. The second control was built under
    // the same name and works all the same, so a repeated registration must not stop construction.
    EXPECT_FALSE(RegisterWindowClass("DemoControl", DefWindowProc));
    // A click is a press and a release with no move between them, hence two entries, and none in
    // the other control's log.
    drive::Click(second.window, Qt::LeftButton, {1, 2});
    EXPECT_EQ(second.mouse.size(), 2u);
    EXPECT_TRUE(control.mouse.empty());
}

// The message's wParam can carry a Painter pointer, and the picture then goes to that painter at
// its origin, without the frame. Both opposite corners of the 40 x 30 target are checked, so a
// shifted or smaller picture would fail.
TEST_F(CustomControlTest, PaintMessageWithAPainterPaintsIntoIt) {
    control.Fill(0, 0, 255);
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is read.
        QPainter qp(&target);
        Painter painter(qp);
        SendMessage(control.window, WM_PAINT, reinterpret_cast<WPARAM>(&painter), 0);
    }
    EXPECT_EQ(target.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(target.pixelColor(39, 29), QColor(255, 0, 0));
}

TEST_F(CustomControlTest, OnePixelLinesLeaveOutTheirEndPoint) {
    using Points = std::set<std::pair<int, int>>;
    EXPECT_EQ(Marks([](Painter& p) {
                  p.MoveTo(2, 3);
                  p.LineTo(6, 3);
              }),
              (Points{{2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    EXPECT_EQ(Marks([](Painter& p) {
                  p.MoveTo(9, 9);
                  p.LineTo(9, 5);
              }),
              (Points{{9, 9}, {9, 8}, {9, 7}, {9, 6}}));
    // Six columns share a rise of two rows, so y is x / 3 rounded to the nearest row: 0, 0.33,
    // 0.67, 1, 1.33 and 1.67 become 0, 0, 1, 1, 1 and 2.
    EXPECT_EQ(Marks([](Painter& p) {
                  p.MoveTo(0, 0);
                  p.LineTo(6, 2);
              }),
              (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}));
    // With the end point left out, a line of no length has no pixel to draw.
    EXPECT_EQ(Marks([](Painter& p) {
                  p.MoveTo(4, 4);
                  p.LineTo(4, 4);
              }),
              Points{});
    // A rectangle of four lines closes at every corner.
    Points frame = Marks([](Painter& p) {
        p.MoveTo(10, 10);
        p.LineTo(14, 10);
        p.LineTo(14, 13);
        p.LineTo(10, 13);
        p.LineTo(10, 10);
    });
    // The sides contribute 4 + 3 + 4 + 3 pixels. Each corner that one line leaves out is drawn as
    // the start of the next, and the last line ends where the first began.
    EXPECT_EQ(frame.size(), 14u);
    for (auto corner : Points{{10, 10}, {14, 10}, {14, 13}, {10, 13}}) {
        EXPECT_TRUE(frame.count(corner)) << corner.first << "," << corner.second;
    }
}

TEST_F(CustomControlTest, PensHaveTheirColourAndWideOnesDrawRoundDots) {
    control.Fill(255, 255, 255);
    control.overlay = [](Painter& p) {
        // A pen is a width and a colour with red in the lowest byte, so 0x00FFFF is red plus
        // green. Selecting a pen returns the former one, which is put back at the end.
        Pen old = p.SelectPen({1, 0xFF});  // COLORREF red
        p.MoveTo(1, 1);
        p.LineTo(3, 1);
        p.SelectPen({1, RGB(0, 255, 0)});
        p.MoveTo(1, 2);
        p.LineTo(3, 2);
        p.SelectPen({5, 0x00FFFF});  // yellow
        p.MoveTo(20, 15);
        // A wide line does cover its end point. The 5-pixel pen reaches 2 pixels around both
        // points, which spans x from 18 to 23 and y from 13 to 17.
        p.LineTo(21, 15);
        p.SelectPen(old);
    };
    QImage picture = Client(control);
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(1, 2), QColor(0, 255, 0));
    const QColor yellow(255, 255, 0);
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {20, 15}, {21, 15}, {18, 15}, {23, 15}, {20, 13}, {20, 17}, {21, 13}, {21, 17}}) {
        EXPECT_EQ(picture.pixelColor(x, y), yellow) << x << "," << y;
    }
    // Round, not square: the corners of the 6 x 5 box stay clear, as does everything beyond.
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {18, 13}, {23, 13}, {18, 17}, {23, 17}, {17, 15}, {24, 15}, {20, 12}, {20, 18}}) {
        EXPECT_EQ(picture.pixelColor(x, y), Qt::white) << x << "," << y;
    }
}

TEST_F(CustomControlTest, MouseReportsClientPositionsAndNothingOutsideUnlessConfined) {
    // The point (60, 6) lies outside the 40 x 30 client area and leaves no entry, while the drag
    // goes on at (7, 8).
    drive::Drag(control.window, Qt::LeftButton, {{3, 4}, {5, 6}, {60, 6}, {7, 8}});
    drive::Drag(control.window, Qt::LeftButton, {{1, 1}, {-5, 50}});  // released outside
    drive::Click(control.window, Qt::RightButton, {39, 29});
    EXPECT_EQ(control.mouse, (std::vector<Mouse>{{WM_LBUTTONDOWN, MK_LBUTTON, At(3, 4)},
                                                 {WM_MOUSEMOVE, MK_LBUTTON, At(5, 6)},
                                                 {WM_MOUSEMOVE, MK_LBUTTON, At(7, 8)},
                                                 {WM_LBUTTONUP, 0, At(7, 8)},
                                                 {WM_LBUTTONDOWN, MK_LBUTTON, At(1, 1)},
                                                 {WM_RBUTTONDOWN, MK_RBUTTON, At(39, 29)},
                                                 {WM_RBUTTONUP, 0, At(39, 29)}}));
    control.mouse.clear();
    control.clipWhileHeld = true;
    // Confined positions are clamped on each axis by itself: (-5, 50) becomes (0, 29) and (100,
    // -3) becomes (39, 0). The release is reported at the last clamped position.
    drive::Drag(control.window, Qt::LeftButton, {{3, 4}, {-5, 50}, {100, -3}});
    EXPECT_EQ(control.mouse, (std::vector<Mouse>{{WM_LBUTTONDOWN, MK_LBUTTON, At(3, 4)},
                                                 {WM_MOUSEMOVE, MK_LBUTTON, At(0, 29)},
                                                 {WM_MOUSEMOVE, MK_LBUTTON, At(39, 0)},
                                                 {WM_LBUTTONUP, 0, At(39, 0)}}));
    // Released: outside is outside again.
    control.mouse.clear();
    drive::MoveMouse(control.window, {-1, 3});
    drive::MoveMouse(control.window, {2, 3});
    EXPECT_EQ(control.mouse, (std::vector<Mouse>{{WM_MOUSEMOVE, 0, At(2, 3)}}));
}

TEST_F(CustomControlTest, InvalidatedControlShowsTheNewPicture) {
    control.Fill(0, 0, 0);
    control.Update();
    EXPECT_EQ(Client(control).pixelColor(0, 0), Qt::black);
    control.Fill(0, 255, 0);
    // Fill writes bytes and tells the window nothing, so the change has to be announced, and the
    // event loop run, before the new picture is expected.
    control.Invalidate();
    drive::ProcessEvents();
    EXPECT_EQ(Client(control).pixelColor(0, 0), QColor(0, 255, 0));
}

// Destroying the object leaves its window alive but detached. The window procedure then finds no
// object and falls back to default handling, so the red buffer must not show.
TEST_F(CustomControlTest, WindowOutlivingItsObjectPaintsOnlyItsBackground) {
    HWND window;
    {
        DemoControl doomed(parent.handle(), 0, 100, 50);
        doomed.Fill(0, 0, 255);
        window = doomed.window;
    }
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(CCustomControl::FromWindow(window), nullptr);
    QImage picture = drive::Grab(window);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(240, 240, 240));
    // Input to the detached window must not reach the destroyed object's log; the test passes if
    // this returns normally.
    drive::Click(window, Qt::LeftButton, {1, 1});
}

}  // namespace
