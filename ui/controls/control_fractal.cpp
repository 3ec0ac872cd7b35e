/*
 * Turns mouse and keys into changes of the renderer's view and has the workers draw the result
 * through RenderAgain. Before such a run FitPath checks whether doubles still separate the pixels
 * and, if the answer has changed, swaps the renderer for one of the other path, with the same
 * buffer and history. Replace starts afresh with another fractal and computes it in the calling
 * thread. While a run is going on, zooms, steps back and keys are ignored, except Escape.
 */
#include "ui/controls/control_fractal.h"

#include <cassert>
#include <cstring>

#include "core/anim/zoom_path.h"
#include "core/deep/deep_place.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/renderers.h"
#include "ui/winsys/message_box.h"

using namespace winsys;

CControlFractal::CControlFractal(HWND parentWindow, HWND notifyWindow, StopWatch& stopWatch,
                                 RenderThreadPool& pool)
    : CSelectionControl(parentWindow),
      notifyWindow_(notifyWindow),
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
    BeginSelection(x, y);
    // A drag may begin during a run; whether it zooms is decided when the button goes up.
    if (!Computing()) {
        Invalidate();
    }
}

void CControlFractal::OnLeftButtonUp(int, int) {
    selecting = false;
    if (Computing()) {
        return;
    }
    const std::optional<ZoomRectangle> rectangle =
        ZoomRectangleOf(selectionStartX, selectionStartY, selectionEndX, selectionEndY);
    // The order counts: ZoomRefused tries the zoom on copies and may turn it down with a message,
    // and only ZoomToSelection changes the view.
    if (rectangle && !ZoomRefused(*rectangle) && ZoomToSelection(*renderer)) {
        RenderAgain();
        if (Recording()) {
            zoomPath->AddKey(Key());
        }
    } else {
        Invalidate();  // the refused rectangle must not stay drawn
    }
}

void CControlFractal::OnRightButtonDown(int, int) {
    if (Computing()) {
        return;
    }
    // True calls for a new computation; on false the picture already on the surface is the right
    // one, and only the renderer's path may have to change.
    if (renderer->StepBack()) {
        RenderAgain();
    } else {
        FitPath();  // the picture kept, on the path of its view
    }
    if (Recording()) {
        // With keys A and B recorded, stepping back to A gives A, B, A on the full path and just A
        // otherwise.
        if (zoomPath->recordFullPath) {
            zoomPath->AddKey(Key());
        } else {
            zoomPath->RemoveLastKey();
        }
    }
    Invalidate();
}

PathKey CControlFractal::Key() const {
    PathKey key(renderer->View());
    key.deep = renderer->Place();
    return key;
}

bool CControlFractal::Recording() const {
    return zoomPath != nullptr && zoomPath->recording;
}

