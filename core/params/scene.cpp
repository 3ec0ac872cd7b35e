/*
 * Takes a scene from a renderer and sets a renderer up from one. Both directions treat the custom
 * palette alike: it travels only when the picture is coloured with it, marked by a palette index
 * of -1.
 */
#include "core/params/scene.h"

#include "core/deep/deep_place.h"
#include "core/engine/fractal.h"

RendererSettings Scene::StartingPicture(FractalKind kind) {
    RendererSettings picture = DefaultSettings(kind, 640, 512);
    picture.coloring.customTable = {};
    return picture;
}

Scene SceneOf(const CFractal& renderer) {
    Scene scene;
    scene.picture = renderer.Settings();
    Coloring& coloring = scene.picture.coloring;
    // With 3 built-in tables, index 2 stays and index 3 becomes -1, so the colours in use are
    // copied below.
    if (coloring.paletteIndex >= static_cast<int>(renderer.builtinTables.size())) {
        coloring.paletteIndex = -1;  // past the last: what it colours with, as custom colours
    }
    coloring.customTable = coloring.paletteIndex < 0 ? renderer.currentTable : ColorTable{};
    if (const std::optional<DeepPlace> place = renderer.Place()) {
        scene.deep = SceneDeepPlacing{DecimalText(place->centerX),
                                      DecimalText(place->centerY),
                                      DecimalText(place->zoom),
                                      {},
                                      {}};
    }
    return scene;
}

void ApplyScene(const Scene& scene, CFractal& renderer) {
    renderer.ApplyView(scene.picture.view);
    Coloring coloring = scene.picture.coloring;
    // The scene's table is empty here, so the renderer's own is put in its place before the whole
    // colouring is applied.
    if (!scene.customPalette()) {
        coloring.customTable = renderer.CurrentColoring().customTable;
    }
    renderer.ApplyColoring(coloring);
}
