#include "core/params/scene.h"

#include "core/engine/fractal.h"

Scene SceneOf(const CFractal& renderer) {
    Scene scene;
    scene.kind = KindOf(renderer);
    scene.width = renderer.width;
    scene.height = renderer.height;
    scene.view = renderer.View();
    if (renderer.paletteIndex >= 0 &&
        renderer.paletteIndex < static_cast<int>(renderer.builtinTables.size())) {
        scene.palette.builtin = renderer.paletteIndex + 1;
    } else {
        const ColorTable& table = renderer.currentTable;
        scene.palette = {.builtin = 0,
                         .colors = *table.colors,
                         .intervalSize = table.intervalSize,
                         .increment = table.increment};
    }
    scene.smoothColoring = renderer.smoothColoring != 0;
    scene.blurMode = renderer.blurMode;
    return scene;
}

void ApplyScene(const Scene& scene, CFractal& renderer) {
    renderer.ApplyView(scene.view);
    Coloring coloring = renderer.CurrentColoring();
    if (scene.palette.custom()) {
        coloring.customTable = MakeColorTable(scene.palette.colors, scene.palette.intervalSize,
                                              scene.palette.increment);
        coloring.paletteIndex = -1;
    } else {
        coloring.paletteIndex = scene.palette.builtin - 1;
    }
    coloring.smoothColoring = scene.smoothColoring ? 1 : 0;
    coloring.blurMode = scene.blurMode;
    renderer.ApplyColoring(coloring);
}
