#include "ui/anim/video_save.h"

#include "core/anim/anim_object.h"
#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/winsys/message_box.h"

using namespace winsys;

VideoSaveDialog::VideoSaveDialog(const CAnimObject& animation, std::string path, int fps)
    : Dialog(117), animation_(animation), path_(std::move(path)), fps_(fps) {}

VideoSaveDialog::~VideoSaveDialog() {
    StopWriter();
}

void VideoSaveDialog::StopWriter() {
    if (writer_.joinable()) {  // the dialog ends some other way than by the writer's end
        cancelled_ = true;
        // The writer may be waiting for this thread to take its progress.
        WaitServingSends([this] { return writerEnded_.load(); });
        writer_.join();
    }
}

void VideoSaveDialog::OnInitDialog() {
    CenterOverParent(handle());
    SetProgressRange(kProgress, 0, static_cast<int>(animation_.frames.size()));
    SetProgressPos(kProgress, 0);
    // The frames are only read, and nothing changes them while this modal dialog is open.
    writer_ = std::thread([this, window = handle()] {
        SaveResult result = SaveToAvi(animation_, path_, fps_, [&](int written, int) {
            // Sent, not posted: the writer waits for the window at every frame, so a Cancel
            // is seen by the next frame however quick the encoder is.
            SendMessage(window, WM_VIDEO_PROGRESS, static_cast<WPARAM>(written), 0);
            return !cancelled_.load();
        });
        result_ = std::move(result);  // read only after the join
        writerEnded_ = true;
        PostMessage(window, WM_VIDEO_WRITTEN, 0, 0);
    });
}

void VideoSaveDialog::OnCommand(int id, unsigned) {
    if (id == IDCANCEL) {
        cancelled_ = true;  // the writer stops at its next frame and removes what it wrote
    }
}

LRESULT VideoSaveDialog::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_VIDEO_PROGRESS) {
        SetProgressPos(kProgress, static_cast<int>(wParam));
    } else if (message == WM_VIDEO_WRITTEN) {
        writer_.join();
        EndDialog(result_.outcome == SaveOutcome::kSaved ? IDOK : IDCANCEL);
    } else if (message == WM_NCDESTROY) {
        StopWriter();  // result_ is read once DoModal returns
    }
    return 0;
}

bool SaveAnimationVideo(HWND owner, const CAnimObject& animation, const std::string& path,
                        int fps) {
    VideoSaveDialog dialog(animation, path, fps);
    dialog.DoModal(owner);
    const SaveResult& result = dialog.result();
    if (result.outcome == SaveOutcome::kFailed || result.outcome == SaveOutcome::kBadFrameRate) {
        MessageBox(owner, result.status.message, "Quilvane error", MB_ICONERROR);
    }
    return result.outcome == SaveOutcome::kSaved;
}
