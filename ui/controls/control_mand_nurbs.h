// The seed path editor of the Julia animation: the Mandelbrot set at its default view with the
// seed path drawn over it, its control points and the seed of the frame shown. The left button
// adds a point or drags one (the Julia preview follows), a right click on a point deletes it;
// WM_PATH_CHANGED tells the dialog the new frame count after every addition or removal.
#pragma once

#include <cstdint>
#include <memory>

#include "core/anim/seed_path.h"
#include "core/engine/fractal.h"
#include "core/engine/mandelbrot_plane.h"
#include "ui/winsys/custom_control.h"

class CControlMandNURBS : public CCustomControl {
  public:
    // julia: the preview's renderer, a Julia one, shown in previewWindow. seedPath: the path to
    // edit, its owner's (the animation store's), which outlives the control. background: a
    // finished picture of the same view and size, or null (the picture then stays black).
    CControlMandNURBS(winsys::HWND dialog, winsys::HWND previewWindow, CFractal* julia,
                      SeedPath& seedPath, const CFractal* background);
    ~CControlMandNURBS() override;

    void CreateControlWindow() override;
    // The curve, the control points and the seed of the current frame.
    void PaintOverlay(winsys::Painter& painter) override;

    // The path's frames between two points; nothing is redrawn.
    void SetFramesPerSegment(int frames);
    // Makes frame the current one: the seed, the preview rendered for it, both repainted.
    void ShowPathFrame(std::int64_t frame);
    std::int64_t FrameCount() const { return seedPath->FrameCount(); }
    // The curve point of the current frame, evaluated now.
    double CurrentSeedX() const { return seedPath->PointForFrame(frameIndex).x; }
    double CurrentSeedY() const { return seedPath->PointForFrame(frameIndex).y; }

    // Where a client pixel lies in the plane, each coordinate rounded to single precision.
    PlanePoint PlaneAt(int px, int py) const;
    MandelbrotPlane plane() const { return {width, height}; }

    std::unique_ptr<CFractal> background;
    CFractal* julia;
    winsys::HWND previewWindow;
    std::uint8_t* pixels = nullptr;
    SeedPath* seedPath;
    bool dragging = false;
    SeedPoint* draggedPoint = nullptr;
    SeedPoint* pendingDeletePoint = nullptr;
    double seedX = DefaultView(FractalKind::Julia).seedX;
    double seedY = DefaultView(FractalKind::Julia).seedY;
    std::int64_t frameIndex = 0;

  private:
    void OnLeftButtonDown(int x, int y) override;
    void OnLeftButtonUp(int x, int y) override;
    void OnMouseMove(int x, int y, winsys::WPARAM keys) override;
    void OnRightButtonDown(int x, int y) override;
    void OnRightButtonUp(int x, int y) override;

    void EndDrag();
    void RenderPreview();
    void Repaint();
    void PostPathChanged();
};
