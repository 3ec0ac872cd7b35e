// Renders the picture that a command line asks for.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>

#include "cli/render_settings.h"
#include "core/deep/deep_view.h"
#include "core/engine/fractal.h"
#include "core/params/scene.h"

class DeepReference;

namespace cli {

// A renderer of the settings' size, view, palette and colouring, not yet computed, keeping its
// pixels' iteration values when asked (for --values). A deep view draws from reference when
// one is given (DeepReferenceFor the same settings), else from orbits of its own. Throws
// std::bad_alloc when its picture cannot be allocated, DeepReferenceShortage (deep_renderer.h)
// when a deep view's reference orbits cannot.
std::unique_ptr<CFractal> MakeRendererFor(const RenderSettings& settings, bool keepValues = false,
                                          std::shared_ptr<const DeepReference> reference = nullptr);

// The reference orbits of the deep view of the settings (RequestedDeepView), made once for the
// renderers that share them. Throws DeepReferenceShortage when they do not fit in memory.
std::shared_ptr<const DeepReference> DeepReferenceFor(const RenderSettings& settings);
// What the user is told of a DeepReferenceShortage of the settings' view.
std::string DeepReferenceShortageText(const RenderSettings& settings);

// The scene of the settings' picture, for a parameter file or a PNG: a deep view with the
// decimals of its centre, zoom and seed as given.
Scene SceneOfSettings(const RenderSettings& settings);

// Computes the renderer's picture on threads workers (0: every processor); progress(percent)
// is called on a worker as columns are done, by one worker at a time. Throws
// std::system_error when not one worker can be started.
void RenderPicture(CFractal& renderer, unsigned threads,
                   const std::function<void(int percent)>& progress = {});

}  // namespace cli
