#include "core/engine/fractal_kind.h"

#include <cassert>

#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"

namespace {
template <typename Kind>
std::unique_ptr<CFractal> Make(int width, int height, winsys::HWND notifyWindow,
                               const CFractal* source) {
    const Kind* typed = dynamic_cast<const Kind*>(source);
    assert(source == nullptr || typed != nullptr);
    if (width == 0 && height == 0) {
        return std::make_unique<Kind>(notifyWindow, typed);
    }
    return std::make_unique<Kind>(width, height, notifyWindow, typed);
}
}  // namespace

std::unique_ptr<CFractal> MakeRenderer(FractalKind kind, int width, int height,
                                       winsys::HWND notifyWindow, const CFractal* source) {
    if (kind == FractalKind::Julia) {
        return Make<CJulia>(width, height, notifyWindow, source);
    }
    return Make<CMandelbrot>(width, height, notifyWindow, source);
}

std::unique_ptr<CFractal> MakeRenderer(const RendererSettings& settings,
                                       winsys::HWND notifyWindow) {
    std::unique_ptr<CFractal> made =
        MakeRenderer(settings.kind, settings.width, settings.height, notifyWindow);
    made->ApplyView(settings.view);
    made->ApplyColoring(settings.coloring);
    return made;
}

std::vector<ColorTable> BuiltinTables(FractalKind kind) {
    return kind == FractalKind::Julia ? JuliaBuiltinTables() : MandelbrotBuiltinTables();
}

RendererSettings DefaultSettings(FractalKind kind, int width, int height) {
    RendererSettings s{kind, width, height, DefaultView(kind), {}};
    s.coloring.customTable = BuiltinTables(kind)[0];
    return s;
}

FractalKind KindOf(const CFractal& renderer) {
    return dynamic_cast<const CJulia*>(&renderer) != nullptr ? FractalKind::Julia
                                                             : FractalKind::Mandelbrot;
}
