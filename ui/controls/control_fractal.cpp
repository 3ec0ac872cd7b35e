/*
 * Turns mouse and key input into changes of the renderer's view and has the workers compute each
 * new picture. The input handlers test Computing() before they touch the view, because RenderAgain
 * and ChangeIterations only assert that no run is going on. ShowJulia and ShowMandelbrot take
 * another path: Replace swaps the renderer through Adopt and computes in the calling thread. The
 * back buffer outlives these swaps, so pixels stays the same while renderer changes.
 */
#include "ui/controls/control_fractal.h"

#include <cassert>
#include <cstring>

#include "core/anim/zoom_path.h"

using namespace winsys;

CControlFractal::CControlFractal(HWND parentWindow, HWND notifyWindow, StopWatch& stopWatch,
                                 RenderThreadPool& pool)
    : CSelectionControl(parentWindow),
      notifier_(std::make_shared<WindowNotifier>(notifyWindow)),
      stopWatch_(stopWatch),
      batch_(pool) {
    className = "ControlFractal";
    width = 640;
    height = 512;
    RegisterControlClass(MouseWindowProc);
    CreateControlWindow();
    renderer = MakeRenderer(fractalKind, 0, 0, notifier_);
    renderer->KeepIterationValues();  // palette, band and blur changes recolour
    renderer->batch = &batch_;
    pixels = CreateBackBuffer();
    renderer->AttachPixels(pixels);
}

CControlFractal::~CControlFractal() = default;

void CControlFractal::CreateControlWindow() {
    CreateChild("Fractal control", 0, 0, 0, width, height);
}

void CControlFractal::OnLeftButtonDown(int x, int y) {
    // A selection may begin during a run. If the run is over by the time the button is released,
    // the rectangle is zoomed into; otherwise it is dropped.
    BeginSelection(x, y);
    if (!Computing()) {
        Invalidate();
    }
}

void CControlFractal::OnLeftButtonUp(int, int) {
    // Cleared before the test below, so that a release during a run still ends the selection.
    selecting = false;
    if (Computing()) {
        return;
    }
    if (ZoomToSelection(*renderer)) {
        RenderAgain();
        if (Recording()) {
            zoomPath->AddKey(renderer->View());
        }
    } else {
        Invalidate();  // the refused rectangle must not stay drawn
    }
}

void CControlFractal::OnRightButtonDown(int, int) {
    if (Computing()) {
        return;
    }
    if (renderer->StepBack()) {
        RenderAgain();
    }
    if (Recording()) {
        // After a zoom from A to B, a full path gets A as a further key behind B; otherwise the
        // key of B is taken out again.
        if (zoomPath->recordFullPath) {
            zoomPath->AddKey(renderer->View());
        } else {
            zoomPath->RemoveLastKey();
        }
    }
    Invalidate();
}

bool CControlFractal::Recording() const {
    return zoomPath != nullptr && zoomPath->recording;
}

void CControlFractal::HandleKey(WPARAM key) {
    if (Computing()) {
        // A run that takes too long (a huge iteration count or exponent typed in) would
        // otherwise hold every command until it ends.
        if (key == VK_ESCAPE) {
            // Only a request: Computing() stays true, and keys stay without effect, until the
            // renderer is done. runStopped lets others tell this end from a completed picture.
            renderer->cancel = true;
            runStopped = true;
        }
        return;
    }
    switch (key) {
        case VK_BACK:
            renderer->ResetView();
            RenderAgain();
            Invalidate();
            break;
        case VK_ADD:
            IncreaseIterations();
            break;
        case VK_SUBTRACT:
            DecreaseIterations();
            break;
    }
}

void CControlFractal::IncreaseIterations() {
    ChangeIterations(true);
}
void CControlFractal::DecreaseIterations() {
    ChangeIterations(false);
}

void CControlFractal::ChangeIterations(bool increase) {
    assert(!Computing());  // the workers read the limit while they compute
    // Going through the whole view keeps the position and the seed; only the iteration limit
    // differs.
    FractalView v = renderer->View();
    v.iterations = ScaledIterations(v.iterations, increase);
    renderer->ApplyView(v);
    RenderAgain();
    Invalidate();
}

void CControlFractal::RenderAgain() {
    assert(!Computing());  // one run at a time on the view's picture
    stopWatch_.Start();
    ++runsStarted;
    // Reset before the start, so that a stop counts only for the run it interrupted. The call
    // returns while the workers still compute.
    runStopped = false;
    renderer->StartRender();
}

void CControlFractal::Replace(FractalKind kind, double seedX, double seedY) {
    RendererSettings settings = DefaultSettings(kind);
    settings.view.seedX = seedX;
    settings.view.seedY = seedY;
    Adopt(settings);
    stopWatch_.Start();
    ++runsStarted;
    runStopped = false;
    renderer->Render(0, 1);
    Invalidate();
}

// The order matters: the workers must have left the old renderer before it is destroyed, and
// destroying it before the new one is made avoids holding both at once. The iteration values, the
// buffer and the batch are set per renderer, so the constructor's setup is repeated here.
void CControlFractal::Adopt(const RendererSettings& settings) {
    batch_.WaitIdle();  // a worker may still be returning from the last part
    renderer.reset();   // with its history of views
    renderer = MakeRenderer(settings, notifier_);
    renderer->KeepIterationValues();
    renderer->DrawInto(pixels);
    renderer->batch = &batch_;
    fractalKind = settings.kind;
}

void CControlFractal::ShowJulia(double seedX, double seedY) {
    Replace(FractalKind::Julia, seedX, seedY);
}

void CControlFractal::ShowMandelbrot() {
    Replace(FractalKind::Mandelbrot, 0, 0);
}

void CControlFractal::ShowPicture(const CFractal& source) {
    // The byte count comes from source, not from this control, so a picture larger than the view
    // would run past the back buffer.
    std::memcpy(pixels, source.pixels, PixelBuffer::ByteCount(source.width, source.height));
}
