// The base of the program's picture controls: a child window of a named class tied to its
// object through the window property "ClassPointer", and a 24-bit bottom-up back buffer that
// renderers draw into directly. Painting is one blit of the buffer, then PaintOverlay.
#pragma once

#include <cstdint>

#include "core/common/pixel_buffer.h"
#include "ui/winsys/painter.h"
#include "ui/winsys/window_class.h"

class CCustomControl {
  public:
    explicit CCustomControl(winsys::HWND parentWindow) : parentWindow(parentWindow) {}
    CCustomControl(const CCustomControl&) = delete;
    CCustomControl& operator=(const CCustomControl&) = delete;
    // The window stays (it goes with its parent) but no longer finds this object.
    virtual ~CCustomControl();

    // Creates window and ties it to the object; concrete controls call CreateChild here.
    virtual void CreateControlWindow() = 0;
    // Marks drawn over the freshly blitted back buffer, in client coordinates.
    virtual void PaintOverlay(winsys::Painter&) {}

    void PaintControl(winsys::Painter& target);
    // Schedules a repaint of the whole control; Update paints at once.
    void Invalidate();
    void Update();

    // The object behind a control window, or null (during creation, or after the object went).
    static CCustomControl* FromWindow(winsys::HWND window, const char* property = "ClassPointer");

    const char* className = nullptr;
    winsys::HWND parentWindow = nullptr;
    winsys::HWND window = nullptr;
    PixelBuffer bitmap;  // the back buffer, empty until CreateBackBuffer
    int width = 0;
    int height = 0;
    int paints = 0;  // how often the window was painted

  protected:
    // Registers className with the procedure; repeated registrations keep the first.
    void RegisterControlClass(winsys::WindowProcedure procedure = PaintOnlyWindowProc);
    // Creates window of className at (x, y) in the parent, size including the frame, and sets
    // property on it to this object.
    void CreateChild(const char* title, std::uint32_t exStyle, int x, int y, int windowWidth,
                     int windowHeight, const char* property = "ClassPointer");
    // A new zeroed back buffer of width x height; returns its bits.
    std::uint8_t* CreateBackBuffer();
    // WM_PAINT: wParam, when not 0, is the Painter to paint into; otherwise BeginPaint's.
    void HandlePaint(winsys::WPARAM wParam);

    // Handles WM_PAINT and nothing else.
    static winsys::LRESULT PaintOnlyWindowProc(winsys::HWND window, winsys::UINT message,
                                               winsys::WPARAM wParam, winsys::LPARAM lParam);
    // Handles WM_PAINT and hands the mouse messages to the handlers below, with the pointer
    // in client pixels; keys are the message's MK_ flags.
    static winsys::LRESULT MouseWindowProc(winsys::HWND window, winsys::UINT message,
                                           winsys::WPARAM wParam, winsys::LPARAM lParam);
    virtual void OnLeftButtonDown(int /*x*/, int /*y*/) {}
    virtual void OnLeftButtonUp(int /*x*/, int /*y*/) {}
    virtual void OnMouseMove(int /*x*/, int /*y*/, winsys::WPARAM /*keys*/) {}
    virtual void OnRightButtonDown(int /*x*/, int /*y*/) {}
    virtual void OnRightButtonUp(int /*x*/, int /*y*/) {}

  private:
    const char* property_ = "ClassPointer";
};
