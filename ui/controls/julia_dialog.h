// "Julia set": the seed of a Julia set chosen on a picture of the Mandelbrot set or typed in,
// with a live preview at three qualities. OK switches the view to that Julia set. On a deep
// Mandelbrot view the boxes offer its centre with every digit, the seed of the Julia set that
// looks like the view there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/controls/control_fractal.h"
#include "ui/controls/control_julia.h"
#include "ui/controls/control_mand.h"
#include "ui/resources/resource_ids.h"
#include "ui/winsys/dialog.h"

class JuliaSetDialog : public winsys::Dialog {
  public:
    // smallPicture: the finished default Mandelbrot picture at the picker's size, or null.
    JuliaSetDialog(CControlFractal& view, const CFractal* smallPicture);
    ~JuliaSetDialog() override;

    static constexpr int kSeedX = resources::kPositionX;
    static constexpr int kSeedY = resources::kPositionY;
    static constexpr int kQuality = resources::kChoiceList;

    CControlMand* picker() const { return picker_.get(); }
    CControlJulia* preview() const { return preview_.get(); }
    // Completed preview renders since the dialog opened.
    int previewRenders = 0;

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    CControlFractal& view_;
    const CFractal* smallPicture_;
    // A seed past doubles offered in the boxes (the centre of a deep Mandelbrot view, or the
    // deep seed shown), taken while the boxes still hold its texts.
    std::optional<DeepSeed> offered_;
    std::string offeredX_, offeredY_;
    std::unique_ptr<CControlJulia> preview_;
    std::unique_ptr<CControlMand> picker_;
};
