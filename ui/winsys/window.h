// Window handles for Qt widgets. Every window that receives messages (frame windows, dialogs,
// picture controls) is a Window: a widget registered in the message core under a handle, so
// PostMessage and SendMessage reach it from any thread. Destroying it completes pending sends
// with 0. The free functions act on any handle and do nothing for a gone one.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <unordered_map>

#include "ui/winsys/messages.h"

namespace winsys {

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class Window : public MessageTarget {
  public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle() const { return handle_; }
    QWidget* widget() const { return widget_; }
    // Children are placed in this widget; its top-left corner is the client origin.
    virtual QWidget* clientArea() const { return widget_; }
    // The client area in the widget's own coordinates.
    virtual QRect clientGeometry() const;
    // The parent of a child window, the owner of a dialog; null for the main window.
    HWND parent() const { return parent_; }

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) final;

  protected:
    Window() = default;
    virtual ~Window();

    // Gives the widget a handle; the Window must then outlive the widget or Detach first.
    void Attach(QWidget* widget, HWND parent);
    void Detach();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // What DestroyWindow does: by default WM_DESTROY, then the widget and the handle go.
    virtual void Destroy();

  private:
    friend bool SetProp(HWND, const char*, void*);
    friend void* GetProp(HWND, const char*);
    friend void DestroyWindow(HWND);

    HWND handle_ = nullptr;
    HWND parent_ = nullptr;
    QPointer<QWidget> widget_;
    std::unordered_map<std::string, void*> properties_;
};

// The live window behind a handle, or null.
Window* FindWindow(HWND window);
// The window whose widget this is, or null.
Window* FindWindow(const QWidget* widget);

// Schedules a repaint of the whole window (no erase); UpdateWindow paints at once if one is due.
void InvalidateRect(HWND window);
void UpdateWindow(HWND window);
void ShowWindow(HWND window, bool show);
void EnableWindow(HWND window, bool enable);
bool IsWindowVisible(HWND window);
bool IsWindowEnabled(HWND window);
// Position in the parent's client coordinates (screen for a top-level window).
void SetWindowPos(HWND window, int x, int y, int width, int height);
void MoveWindow(HWND window, int x, int y);
RECT GetWindowRect(HWND window);  // screen coordinates, frame included
RECT GetClientRect(HWND window);  // 0, 0, width, height
HWND GetParent(HWND window);
void DestroyWindow(HWND window);

// One pointer per window and name; a window keeps them until it goes.
bool SetProp(HWND window, const char* name, void* value);
void* GetProp(HWND window, const char* name);

}  // namespace winsys
