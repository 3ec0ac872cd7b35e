/*
 * Edits a seed path in place with the mouse and draws it over a still Mandelbrot picture, which is
 * copied in and not rendered here. Button presses and moves are turned into plane points, and the
 * path is asked for a control point near them. The pointers to the dragged point and to the one
 * marked for deletion lead into the path, so a drag must end before its point is removed.
 * frameIndex selects the frame whose seed RenderPreview takes from the path.
 */
#include "ui/controls/control_mand_nurbs.h"

#include <cstring>
#include <utility>

#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "ui/winsys/window_class.h"

using namespace winsys;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A paint draws the curve through at most this many frames of a segment: a path of millions of
// partial steps would otherwise take minutes per paint for the same line on 640 pixels.
constexpr std::int64_t kMaxVerticesPerSegment = 512;

// A line one pixel long, because one of no length draws nothing; the width of the selected pen
// makes the size of the dot.
void Dot(Painter& painter, int x, int y) {
    painter.MoveTo(x, y);
    painter.LineTo(x + 1, y);
}

}  // namespace

CControlMandNURBS::CControlMandNURBS(HWND dialog, HWND previewWindow_, CFractal* julia_,
                                     SeedPath& seedPath_, const CFractal* backgroundPicture)
    : CCustomControl(dialog), julia(julia_), previewWindow(previewWindow_), seedPath(&seedPath_) {
    className = "ControlMandNURBS";
    width = 640;
    height = 512;
    RegisterControlClass(MouseWindowProc);
    CreateControlWindow();
    RendererSettings settings = DefaultSettings(FractalKind::Mandelbrot, width, height);
    settings.view.iterations = 128;
    background = MakeRenderer(settings, nullptr);
    pixels = CreateBackBuffer();
    background->DrawInto(pixels);
    if (backgroundPicture != nullptr && backgroundPicture->width == width &&
        backgroundPicture->height == height) {
        std::memcpy(pixels, backgroundPicture->pixels, PixelBuffer::ByteCount(width, height));
    }
}

CControlMandNURBS::~CControlMandNURBS() = default;

void CControlMandNURBS::CreateControlWindow() {
    CreateChild("control MandNURBS", WS_EX_CLIENTEDGE, 5, 5, width + 4, height + 4);
}

PlanePoint CControlMandNURBS::PlaneAt(int px, int py) const {
    return {static_cast<float>(plane().X(px)), static_cast<float>(plane().Y(py))};
}

void CControlMandNURBS::SetFramesPerSegment(int frames) {
    seedPath->framesPerSegment = frames;
}

void CControlMandNURBS::ShowPathFrame(std::int64_t frame) {
    frameIndex = frame;
    RenderPreview();
    // Invalidating alone would leave the paint until the message queue is empty; UpdateWindow
    // paints at once, so each frame of a fast sequence gets shown.
    InvalidateRect(previewWindow);
    UpdateWindow(previewWindow);
    Repaint();
}

void CControlMandNURBS::RenderPreview() {
    // Evaluates the path anew, so a control point moved since the last call takes effect; the seed
    // is kept for the green dot of PaintOverlay.
    const PlanePoint seed = seedPath->PointForFrame(frameIndex);
    seedX = seed.x;
    seedY = seed.y;
    julia->SetSeed(seedX, seedY);
    julia->Render(0, 1);
}

void CControlMandNURBS::Repaint() {
    Invalidate();
    Update();
}

void CControlMandNURBS::PostPathChanged() {
    PostMessage(parentWindow, WM_PATH_CHANGED, static_cast<WPARAM>(FrameCount()), 0);
}

// Clears the flag and the pointer together, since OnMouseMove writes through draggedPoint whenever
// dragging is set. With no drag on, it changes nothing.
void CControlMandNURBS::EndDrag() {
    dragging = false;
    if (draggedPoint != nullptr) {
        draggedPoint->selected = false;
    }
    draggedPoint = nullptr;
}

void CControlMandNURBS::OnLeftButtonDown(int x, int y) {
    // A release outside the control goes unseen; a new press starts a new gesture.
    EndDrag();
    const PlanePoint at = PlaneAt(x, y);
    if (SeedPoint* hit = seedPath->FindNear(at.x, at.y)) {
        draggedPoint = hit;
        hit->selected = true;
        dragging = true;
        Repaint();
        return;
    }
    seedPath->Append(at.x, at.y);
    PostPathChanged();
    InvalidateRect(previewWindow);
    UpdateWindow(previewWindow);
    Repaint();
}

