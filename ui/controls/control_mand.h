// The seed picker: the Mandelbrot set at its default view with a red cross-hair on the seed.
// A click or a drag with the left button picks the point under the pointer, renders the Julia
// preview for it and posts WM_SEED_PICKED to the dialog.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "core/engine/fractal.h"
#include "core/engine/mandelbrot_plane.h"
#include "core/engine/render_pool.h"
#include "ui/winsys/custom_control.h"

class CControlMand : public CCustomControl {
  public:
    // background: a finished picture of the same view and size shown until the control's own
    // render (on the workers of pool) is complete; may be null.
    // julia: the preview's renderer, a Julia one.
    CControlMand(winsys::HWND dialog, winsys::HWND previewWindow, CFractal* julia,
                 const CFractal* background, RenderThreadPool& pool);
    ~CControlMand() override;

    void CreateControlWindow() override;
    void PaintOverlay(winsys::Painter& painter) override;

    // Moves the cross-hair to the seed and renders the preview; no notification.
    void SetSeed(double x, double y);
    void PickAt(int px, int py);

    struct Seed {
        double x, y;
    };
    // The seed of the oldest pick whose WM_SEED_PICKED has not been handled: the message's
    // numbers are the seed times 100000, truncated, the seed itself waits here. None when every
    // pick has been taken.
    std::optional<Seed> TakePickedSeed();

    MandelbrotPlane plane() const { return {width, height}; }

    std::unique_ptr<CFractal> background;
    CFractal* julia;
    int markerX = 0, markerY = 0;
    double seedX = DefaultView(FractalKind::Julia).seedX;
    double seedY = DefaultView(FractalKind::Julia).seedY;
    std::uint8_t* pixels = nullptr;

  private:
    void OnLeftButtonDown(int x, int y) override;
    void OnMouseMove(int x, int y, winsys::WPARAM keys) override;
    void RenderPreview();
    std::deque<Seed> picked_;
    winsys::HWND previewWindow_;
    // After the background renderer: its destruction stops the render, which writes into the
    // back buffer, and waits for it.
    RenderBatch batch_;
};
