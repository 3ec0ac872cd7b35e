// A Mandelbrot or Julia renderer of a deep view: its runs go through the pool as any renderer's
// (parts, chunks of columns, cancel, progress, blur, done), each column by the deep path. The
// double view it holds is the deep view rounded; the deep view is what it draws. A zoom into a
// rectangle or a step back moves the deep view's place in MPFR (CFractal::Place, kept in the
// history beside the doubles); a view placed by its doubles since (ApplyView, ResetView) has
// no place, and the caller makes the renderer the view needs.
#pragma once

#include <memory>
#include <new>

#include "core/deep/deep_view.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/render_observer.h"

class CFractal;
class DeepReference;

// What MakeDeepRenderer throws when the picture was had but its reference orbits (as long as
// the iteration limit) were not.
struct DeepReferenceShortage : std::bad_alloc {};

// A renderer of the settings' kind, size and colouring drawing view (which must pass
// DeepProblem, with the settings' iteration limit, exponent and seed). Throws std::bad_alloc
// when the picture cannot be had, DeepReferenceShortage when its reference orbits cannot. A
// reference, if given, is drawn from while it serves the view (DeepReference::Serves: a later
// limit, exponent or seed beyond it makes one of the renderer's own); std::invalid_argument
// when it does not serve the view at the start.
std::unique_ptr<CFractal> MakeDeepRenderer(
    const RendererSettings& settings, const DeepView& view,
    std::shared_ptr<RenderObserver> observer = nullptr,
    std::shared_ptr<const DeepReference> reference = nullptr);
