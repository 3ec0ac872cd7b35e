/*
 * Shows a small fractal picture in a child control, where a palette, smooth colouring and the
 * iteration limit can be tried out. The window's thread and the pool's workers share the renderer
 * and its pixel buffer, so a method that changes the renderer first ends the current run through
 * FinishRun. Recolouring and zooming in then render directly on the calling thread, while a new
 * iteration limit or a step back starts a worker run. Dragging with the left button selects the
 * rectangle to zoom into; the right button steps back.
 */
#include "color/palette_preview.h"

using namespace winsys;

// The order counts: the renderer must have its batch and its pixel buffer before SetPalette, which
// renders the first picture.
CControlPreview::CControlPreview(HWND parentWindow, const std::uint8_t* colors, int byteCount,
                                 double intervalSize, double increment, FractalKind kind,
                                 RenderThreadPool& pool)
    : CCustomControl(parentWindow), batch_(pool) {
    className = "ControlPreview";
    width = 320;
    height = 256;
    RegisterControlClass(WindowProc);
    CreateControlWindow();
    renderer = MakeRenderer(kind, width, height, parentWindow);
    renderer->batch = &batch_;
    pixels = CreateBackBuffer();
    renderer->pixels = pixels;
    SetPalette(colors, byteCount, intervalSize, increment);
}

CControlPreview::~CControlPreview() {
    // Workers may still be using the renderer and the pixels, so they must be idle before the
    // members are destroyed.
    FinishRun(true);
}

void CControlPreview::CreateControlWindow() {
    // Two pixels more each way make room for the one-pixel static edge on both sides.
    CreateChild("Preview control", WS_EX_STATICEDGE, 320, 25, width + 2, height + 2);
}

void CControlPreview::PaintOverlay(Painter& painter) {
    if (!selecting) {
        return;
    }
    painter.SelectionOutline(selectionStartX, selectionStartY, selectionEndX, selectionEndY,
                             {1, RGB(0, 0, 0)});
}

void CControlPreview::SetPalette(const std::uint8_t* colors, int byteCount, double intervalSize,
                                 double increment) {
    // The run must end before the colour table is replaced, and the table must be complete before
    // the palette is selected and the picture rendered.
    FinishRun(true);
    renderer->SetCustomPalette(colors, byteCount);
    renderer->customTable.increment = increment;
    renderer->customTable.intervalSize = intervalSize;
    renderer->SelectPalette(-1);
    renderer->Render(0, 1);
}

void CControlPreview::IncreaseIterations() {
    ChangeIterations(true);
}
void CControlPreview::DecreaseIterations() {
    ChangeIterations(false);
}

void CControlPreview::ChangeIterations(bool increase) {
    // The running picture has the old limit, so it is dropped, not finished.
    FinishRun(true);
    renderer->iterations = ScaledIterations(renderer->iterations, increase);
    StartWorkerRun();
    Invalidate();
}

void CControlPreview::SetSmoothColoring(bool on) {
    FinishRun(true);
    renderer->smoothColoring = on ? 1 : 0;
    renderer->Render(0, 1);
    Invalidate();
}

void CControlPreview::StartWorkerRun() {
    renderer->StartRender();
}

// With cancel the jobs still queued are dropped; without it they run to their end and the picture
// is complete. Both ways return only when the batch is idle.
void CControlPreview::FinishRun(bool cancel) {
    if (cancel) {
        batch_.CancelJobs();
    }
    // The workers send their notices to the dialog and wait for this thread meanwhile.
    batch_.WaitIdle();
}

LRESULT CControlPreview::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* preview = static_cast<CControlPreview*>(FromWindow(window));
    // Null while no control is tied to the window; such messages get only the default handling,
    // which handled ones receive as well.
    if (preview != nullptr) {
        const int x = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam)));
        const int y = static_cast<int>(HIWORD(static_cast<std::uintptr_t>(lParam)));
        switch (message) {
            case WM_PAINT:
                preview->HandlePaint(wParam);
                break;
            case WM_LBUTTONDOWN:
                preview->OnLeftButtonDown(x, y);
                break;
            case WM_MOUSEMOVE:
                preview->OnMouseMove(x, y);
                break;
            case WM_LBUTTONUP:
                preview->OnLeftButtonUp();
                break;
            case WM_RBUTTONDOWN:
                preview->OnRightButtonDown();
                break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void CControlPreview::OnLeftButtonDown(int x, int y) {
    // Keeps the pointer inside the control during the drag: WindowProc reads coordinates as
    // unsigned words, where -1 would arrive as 65535. OnLeftButtonUp releases it.
    ClipCursorToClient(window);
    selectionStartX = selectionEndX = x;
    selectionStartY = selectionEndY = y;
    selecting = true;
    Invalidate();
}

void CControlPreview::OnMouseMove(int x, int y) {
    if (!selecting) {
        return;
    }
    selectionEndX = x;
    selectionEndY = y;
    Invalidate();
    Update();
}

void CControlPreview::OnLeftButtonUp() {
    ReleaseCursorClip();
    selecting = false;
    // The picture goes into the view history: it must be complete.
    FinishRun(false);
    if (renderer->ZoomToRectangle(selectionStartX, selectionStartY, selectionEndX, selectionEndY)) {
        renderer->Render(0, 1);
    }
    Invalidate();
}

void CControlPreview::OnRightButtonDown() {
    // Either view that follows brings its own picture.
    FinishRun(true);
    if (renderer->StepBack()) {
        StartWorkerRun();
    }
    Invalidate();
}
