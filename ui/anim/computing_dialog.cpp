/*
 * Starts an animation's computation as the dialog opens and turns the notices that come back into
 * bar positions and an ending. The counters are reset before Compute, so that the first notice
 * finds them at zero. A cancel, by the person or for lack of memory, sets one flag that makes
 * later notices fall through.
 */
#include "ui/anim/computing_dialog.h"

#include <new>

#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/winsys/message_box.h"
#include "ui/winsys/window_notifier.h"

using namespace winsys;

ComputingDialog::ComputingDialog(CAnimObject& animation)
    : Dialog(resources::kComputingAnimation), animation_(animation) {}

void ComputingDialog::OnInitDialog() {
    CenterOverParent(handle());
    SetProgressRange(kProgress, 0, 200);
    SetProgressPos(kProgress, 0);
    steps_ = 0;
    cancelled_ = false;
    animation_.SetObserver(std::make_shared<WindowNotifier>(handle()));
    animation_.nextFrame = 0;
    try {
        animation_.Compute();
    } catch (const std::bad_alloc&) {
        // A deep frame's reference orbit, made as its frame is queued.
        cancelled_ = true;
        animation_.CancelCompute();
        MessageBox(handle(), "Not enough memory for the reference orbits of the frames",
                   "Quilvane error", MB_ICONERROR);
        EndDialog(IDCANCEL);
    }
}

void ComputingDialog::OnCommand(int id, unsigned) {
    if (id == IDCANCEL && !cancelled_) {
        cancelled_ = true;
        animation_.CancelCompute();
        EndDialog(IDCANCEL);
    }
}

LRESULT ComputingDialog::OnMessage(UINT message, WPARAM, LPARAM) {
    if (cancelled_) {
        return 0;
    }
    if (message == WM_PROGRESS_STEP) {
        // The count before this step is passed: with 4 frames, the step after 39 others gives 39 *
        // 20 / 4 = 195, and the last completion sets 200.
        SetProgressPos(kProgress, ComputingProgressPos(steps_, animation_.frameCount));
        ++steps_;
    } else if (message == WM_COMPUTE_DONE && animation_.CountFrameDone()) {
        SetProgressPos(kProgress, 200);
        EndDialog(IDOK);
    }
    return 0;
}
