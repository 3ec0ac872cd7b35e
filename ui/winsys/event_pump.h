// The message core on the Qt event loop: once installed, every batch of posted or sent
// messages is handled by the loop that runs, the main loop or any modal one.
#pragma once

#include <functional>

namespace winsys {

// Makes this the user-interface thread; needs the QApplication. Repeated calls do nothing.
void InstallMessagePump();
// Runs the main loop until PostQuitMessage; returns its code.
int RunMessageLoop();
void PostQuitMessage(int code);

// Waits on the user-interface thread until done() holds, serving sent messages and keeping
// the windows painted; an Escape pressed meanwhile calls onEscape. Other input is dropped, as
// commands are while a computation runs, and posted messages wait until the wait is over, so
// nothing the wait's caller is in the middle of is entered again.
void WaitWatchingEscape(const std::function<bool()>& done, const std::function<void()>& onEscape);

}  // namespace winsys
