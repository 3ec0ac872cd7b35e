/*
 * Constructs Julia or Mandelbrot renderers behind a CFractal pointer, the settings overload going
 * through the other one without a source and then applying view and colouring to the result.
 */
#include "core/engine/renderers.h"

#include <cassert>

#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"

namespace {
template <typename Kind>
std::unique_ptr<CFractal> Make(int width, int height, std::shared_ptr<RenderObserver> observer,
                               const CFractal* source) {
    // The cast yields null both for no source and for one of the other kind; the assert tells the
    // two apart.
    const Kind* typed = dynamic_cast<const Kind*>(source);
    assert(source == nullptr || typed != nullptr);
    // Both must be zero to take the constructor without a size: 0 x 5 goes to the sized one.
    if (width == 0 && height == 0) {
        return std::make_unique<Kind>(std::move(observer), typed);
    }
    return std::make_unique<Kind>(width, height, std::move(observer), typed);
}
}  // namespace

std::unique_ptr<CFractal> MakeRenderer(FractalKind kind, int width, int height,
                                       std::shared_ptr<RenderObserver> observer,
                                       const CFractal* source) {
    if (kind == FractalKind::Julia) {
        return Make<CJulia>(width, height, std::move(observer), source);
    }
    return Make<CMandelbrot>(width, height, std::move(observer), source);
}

std::unique_ptr<CFractal> MakeRenderer(const RendererSettings& settings,
                                       std::shared_ptr<RenderObserver> observer) {
    std::unique_ptr<CFractal> made =
        MakeRenderer(settings.kind, settings.width, settings.height, std::move(observer));
    made->ApplyView(settings.view);
    made->ApplyColoring(settings.coloring);
    return made;
}

FractalKind KindOf(const CFractal& renderer) {
    return renderer.Kind();
}
