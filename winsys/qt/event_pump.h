// The message core on the Qt event loop: once installed, every batch of posted or sent
// messages is handled by the loop that runs, the main loop or any modal one.
#pragma once

namespace winsys {

// Makes this the user-interface thread; needs the QApplication. Repeated calls do nothing.
void InstallMessagePump();
// Runs the main loop until PostQuitMessage; returns its code.
int RunMessageLoop();
void PostQuitMessage(int code);

}  // namespace winsys
