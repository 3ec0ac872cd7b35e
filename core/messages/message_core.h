// Window handles and numbered messages between threads, with no window system behind them.
// Posted messages are queued for the user-interface thread and handled in posting order after
// the message being handled; sent messages from other threads block their sender until the
// user-interface thread has handled them. A null or gone handle delivers nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace winsys {

struct WindowHandle_;
using HWND = WindowHandle_*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Anything that receives messages: a window of the layer, a test's stand-in.
class MessageTarget {
  public:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  protected:
    ~MessageTarget() = default;
};

// Makes the calling thread the user-interface thread. The first RegisterWindow does this too.
void SetUiThread();
bool OnUiThread();

// Handles are never reused, so a stale handle stays dead.
HWND RegisterWindow(MessageTarget* target);
// Drops queued posts to the window and completes pending sends to it with 0.
void UnregisterWindow(HWND window);
bool IsWindow(HWND window);

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Handles every queued message (sent ones first), including those queued meanwhile.
// User-interface thread only. Returns whether anything was handled.
bool PumpMessages();

// Serves sent messages (not posted ones) until done() holds. User-interface thread only; for
// waiting on a worker that may be blocked sending to this thread.
void WaitServingSends(const std::function<bool()>& done);

// Called from any thread when the queue goes from empty to non-empty, so an event loop can
// schedule a PumpMessages. At most one call until the next pump starts.
void SetWakeHook(std::function<void()> hook);

}  // namespace winsys
