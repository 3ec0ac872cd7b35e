// "Render image": the resolution of a picture to save (a preset or a custom size) and the view
// to render, read from the view's renderer when it opens.
#pragma once

#include <functional>

#include "core/common/stop_watch.h"
#include "core/engine/render_pool.h"
#include "ui/dialogs/view_settings_dialog.h"
#include "ui/resources/resource_ids.h"
#include "ui/winsys/window_notifier.h"

class RenderImageDialog : public ViewSettingsDialog {
  public:
    RenderImageDialog(RenderSettings& settings, const CFractal& view);

    static constexpr int kResolution = resources::kChoiceList;
    static constexpr int kCustom = resources::kCustomResolution;
    static constexpr int kWidth = resources::kCustomWidth;
    static constexpr int kHeight = resources::kCustomHeight;
    static constexpr ViewBoxes kViewBoxes{resources::kPositionX, resources::kPositionY,
                                          resources::kZoom, resources::kIterations,
                                          resources::kRenderExponent};

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
};

// The picture size the settings ask for: a preset, or the custom size as read.
struct PictureSize {
    long long width, height;
};
PictureSize ChosenSize(const RenderSettings& settings);

// "Saving Image to File": the progress of the file renderer, which it starts on batch once it
// is open, pointing the renderer's notifier (its observer) at itself; ends with IDOK when the
// picture is complete, IDCANCEL when the person cancels. Each progress notice also goes to
// onProgress (the main window's status line shows it too).
class SaveProgressDialog : public winsys::Dialog {
  public:
    SaveProgressDialog(CFractal& renderer, WindowNotifier& notifier, RenderBatch& batch,
                       StopWatch& stopWatch, std::function<void()> onProgress = {});

    static constexpr int kProgress = resources::kProgress;

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    CFractal& renderer_;
    WindowNotifier& notifier_;
    RenderBatch& batch_;
    StopWatch& stopWatch_;
    std::function<void()> onProgress_;
    int notices_ = 0;
};