void CControlMandNURBS::OnMouseMove(int x, int y, WPARAM) {
    const PlanePoint at = PlaneAt(x, y);
    if (dragging) {
        draggedPoint->x = at.x;
        draggedPoint->y = at.y;
        RenderPreview();
        InvalidateRect(previewWindow);
        UpdateWindow(previewWindow);
        Repaint();
        return;
    }
    // The old mark goes before the new one is set. The result matters when the pointer has just
    // left a point: nothing is hit, yet the mark must vanish from the screen.
    const bool cleared = seedPath->ClearHovered();
    SeedPoint* hit = seedPath->FindNear(at.x, at.y);
    if (hit != nullptr) {
        hit->hovered = true;
    }
    if (hit != nullptr || cleared) {
        Repaint();
    }
}

void CControlMandNURBS::OnLeftButtonUp(int, int) {
    EndDrag();
}

void CControlMandNURBS::OnRightButtonDown(int x, int y) {
    const PlanePoint at = PlaneAt(x, y);
    if (SeedPoint* hit = seedPath->FindNear(at.x, at.y)) {
        pendingDeletePoint = hit;
    }
}

void CControlMandNURBS::OnRightButtonUp(int x, int y) {
    const PlanePoint at = PlaneAt(x, y);
    SeedPoint* hit = seedPath->FindNear(at.x, at.y);
    // Press and release must find the same point; letting go elsewhere cancels the deletion.
    if (hit != nullptr && hit == pendingDeletePoint) {
        // The left button may still hold this point: the drag ends with it, or its next move
        // would write to a freed point.
        if (hit == draggedPoint) {
            EndDrag();
        }
        seedPath->Remove(hit);
        Repaint();
        // After Remove, so the count posted is that of the shortened path.
        PostPathChanged();
    }
    pendingDeletePoint = nullptr;
}

void CControlMandNURBS::PaintOverlay(Painter& painter) {
    const MandelbrotPlane p = plane();
    auto pixelOf = [&](PlanePoint q) { return std::pair{p.PixelX(q.x), p.PixelY(q.y)}; };
    const Pen previous = painter.SelectPen({3, kRed});
    const auto [startX, startY] = pixelOf(seedPath->PointForFrame(0));
    painter.MoveTo(startX, startY);
    const std::int64_t frames = FrameCount();
    // Frames per step, rounded up to keep within the limit: 2000 frames a segment give (2000 +
    // 511) / 512 = 4, so 500 vertices; up to 512, every frame is drawn.
    const std::int64_t stride =
        seedPath->framesPerSegment > kMaxVerticesPerSegment
            ? (seedPath->framesPerSegment + kMaxVerticesPerSegment - 1) / kMaxVerticesPerSegment
            : 1;
    for (std::int64_t f = 0; f < frames; f += stride) {
        const auto [x, y] = pixelOf(seedPath->PointForFrame(f));
        painter.LineTo(x, y);
    }

    painter.SelectPen({5, kRed});
    for (int k = 0; k < seedPath->pointCount(); ++k) {
        const SeedPoint& q = *seedPath->ControlPoint(k);
        if (q.hovered || q.selected) {
            Dot(painter, p.PixelX(q.x), p.PixelY(q.y));
        }
    }
    // The other points as a red ring around a yellow centre.
    for (const Pen pen : {Pen{7, kRed}, Pen{3, kYellow}}) {
        // The pens form the outer loop: every red dot is down before the first yellow one, so a
        // neighbour's ring can't cover a centre.
        painter.SelectPen(pen);
        for (int k = 0; k < seedPath->pointCount(); ++k) {
            const SeedPoint& q = *seedPath->ControlPoint(k);
            if (!q.hovered && !q.selected) {
                Dot(painter, p.PixelX(q.x), p.PixelY(q.y));
            }
        }
    }

    // Last, so that no control point hides the current seed.
    painter.SelectPen({5, kGreen});
    Dot(painter, p.PixelX(seedX), p.PixelY(seedY));
    painter.SelectPen(previous);
}
