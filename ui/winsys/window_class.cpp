/*
 * Gives each named class its window procedure and runs that procedure on a Qt widget.
 * CreateWindowEx looks the procedure up, builds and places the child widget, and sends the
 * creation messages before showing it; from then on paint and mouse events become messages to the
 * procedure. A painter exists only while WM_PAINT is being handled, which is how BeginPaint tells
 * a paint from a call outside one. The registered classes and the handle that confines the pointer
 * are shared by all class windows.
 */
#include "ui/winsys/window_class.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <unordered_map>

namespace winsys {
namespace {

const QColor kButtonFace(240, 240, 240);
const QColor kShadow(160, 160, 160);
const QColor kDarkShadow(105, 105, 105);
const QColor kLight(227, 227, 227);
const QColor kHighlight(255, 255, 255);

std::unordered_map<std::string, WindowProcedure>& Classes() {
    static std::unordered_map<std::string, WindowProcedure> classes;
    return classes;
}

// Null while the pointer is free; Mouse compares it with its own handle to choose between clamping
// a position and dropping the event.
HWND clipWindow = nullptr;

int EdgeWidth(std::uint32_t exStyle) {
    return ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
}

// One bevel ring: top and left in one colour, bottom and right in the other.
void DrawBevel(QPainter& p, QRect r, const QColor& topLeft, const QColor& bottomRight) {
    p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
    p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
    // Drawn last, so the top-right and bottom-left corner pixels take the second colour. QRect's
    // bottom() and right() are the last pixels inside, which keeps the ring within r.
    p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
    p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
}

WPARAM ButtonState(const QMouseEvent& e) {
    WPARAM state = 0;
    // buttons() is the state after the event: a press includes its own button and a release does
    // not, so letting go of left while right is held reports MK_RBUTTON and not MK_LBUTTON.
    Qt::MouseButtons b = e.buttons();
    if (b & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (b & Qt::RightButton)
        state |= MK_RBUTTON;
    if (b & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (e.modifiers() & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (e.modifiers() & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// Window is the second base and so is destroyed before QWidget: the handle goes while the widget
// part still exists.
class ClassWindow final : public QWidget, public Window {
  public:
    ClassWindow(QWidget* parentWidget, HWND parent, std::string className, std::string title,
                std::uint32_t exStyle, WindowProcedure procedure)
        : QWidget(parentWidget),
          className_(std::move(className)),
          title_(std::move(title)),
          edge_(EdgeWidth(exStyle)),
          exStyle_(exStyle),
          procedure_(procedure) {
        // This promises Qt that paintEvent covers every pixel; the full fill at its start keeps
        // the promise and must stay.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is held.
        setMouseTracking(true);
        Attach(this, parent);
    }
    ~ClassWindow() override {
        if (clipWindow == handle()) {
            clipWindow = nullptr;
        }
    }

    QWidget* clientArea() const override { return const_cast<ClassWindow*>(this); }
    QRect clientGeometry() const override {
        // A 100 x 80 window with a 2-pixel edge has its client area at (2, 2), 96 x 76.
        return QRect(edge_, edge_, width() - 2 * edge_, height() - 2 * edge_);
    }
    Painter* currentPainter() const { return painter_; }
    int edge() const { return edge_; }
    const std::string& className() const { return className_; }
    const std::string& title() const { return title_; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        return procedure_(handle(), message, wParam, lParam);
    }

    void Destroy() override {
        HWND h = handle();
        // Both messages go out before Detach, since afterwards the handle no longer leads to the
        // procedure.
        SendMessage(h, WM_DESTROY, 0, 0);
        SendMessage(h, WM_NCDESTROY, 0, 0);
        Detach();
        hide();
        deleteLater();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter qp(this);
        qp.fillRect(rect(), kButtonFace);
        QRect ring = rect();
        if (exStyle_ & WS_EX_CLIENTEDGE) {
            DrawBevel(qp, ring, kShadow, kHighlight);
            ring.adjust(1, 1, -1, -1);
            DrawBevel(qp, ring, kDarkShadow, kLight);
            ring.adjust(1, 1, -1, -1);
        }
        if (exStyle_ & WS_EX_STATICEDGE) {
            DrawBevel(qp, ring, kShadow, kHighlight);
        }
        qp.translate(edge_, edge_);
        // After the translation (0, 0) is the client origin; the clip keeps the procedure from
        // painting over the bevel.
        qp.setClipRect(0, 0, width() - 2 * edge_, height() - 2 * edge_);
        Painter painter(qp);
        painter_ = &painter;
        SendMessage(handle(), WM_PAINT, 0, 0);
        // The painter lives in this call only, so the pointer to it is withdrawn before it dies.
        painter_ = nullptr;
    }

    // The second press of a double click arrives here too, since QWidget's default double-click
    // handler calls mousePressEvent.
    void mousePressEvent(QMouseEvent* e) override { Mouse(*e, Down(e->button())); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(*e, Up(e->button())); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(*e, WM_MOUSEMOVE); }

  private:
    static UINT Down(Qt::MouseButton b) {
        return b == Qt::LeftButton     ? WM_LBUTTONDOWN
               : b == Qt::RightButton  ? WM_RBUTTONDOWN
               : b == Qt::MiddleButton ? WM_MBUTTONDOWN
                                       : 0;
    }
    static UINT Up(Qt::MouseButton b) {
        return b == Qt::LeftButton     ? WM_LBUTTONUP
               : b == Qt::RightButton  ? WM_RBUTTONUP
               : b == Qt::MiddleButton ? WM_MBUTTONUP
                                       : 0;
    }

    void Mouse(const QMouseEvent& e, UINT message) {
        if (message == 0) {
            return;
        }
        QPoint p = e.position().toPoint() - QPoint(edge_, edge_);
        int w = width() - 2 * edge_, h = height() - 2 * edge_;
        bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < w && p.y() < h;
        if (!inside) {
            // Qt grabs the mouse while a button is held; the program expects no capture.
            if (clipWindow != handle() || w <= 0 || h <= 0) {
                return;
            }
            // With a 2-pixel edge and a width of 100, w is 96: a pointer at widget x 99 becomes 97
            // and is clamped to 95, the last client column.
            p = QPoint(std::clamp(p.x(), 0, w - 1), std::clamp(p.y(), 0, h - 1));
        }
        SendMessage(handle(), message, ButtonState(e), MAKELPARAM(p.x(), p.y()));
    }

    std::string className_;
    std::string title_;
    int edge_;
    std::uint32_t exStyle_;
    WindowProcedure procedure_;
    Painter* painter_ = nullptr;
};

ClassWindow* FindClassWindow(HWND window) {
    return dynamic_cast<ClassWindow*>(FindWindow(window));
}

}  // namespace

bool RegisterWindowClass(const std::string& className, WindowProcedure procedure) {
    if (procedure == nullptr) {
        return false;
    }
    return Classes().emplace(className, procedure).second;
}

HWND CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                    int x, int y, int width, int height, HWND parent) {
    auto it = Classes().find(className);
    Window* parentWindow = FindWindow(parent);
    if (it == Classes().end() || parentWindow == nullptr || parentWindow->clientArea() == nullptr) {
        return nullptr;
    }
    auto* window =
        new ClassWindow(parentWindow->clientArea(), parent, className, title, exStyle, it->second);
    // The size is set before the creation messages, so their handler can already ask for the
    // client rectangle.
    window->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    HWND handle = window->handle();
    SendMessage(handle, WM_NCCREATE, 0, 0);
    SendMessage(handle, WM_CREATE, 0, 0);
    // The procedure may destroy the window while it handles WM_CREATE; nothing is shown then, and
    // the handle returned leads to no window.
    if (IsWindow(handle)) {
        window->show();
    }
    return handle;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

Painter* BeginPaint(HWND window) {
    ClassWindow* w = FindClassWindow(window);
    if (w == nullptr) {
        return nullptr;
    }
    if (w->currentPainter() == nullptr) {
        w->update();
    }
    return w->currentPainter();
}

// Nothing to release: paintEvent owns the painter and ends it.
void EndPaint(HWND) {}

void ClipCursorToClient(HWND window) {
    clipWindow = window;
}

void ReleaseCursorClip() {
    clipWindow = nullptr;
}

std::string GetClassName(HWND window) {
    ClassWindow* w = FindClassWindow(window);
    return w != nullptr ? w->className() : std::string();
}

std::string GetWindowText(HWND window) {
    if (ClassWindow* w = FindClassWindow(window)) {
        return w->title();
    }
    Window* w = FindWindow(window);
    return w != nullptr && w->widget() != nullptr ? w->widget()->windowTitle().toStdString()
                                                  : std::string();
}

}  // namespace winsys