void CControlFractal::HandleKey(WPARAM key) {
    if (Computing()) {
        // A run that takes too long (a huge iteration count or exponent typed in) would
        // otherwise hold every command until it ends.
        if (key == VK_ESCAPE) {
            renderer->cancel = true;
            // Stays set until RenderAgain or Replace starts the next run.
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
    FractalView v = renderer->View();
    v.iterations = ScaledIterations(v.iterations, increase);
    renderer->ApplyView(v);
    if (const std::string problem = RenderAgain(); !problem.empty()) {
        MessageBox(
            notifyWindow_,
            "The limit stays at " + std::to_string(renderer->iterations) + ": " + problem + ".",
            "Iterations", MB_ICONEXCLAMATION);
    }
    Invalidate();
}

std::string CControlFractal::RenderAgain() {
    assert(!Computing());  // one run at a time on the view's picture
    // Comes before StartRender because it may put another renderer in place. A problem does not
    // stop the run: the present renderer then computes the view.
    std::string problem = FitPath();
    stopWatch_.Start();
    ++runsStarted;
    runStopped = false;
    renderer->StartRender();
    return problem;
}

bool CControlFractal::ZoomRefused(const ZoomRectangle& rectangle) const {
    const FractalView view = renderer->View();
    DeepPlace zoomed;
    // A renderer with a place is zoomed in that place's own digits. Without one the doubles are
    // zoomed, and the test goes on only if the result needs the deep path.
    if (std::optional<DeepPlace> place = renderer->Place()) {
        zoomed = ZoomedPlace(*place, rectangle, width, height);
    } else {
        const FractalView doubles = ZoomedView(view, rectangle, width, height);
        if (!ViewNeedsDeepPath(doubles, fractalKind, width, height)) {
            return false;
        }
        zoomed = PlaceOfView(doubles, 64);
    }
    const std::string problem = DeepProblem(DeepViewAt(zoomed, fractalKind, view, height));
    if (problem.empty()) {
        return false;
    }
    MessageBox(notifyWindow_, "This view lies too deep for doubles, and " + problem + ".", "Zoom",
               MB_ICONEXCLAMATION);
    return true;
}

// Builds the successor completely in next before it touches renderer, so each return with a
// problem leaves the present renderer in place.
std::string CControlFractal::FitPath(const std::optional<DeepPlace>& wanted) {
    const std::optional<DeepPlace> place = wanted ? wanted : renderer->Place();
    const FractalView view = renderer->View();
    const bool deep = place ? PlaceNeedsDeepPath(*place, fractalKind, view, width, height)
                            : ViewNeedsDeepPath(view, fractalKind, width, height);
    // A longer orbit is made here too, so that a limit past the memory is told, not thrown in
    // a worker.
    const bool longer = renderer->DrawsDeep() && deep && view.iterations > deepLimit_;
    // Nothing to build if the path is right already; a wanted place that needs the deep path still
    // gets a new renderer. With deepLimit_ at 1000, a limit of 1500 needs a longer orbit, while
    // 800 keeps the renderer and its orbit.
    if (!longer && deep == renderer->DrawsDeep() && (!deep || (place && !wanted))) {
        return {};
    }
    RendererSettings settings = renderer->Settings();
    std::unique_ptr<CFractal> next;
    try {
        if (deep) {
            const DeepPlace at =
                place ? *place : PlaceOfView(view, DeepPrecision(MpReal(64, view.zoom), height));
            DeepView deepView = DeepViewAt(at, fractalKind, view, height);
            if (const std::optional<DeepSeed> seed = DeepSeedNow()) {
                SetDeepSeed(deepView, *seed);
            }
            if (std::string problem = DeepProblem(deepView); !problem.empty()) {
                return problem;
            }
            next = MakeDeepRenderer(settings, deepView, notifier_);
        } else {
            next = MakeRenderer(settings, notifier_);
        }
        next->KeepIterationValues();
    } catch (const std::bad_alloc&) {
        // The raised limit is already in the renderer's view. If a deep renderer was to get a
        // longer orbit, the limit returns to what its present orbit covers, such as 1500 back to
        // 1000.
        if (longer) {
            FractalView kept = view;
            kept.iterations = deepLimit_;
            renderer->ApplyView(kept);
        }
        return "the reference orbit of " + std::to_string(view.iterations) +
               " iterations does not fit in the memory";
    }
    // A renderer of doubles has no reference orbit, hence 0.
    deepLimit_ = deep ? view.iterations : 0;
    batch_.WaitIdle();  // a worker may still be returning from the last part
    // Computing() reads this flag, so commands stay open after a swap that starts no run, as when
    // a step back keeps its picture.
    next->done = true;  // with the picture it takes over
    // Must precede the assignment to renderer below, which destroys the old one.
    next->history = std::move(renderer->history);
    next->DrawInto(pixels);
    next->batch = &batch_;
    renderer = std::move(next);
    return {};
}

void CControlFractal::Replace(FractalKind kind, double seedX, double seedY) {
    RendererSettings settings = DefaultSettings(kind);
    settings.view.seedX = seedX;
    settings.view.seedY = seedY;
    Adopt(settings);
    stopWatch_.Start();
    ++runsStarted;
    runStopped = false;
    // Computed here and not by the workers, so the picture is there before the repaint is
    // requested.
    renderer->Render(0, 1);
    Invalidate();
}

void CControlFractal::Adopt(const RendererSettings& settings) {
    batch_.WaitIdle();  // a worker may still be returning from the last part
    renderer.reset();   // with its history of views
    renderer = MakeRenderer(settings, notifier_);
    renderer->KeepIterationValues();
    renderer->DrawInto(pixels);
    // The batch belongs to the control, so each new renderer has to be tied to it again.
    renderer->batch = &batch_;
    fractalKind = settings.kind;
}

void CControlFractal::ShowJulia(double seedX, double seedY, std::optional<DeepSeed> deep) {
    // A call without deep digits also drops those kept for an earlier Julia set.
    deepSeed_ = std::move(deep);
    Replace(FractalKind::Julia, seedX, seedY);
}

void CControlFractal::ShowMandelbrot() {
    deepSeed_.reset();
    Replace(FractalKind::Mandelbrot, 0, 0);
}

std::optional<DeepSeed> CControlFractal::DeepSeedNow() const {
    const FractalView view = renderer->View();
    // The kept digits count only while they round to the seed in the view. For a view seed of
    // 0.25, a kept 0.25 + 1e-30 rounds to it and is returned, but a kept 0.3 left from another set
    // is passed over.
    if (fractalKind != FractalKind::Julia || !deepSeed_ || deepSeed_->x.ToDouble() != view.seedX ||
        deepSeed_->y.ToDouble() != view.seedY) {
        return std::nullopt;
    }
    return deepSeed_;
}

void CControlFractal::ShowPicture(const CFractal& source) {
    // The length comes from the source, so its size has to be the view's. Only the pixels change:
    // the renderer and its history stay, and the repaint is left to the caller.
    std::memcpy(pixels, source.pixels, PixelBuffer::ByteCount(source.width, source.height));
}
