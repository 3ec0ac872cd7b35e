// "Animation of exponent change": the main picture while its exponent goes step by step from
// an initial to a final value, over a typed number of frames.
#pragma once

#include "ui/anim/animation_dialog.h"
#include "ui/controls/control_fractal.h"

class ExponentAnimationDialog : public AnimationDialog {
  public:
    static constexpr int kFrames = resources::kFrameCount;
    static constexpr int kInitialExponent = resources::kInitialExponent;
    static constexpr int kFinalExponent = resources::kFinalExponent;

    // The frames are copies of the view's renderer at the time they are made.
    ExponentAnimationDialog(AnimationStore& store, AnimationChoice& choice, RenderThreadPool& pool,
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
