// "Computing animation": computes every frame of an animation with a progress bar; ends with
// IDOK when the last frame is done and IDCANCEL when the person cancels (the animation is
// then incomplete, its frames partly rendered or black).
#pragma once

#include <cstdint>

#include "core/anim/anim_object.h"
#include "ui/resources/resource_ids.h"
#include "ui/winsys/dialog.h"

// Where the bar of 0 ... 200 stands after a progress step, given the steps counted before it.
// Every frame sends ten, so the bar nears 200 as the last frames end; the last completion
// sets it to 200.
constexpr int ComputingProgressPos(std::int64_t stepsBefore, int frameCount) {
    return frameCount > 0 ? static_cast<int>(stepsBefore * 20 / frameCount) : 0;
}

class ComputingDialog : public winsys::Dialog {
  public:
    static constexpr int kProgress = resources::kProgress;

    explicit ComputingDialog(CAnimObject& animation);

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    CAnimObject& animation_;
    std::int64_t steps_ = 0;
    // After a cancel the frames being stopped still report; none of that may count.
    bool cancelled_ = false;
};
