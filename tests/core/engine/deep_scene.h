// Test helper: a deep view of many bands (around c = i at zoom 1e20, 48 x 40, 3000 iterations)
// and the renderer settings that draw it.
#pragma once

#include "core/deep/deep_view.h"
#include "core/engine/fractal_kind.h"

struct DeepScene {
    DeepView view;
    RendererSettings settings;
};

inline DeepScene DeepSceneAtI(bool smooth) {
    DeepScene s;
    ReadDeepView("0", "1", "1e20", 40, s.view);
    s.view.iterations = 3000;
    s.settings = DefaultSettings(FractalKind::Mandelbrot, 48, 40);
    s.settings.view = PlacedView(s.view.centerX.ToDouble(), s.view.centerY.ToDouble(), 1e20,
                                 s.view.iterations, 2);
    s.settings.coloring.smoothColoring = smooth ? 1 : 0;
    return s;
}
