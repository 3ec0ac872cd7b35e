// Child windows of named classes, each class with its window procedure: the windows of the
// picture controls. A class window paints by WM_PAINT (BeginPaint hands out the painter of
// the client area), reports the mouse in client coordinates packed as x | y << 16, and has an
// optional frame outside the client area (WS_EX_CLIENTEDGE 2 pixels, WS_EX_STATICEDGE 1).
#pragma once

#include <cstdint>
#include <string>

#include "ui/winsys/painter.h"
#include "ui/winsys/window.h"

namespace winsys {

using WindowProcedure = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// False when the name is taken; the first registration stays in force.
bool RegisterWindowClass(const std::string& className, WindowProcedure procedure);

// A visible child of parent at (x, y) in its client coordinates, width x height including the
// frame. WM_NCCREATE and WM_CREATE reach the procedure before this returns. Null when the
// class or the parent is unknown.
HWND CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                    int x, int y, int width, int height, HWND parent);

// The default for every message a procedure does not handle.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Inside WM_PAINT: the painter of the client area (origin at its top-left corner, clipped to
// it). Outside a paint it schedules one and returns null.
Painter* BeginPaint(HWND window);
void EndPaint(HWND window);

// While confined, the pointer cannot leave the window's client area: positions reported to it
// are clamped into it. Without confinement a window sees nothing of the pointer outside its
// client area, not even a button release.
void ClipCursorToClient(HWND window);
void ReleaseCursorClip();

std::string GetClassName(HWND window);
std::string GetWindowText(HWND window);

}  // namespace winsys
