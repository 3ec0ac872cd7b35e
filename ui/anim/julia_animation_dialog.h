// "Julia animation": the Julia set of a seed travelling along a path drawn on the Mandelbrot
// set. The path editor, a small live preview and a slider that shows the seed of any frame
// before computing; partial steps, iterations, frames per second and the frame size set up the
// animation, which the shared workflow computes, plays and saves.
#pragma once

#include <memory>

#include "core/engine/render_pool.h"
#include "ui/anim/animation_dialog.h"
#include "ui/controls/control_julia.h"
#include "ui/controls/control_mand_nurbs.h"

class JuliaAnimationDialog : public AnimationDialog {
  public:
    static constexpr int kFrameSlider = resources::kFrameSlider;
    static constexpr int kPartialSteps = resources::kPartialSteps;
    static constexpr int kSeedReal = resources::kPositionX;
    static constexpr int kSeedImaginary = resources::kPositionY;
    static constexpr int kIterations = resources::kIterations;

    // background: the finished default Mandelbrot picture at the editor's size, or null. The
    // seed path is the store's, made at the first opening.
    JuliaAnimationDialog(AnimationStore& store, AnimationChoice& choice, RenderThreadPool& pool,
                         const CFractal* background);
    ~JuliaAnimationDialog() override;

    CControlMandNURBS* editor() const { return editor_.get(); }
    CControlJulia* preview() const { return preview_.get(); }

  protected:
    void OnInitDialog() override;
    void FillFields() override;
    AnimationDescription Fields() const override;
    bool RefreshesOn(int id) const override;
    bool UpdatesRateOn(int id) const override;
    void BeforeBuild() override;
    void Rebuild(CAnimObject& animation) override;
    void MakeAnimation() override;

    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    // The slider runs over the frames 0 ... count - 1 (none below 0, at most the largest int);
    // the editor follows a slider moved back.
    void SetSliderEnd(std::int64_t count);
    // "r" and "i": the seed of the editor's frame.
    void ShowSeed();
    void DeleteControls();

    RenderThreadPool& pool_;
    const CFractal* background_;
    std::unique_ptr<CControlJulia> preview_;
    std::unique_ptr<CControlMandNURBS> editor_;
};
