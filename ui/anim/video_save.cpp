#include "ui/anim/video_save.h"

#include "core/anim/anim_object.h"
#include "core/anim/seed_path.h"
#include "core/messages/private_messages.h"
#include "core/params/scene_file.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/winsys/message_box.h"

using namespace winsys;

VideoSaveDialog::VideoSaveDialog(const CAnimObject& animation, std::string path, int fps)
    : Dialog(resources::kSaveVideoProgress),
      animation_(animation),
      path_(std::move(path)),
      fps_(fps) {}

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

namespace {

// The parameters of the animation: its first frame's scene with the animation's description,
// rate and path, for the video's tag.
std::string AnimationSceneText(const CAnimObject& animation, int fps) {
    if (animation.frames.empty()) {
        return {};
    }
    Scene scene = SceneOf(*animation.frames.front());
    SceneAnimation made{.description = animation.Describe(), .keys = {}, .seedPoints = {}};
    made.description.fps = {fps, 1};
    if (const auto* move = dynamic_cast<const CMoveAnimObject*>(&animation)) {
        for (int i = 0; i < move->stepCount && i < move->path->keyCount(); ++i) {
            made.keys.push_back(move->path->KeyAt(i));
        }
    } else if (const auto* julia = dynamic_cast<const CJuliaAnimObject*>(&animation)) {
        for (int k = 0; k < julia->seedPath->pointCount(); ++k) {
            const SeedPoint& p = *julia->seedPath->ControlPoint(k);
            made.seedPoints.emplace_back(p.x, p.y);
        }
    }
    scene.animation = std::move(made);
    return SceneText(scene);
}

}  // namespace

void VideoSaveDialog::OnInitDialog() {
    CenterOverParent(handle());
    SetProgressRange(kProgress, 0, static_cast<int>(animation_.frames.size()));
    SetProgressPos(kProgress, 0);
    // The frames are only read, and nothing changes them while this modal dialog is open.
    writer_ = std::thread([this, window = handle(), scene = AnimationSceneText(animation_, fps_)] {
        SaveResult result = SaveToAvi(
            animation_, path_, fps_,
            [&](int written, int) {
                // Sent, not posted: the writer waits for the window at every frame, so a Cancel
                // is seen by the next frame however quick the encoder is.
                SendMessage(window, WM_VIDEO_PROGRESS, static_cast<WPARAM>(written), 0);
                return !cancelled_.load();
            },
            scene);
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
