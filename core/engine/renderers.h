// The one place renderers are made, of either kind.
#pragma once

#include <memory>

#include "core/engine/fractal_kind.h"
#include "core/engine/render_observer.h"

class CFractal;

// A renderer made from settings, reporting to observer. Throws std::bad_alloc when the
// picture cannot be had.
std::unique_ptr<CFractal> MakeRenderer(const RendererSettings& settings,
                                       std::shared_ptr<RenderObserver> observer);

// A renderer of kind at width x height (0 x 0: the 640 x 512 picture of a control) that reports
// to observer; with a source of the same kind it takes over the source's view, seed,
// colouring and palettes, without one the kind's defaults. Throws std::bad_alloc when the
// picture cannot be had.
std::unique_ptr<CFractal> MakeRenderer(FractalKind kind, int width, int height,
                                       std::shared_ptr<RenderObserver> observer,
                                       const CFractal* source = nullptr);

// The kind of picture renderer draws.
FractalKind KindOf(const CFractal& renderer);
