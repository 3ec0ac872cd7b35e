// The view and size settings that the "Render image" and "Fractal settings" dialogs hand to
// the main window; one set for the program, kept from one opening to the next.
#pragma once

#include <optional>

#include "core/engine/fractal_view.h"
#include "core/numbers/place.h"

struct RenderSettings {
    int resolutionIndex = 1;  // 0: 800 x 600, 1: 1024 x 768, 2: 1280 x 1024
    bool customResolution = false;
    long long customWidth = 0;  // as read, before any check
    long long customHeight = 0;
    // Placed from the centre, zoom, iterations and exponent typed in; the seed is the Julia
    // settings dialog's, or the view's for a picture to render.
    FractalView view;
    // The place typed when it lies past doubles (the view then holds it rounded); else none.
    std::optional<DeepPlace> place;
    // A Julia seed with more digits than its doubles, shown and kept while its boxes stay as
    // shown; else none.
    std::optional<DeepSeed> seed;
};
