// "Save to file" of the animation dialogs: the frames written as a video with a progress bar
// and Cancel, and a message when the video cannot be written.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "ui/resources/resource_ids.h"
#include "ui/winsys/dialog.h"
#include "video/save_to_avi.h"

// "Saving Video to File": SaveToAvi on a thread of its own while the dialog shows the frames
// written; Cancel stops it after the frame being encoded. Ends with IDOK when the video is
// written. The animation must not change while the dialog is open.
class VideoSaveDialog : public winsys::Dialog {
  public:
    static constexpr int kProgress = resources::kProgress;

    VideoSaveDialog(const CAnimObject& animation, std::string path, int fps);
    ~VideoSaveDialog() override;

    const SaveResult& result() const { return result_; }

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    void StopWriter();

    const CAnimObject& animation_;
    std::string path_;
    int fps_;
    SaveResult result_{SaveOutcome::kCancelled, {}};  // the writer's, once it has ended
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> writerEnded_{false};
    std::thread writer_;
};

// Writes every frame of animation to path at fps frames per second (the name's extension
// picks the container). Tells the person itself when the video cannot be written; a failed or
// cancelled save leaves no file behind and an existing one as it was. True when written.
bool SaveAnimationVideo(winsys::HWND owner, const CAnimObject& animation, const std::string& path,
                        int fps);
