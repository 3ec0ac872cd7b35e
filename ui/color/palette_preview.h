// The preview of the palette editor: a 320 x 256 picture of its own renderer, of the main
// view's kind but at the kind's default view, drawn with the palette being edited. The left
// button drags a rectangle to zoom into, the right button steps back.
#pragma once

#include <cstdint>
#include <memory>

#include "core/engine/fractal.h"
#include "core/engine/render_pool.h"
#include "ui/controls/selection_control.h"

class CControlPreview : public CSelectionControl {
  public:
    // parentWindow (the dialog) also receives the renderer's notices; the renders that go on
    // while the dialog works run on pool. Computes the first picture before it returns.
    CControlPreview(winsys::HWND parentWindow, const std::uint8_t* colors, int byteCount,
                    double intervalSize, double increment, FractalKind kind,
                    RenderThreadPool& pool);
    // Stops a run of the workers first: it draws into this control's buffer.
    ~CControlPreview() override;

    void CreateControlWindow() override;

    // Installs the palette and computes the picture at once; the caller repaints.
    void SetPalette(const std::uint8_t* colors, int byteCount, double intervalSize,
                    double increment);
    // The iteration limit times or divided by 1.5, kept only above 1; the workers compute.
    void IncreaseIterations();
    void DecreaseIterations();
    int GetIterations() const { return renderer->iterations; }
    void SetSmoothColoring(bool on);

    // True while the workers compute a picture of the renderer.
    bool Computing() const { return !batch_.Idle(); }

    std::unique_ptr<CFractal> renderer;
    std::uint8_t* pixels = nullptr;

  private:
    void OnLeftButtonDown(int x, int y) override;
    void OnLeftButtonUp(int x, int y) override;
    void OnRightButtonDown(int x, int y) override;
    void ChangeIterations(bool increase);
    void StartWorkerRun();
    // The whole picture before it returns, computed by the workers while this thread waits:
    // Escape stops it, as it stops a computation of the view.
    void RenderNow();
    // Until a run of the workers is over; cancelled first when its picture is to be replaced
    // anyway, let finish when it goes into the view history.
    void FinishRun(bool cancel);

    // After the renderer: stopped and waited for before the renderer and the buffer go.
    RenderBatch batch_;
};
