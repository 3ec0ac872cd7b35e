// The engine's notices as the window messages of the explorer: a renderer that reports to a
// WindowNotifier sends WM_PROGRESS_STEP to notifyWindow after each tenth of its columns and
// ends each Render call with WM_COMPUTE_DONE, posted by a Mandelbrot renderer and sent by a
// Julia one (wParam and lParam 0). A null notifyWindow receives nothing.
#pragma once

#include "core/engine/render_observer.h"
#include "core/messages/message_core.h"

class WindowNotifier final : public RenderObserver {
  public:
    explicit WindowNotifier(winsys::HWND notifyWindow = nullptr) : notifyWindow(notifyWindow) {}

    void ProgressStep(const CFractal& renderer) override;
    void PartEnded(const CFractal& renderer, bool cancelled) override;

    // Changed only while no renderer that reports here computes.
    winsys::HWND notifyWindow;
};
