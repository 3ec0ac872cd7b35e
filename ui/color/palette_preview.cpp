/*
 * Draws a small picture with the palette being edited and lets the mouse zoom in it. Each change
 * first ends the run in progress through FinishRun, then alters the renderer and renders again
 * where needed. Palette, smoothing and zoom changes wait for the picture in RenderNow, while
 * iteration changes and steps back leave the workers computing and return.
 */
#include "ui/color/palette_preview.h"

#include "core/engine/renderers.h"
#include "ui/winsys/event_pump.h"
#include "ui/winsys/window_notifier.h"

using namespace winsys;

CControlPreview::CControlPreview(HWND parentWindow, const std::uint8_t* colors, int byteCount,
                                 double intervalSize, double increment, FractalKind kind,
                                 RenderThreadPool& pool)
    : CSelectionControl(parentWindow), batch_(pool) {
    className = "ControlPreview";
    width = 320;
    height = 256;
    RegisterControlClass(MouseWindowProc);
    CreateControlWindow();
    renderer = MakeRenderer(kind, width, height, std::make_shared<WindowNotifier>(parentWindow));
    renderer->KeepIterationValues();  // each edit of the palette recolours
    renderer->batch = &batch_;
    pixels = CreateBackBuffer();
    renderer->DrawInto(pixels);
    // Renders the first picture as well, so the batch and the buffer must be attached before it.
    SetPalette(colors, byteCount, intervalSize, increment);
}

CControlPreview::~CControlPreview() {
    FinishRun(true);
}

void CControlPreview::CreateControlWindow() {
    // The static edge takes one pixel on each side: a window of 322 x 258 leaves 320 x 256 for the
    // picture.
    CreateChild("Preview control", WS_EX_STATICEDGE, 320, 25, width + 2, height + 2);
}

void CControlPreview::SetPalette(const std::uint8_t* colors, int byteCount, double intervalSize,
                                 double increment) {
    FinishRun(true);
    // Starting from the current colouring keeps the smoothing chosen in SetSmoothColoring when
    // only the palette changes.
    Coloring coloring = renderer->CurrentColoring();
    coloring.customTable = MakeColorTable({colors, colors + byteCount}, intervalSize, increment);
    coloring.paletteIndex = -1;
    renderer->ApplyColoring(coloring);
    RenderNow();
}

void CControlPreview::IncreaseIterations() {
    ChangeIterations(true);
}
void CControlPreview::DecreaseIterations() {
    ChangeIterations(false);
}

void CControlPreview::ChangeIterations(bool increase) {
    FinishRun(true);
    FractalView v = renderer->View();
    v.iterations = ScaledIterations(v.iterations, increase);
    renderer->ApplyView(v);
    StartWorkerRun();
    Invalidate();
}

void CControlPreview::SetSmoothColoring(bool on) {
    FinishRun(true);
    Coloring coloring = renderer->CurrentColoring();
    coloring.smoothColoring = on ? 1 : 0;
    renderer->ApplyColoring(coloring);
    RenderNow();
    Invalidate();
}

void CControlPreview::StartWorkerRun() {
    renderer->StartRender();
}

void CControlPreview::RenderNow() {
    renderer->StartRender();
    // Escape cancels the jobs, so a return from here does not prove that the picture is complete.
    WaitWatchingEscape([this] { return batch_.Idle(); }, [this] { batch_.CancelJobs(); });
}

void CControlPreview::FinishRun(bool cancel) {
    if (cancel) {
        batch_.CancelJobs();
    }
    // The workers send their notices to the dialog and wait for this thread meanwhile.
    batch_.WaitIdle();
}

void CControlPreview::OnLeftButtonDown(int x, int y) {
    // Keeps the drag inside the picture; OnLeftButtonUp releases the cursor again.
    ClipCursorToClient(window);
    BeginSelection(x, y);
    Invalidate();
}

void CControlPreview::OnLeftButtonUp(int, int) {
    ReleaseCursorClip();
    selecting = false;
    // The picture goes into the view history: it must be complete.
    FinishRun(false);
    if (ZoomToSelection(*renderer)) {
        RenderNow();
    }
    // Needed without a zoom too: the repaint takes the dragged rectangle off.
    Invalidate();
}

void CControlPreview::OnRightButtonDown(int, int) {
    // Either view that follows brings its own picture.
    FinishRun(true);
    if (renderer->StepBack()) {
        StartWorkerRun();
    }
    Invalidate();
}
