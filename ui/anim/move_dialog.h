// "Move animation": a flight along the views of the zoom path, a typed number of frames
// between two recorded views.
#pragma once

#include "ui/anim/animation_dialog.h"
#include "ui/controls/control_fractal.h"

class MoveAnimationDialog : public AnimationDialog {
  public:
    static constexpr int kFramesBetweenSteps = resources::kFramesBetweenSteps;
    static constexpr int kNumberOfSteps = resources::kNumberOfSteps;
    // Off: the bounds' curve, as flights always went; a path past doubles goes at constant
    // speed either way.
    static constexpr int kConstantZoomSpeed = resources::kConstantZoomSpeed;

    // The frames are copies of the view's renderer at the time they are made; the steps are
    // the keys of the store's zoom path (none when nothing was recorded).
    MoveAnimationDialog(AnimationStore& store, AnimationChoice& choice, RenderThreadPool& pool,
                        const CControlFractal& view);

  protected:
    void FillFields() override;
    AnimationDescription Fields() const override;
    bool RefreshesOn(int id) const override;
    void Rebuild(CAnimObject& animation) override;
    void MakeAnimation() override;

  private:
    RenderThreadPool& pool_;
    const CControlFractal& view_;
};
