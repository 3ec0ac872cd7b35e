// Renders the picture that a command line asks for.
#pragma once

#include <functional>
#include <memory>

#include "cli/render_settings.h"
#include "engine/fractal.h"

namespace cli {

// The view the settings ask for: the fractal's default view, or one placed from the centre and
// the zoom (either may be left out), with the iteration limit, exponent and seed.
FractalView RequestedView(const RenderSettings& settings);

// A renderer of the settings' size, view, palette and colouring, not yet computed. Throws
// std::bad_alloc when its picture cannot be allocated.
std::unique_ptr<CFractal> MakeRendererFor(const RenderSettings& settings);

// Computes the picture on settings.threads workers; progress(percent) is called on the calling
// thread as columns are done. Throws std::bad_alloc when memory runs short and
// std::system_error when the workers cannot be started.
PixelBuffer RenderPicture(const RenderSettings& settings,
                          const std::function<void(int percent)>& progress = {});

}  // namespace cli
