/*
 * Keeps the table from window handles to live Window objects and carries out the handle-based
 * calls on the Qt widgets behind them. Attach enters a window in the message core and the table,
 * and Detach takes it out of both. The free functions look their handle up first, so one that has
 * left the table gets a null, empty or false answer, or no action. Destroy sends its message while
 * the handle still works, then detaches and leaves the widget's deletion to the event loop.
 */
#include "ui/winsys/window.h"

#include <algorithm>
#include <unordered_map>

namespace winsys {
namespace {

// User-interface thread only, like the widgets themselves.
std::unordered_map<HWND, Window*>& Windows() {
    static std::unordered_map<HWND, Window*> windows;
    return windows;
}

QWidget* WidgetOf(HWND window) {
    Window* w = FindWindow(window);
    return w != nullptr ? w->widget() : nullptr;
}

}  // namespace

Window::~Window() {
    Detach();
}

LRESULT Window::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

QRect Window::clientGeometry() const {
    QWidget* client = clientArea();
    if (widget_ == nullptr || client == nullptr) {
        return {};
    }
    return QRect(client->mapTo(widget_, QPoint(0, 0)), client->size());
}

void Window::Attach(QWidget* widget, HWND parent) {
    Detach();
    widget_ = widget;
    parent_ = parent;
    handle_ = RegisterWindow(this);
    Windows()[handle_] = this;
}

void Window::Detach() {
    if (handle_ == nullptr) {
        return;
    }
    HWND gone = handle_;
    // Cleared before the rest, so a second Detach, such as the destructor's after Destroy, returns
    // at once.
    handle_ = nullptr;
    Windows().erase(gone);
    UnregisterWindow(gone);
    properties_.clear();
}

void Window::Destroy() {
    SendMessage(handle_, WM_DESTROY, 0, 0);
    // Read after WM_DESTROY, whose handler may have deleted the widget; the QPointer then gives
    // null.
    QWidget* w = widget_;
    Detach();
    if (w != nullptr) {
        w->hide();
        // Deletion waits for the event loop, because this may run inside one of the widget's own
        // event handlers.
        w->deleteLater();
    }
}

Window* FindWindow(HWND window) {
    auto it = Windows().find(window);
    return it == Windows().end() ? nullptr : it->second;
}

Window* FindWindow(const QWidget* widget) {
    // A Window whose widget has been deleted also returns null from widget(), so a null argument
    // could match it.
    if (widget == nullptr) {
        return nullptr;
    }
    for (auto& [handle, window] : Windows()) {
        if (window->widget() == widget) {
            return window;
        }
    }
    return nullptr;
}

void InvalidateRect(HWND window) {
    if (QWidget* w = WidgetOf(window)) {
        w->update();
    }
}

void UpdateWindow(HWND window) {
    if (QWidget* w = WidgetOf(window)) {
        w->repaint();
    }
}

void ShowWindow(HWND window, bool show) {
    if (QWidget* w = WidgetOf(window)) {
        w->setVisible(show);
    }
}

void EnableWindow(HWND window, bool enable) {
    if (QWidget* w = WidgetOf(window)) {
        w->setEnabled(enable);
    }
}

bool IsWindowVisible(HWND window) {
    QWidget* w = WidgetOf(window);
    return w != nullptr && w->isVisible();
}

bool IsWindowEnabled(HWND window) {
    QWidget* w = WidgetOf(window);
    return w != nullptr && w->isEnabled();
}

void SetWindowPos(HWND window, int x, int y, int width, int height) {
    if (QWidget* w = WidgetOf(window)) {
        w->move(x, y);
        if (w->isWindow()) {
            // The size given is the frame's, as GetWindowRect reports it.
            QSize frame = w->frameGeometry().size() - w->size();
            // If 400 x 300 is asked and the frame adds 16 x 39, the widget gets 384 x 261; a size
            // smaller than the frame gives 0.
            w->setFixedSize(std::max(width - frame.width(), 0),
                            std::max(height - frame.height(), 0));
        } else {
            w->resize(width, height);
        }
    }
}

void MoveWindow(HWND window, int x, int y) {
    if (QWidget* w = WidgetOf(window)) {
        w->move(x, y);
    }
}

RECT GetWindowRect(HWND window) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) {
        return {};
    }
    QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    // QRect::right() is the last column inside, while the RECT ends one past it: left 10 and width
    // 100 give 110, not 109.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

RECT GetClientRect(HWND window) {
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return {};
    }
    QRect client = w->clientGeometry();
    return {0, 0, client.width(), client.height()};
}

HWND GetParent(HWND window) {
    Window* w = FindWindow(window);
    return w != nullptr ? w->parent() : nullptr;
}

void DestroyWindow(HWND window) {
    if (Window* w = FindWindow(window)) {
        w->Destroy();
    }
}

bool SetProp(HWND window, const char* name, void* value) {
    Window* w = FindWindow(window);
    if (w == nullptr || name == nullptr) {
        return false;
    }
    // The name is copied into the key, so equal texts at different addresses mean one property.
    // The pointer is stored as it is and not deleted when the window goes.
    w->properties_[name] = value;
    return true;
}

void* GetProp(HWND window, const char* name) {
    Window* w = FindWindow(window);
    if (w == nullptr || name == nullptr) {
        return nullptr;
    }
    auto it = w->properties_.find(name);
    return it == w->properties_.end() ? nullptr : it->second;
}

}  // namespace winsys
