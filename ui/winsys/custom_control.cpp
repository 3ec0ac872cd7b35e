/*
 * Ties a child window to a C++ object and routes the window's messages to it. The window
 * procedures find the object through a window property, then pass painting to HandlePaint and, in
 * the mouse variant, button and move events to virtual handlers. className must be set before
 * RegisterControlClass and CreateChild, and width and height before CreateBackBuffer. A message
 * that finds no object goes to DefWindowProc alone.
 */
#include "ui/winsys/custom_control.h"

#include <cassert>

using namespace winsys;

CCustomControl::~CCustomControl() {
    // Cleared only while it still points here, so that a property since set to another object
    // survives.
    if (GetProp(window, property_) == this) {
        SetProp(window, property_, nullptr);
    }
}

void CCustomControl::PaintControl(Painter& target) {
    target.BlitBottomUp(bitmap.data(), bitmap.width(), bitmap.height());
    PaintOverlay(target);
}

void CCustomControl::Invalidate() {
    InvalidateRect(window);
}

void CCustomControl::Update() {
    UpdateWindow(window);
}

CCustomControl* CCustomControl::FromWindow(HWND window, const char* property) {
    return static_cast<CCustomControl*>(GetProp(window, property));
}

void CCustomControl::RegisterControlClass(WindowProcedure procedure) {
    if (className != nullptr) {
        RegisterWindowClass(className, procedure);
    }
}

void CCustomControl::CreateChild(const char* title, std::uint32_t exStyle, int x, int y,
                                 int windowWidth, int windowHeight, const char* property) {
    // Only the pointer is kept, so the name must outlive the control. Both window procedures look
    // under FromWindow's default name and do not find a control created with another one.
    property_ = property;
    window = CreateWindowEx(exStyle, className != nullptr ? className : "",
                            title != nullptr ? title : "", x, y, windowWidth, windowHeight,
                            parentWindow);
    // Messages handled while CreateWindowEx is still running come before this and find no object.
    SetProp(window, property_, this);
}

std::uint8_t* CCustomControl::CreateBackBuffer() {
    assert(width > 0 && height > 0);
    bitmap = PixelBuffer(width, height);
    return bitmap.data();
}

void CCustomControl::HandlePaint(WPARAM wParam) {
    ++paints;
    // A painter handed in is used as it is, without the BeginPaint and EndPaint pair.
    if (wParam != 0) {
        PaintControl(*reinterpret_cast<Painter*>(wParam));
        return;
    }
    if (Painter* painter = BeginPaint(window)) {
        PaintControl(*painter);
    }
    EndPaint(window);
}

LRESULT CCustomControl::PaintOnlyWindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    CCustomControl* control = FromWindow(window);
    if (control != nullptr && message == WM_PAINT) {
        control->HandlePaint(wParam);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT CCustomControl::MouseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CCustomControl* control = FromWindow(window);
    if (control != nullptr) {
        const ClientPoint p = PointFromLParam(lParam);
        switch (message) {
            case WM_PAINT:
                control->HandlePaint(wParam);
                break;
            case WM_LBUTTONDOWN:
                control->OnLeftButtonDown(p.x, p.y);
                break;
            case WM_LBUTTONUP:
                control->OnLeftButtonUp(p.x, p.y);
                break;
            case WM_MOUSEMOVE:
                control->OnMouseMove(p.x, p.y, wParam);
                break;
            case WM_RBUTTONDOWN:
                control->OnRightButtonDown(p.x, p.y);
                break;
            case WM_RBUTTONUP:
                control->OnRightButtonUp(p.x, p.y);
                break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}
