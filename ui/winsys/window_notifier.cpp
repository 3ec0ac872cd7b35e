#include "ui/winsys/window_notifier.h"

#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"

void WindowNotifier::ProgressStep(const CFractal&) {
    if (notifyWindow != nullptr) {
        winsys::SendMessage(notifyWindow, winsys::WM_PROGRESS_STEP, 0, 0);
    }
}

void WindowNotifier::PartEnded(const CFractal& renderer, bool) {
    if (notifyWindow == nullptr) {
        return;
    }
    // A Julia part waits until its notice is handled; a Mandelbrot part goes on at once.
    if (KindOf(renderer) == FractalKind::Julia) {
        winsys::SendMessage(notifyWindow, winsys::WM_COMPUTE_DONE, 0, 0);
    } else {
        winsys::PostMessage(notifyWindow, winsys::WM_COMPUTE_DONE, 0, 0);
    }
}
