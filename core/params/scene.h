// A scene: everything a picture is made from (kind, size, view, palette, colouring, blur), as
// a value a renderer is set up from and read back into, and that a parameter file holds.
#pragma once

#include <cstdint>
#include <vector>

#include <optional>
#include <utility>

#include "core/anim/animation_description.h"
#include "core/anim/zoom_path.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/fractal_view.h"

class CFractal;

// A built-in palette by number (from 1, as the command line counts them), or custom colours
// (red, green, blue each; the last colour for the inside) with their band sizes.
struct ScenePalette {
    int builtin = 1;  // 0: the custom colours
    std::vector<std::uint8_t> colors;
    double intervalSize = 0;
    double increment = 0;

    bool custom() const { return builtin == 0; }
    friend bool operator==(const ScenePalette&, const ScenePalette&) = default;
};

// An animation of the scene: its description with the path its frames follow (the zoom keys of
// a flight, the seed path's points of a Julia animation); the description's counts of keys and
// points are those of the lists.
struct SceneAnimation {
    AnimationDescription description;
    std::vector<PathKey> keys;
    std::vector<std::pair<double, double>> seedPoints;

    friend bool operator==(const SceneAnimation& a, const SceneAnimation& b) {
        const AnimationDescription &x = a.description, &y = b.description;
        return x.kind == y.kind && x.fps == y.fps && x.frames == y.frames &&
               x.initialExponent == y.initialExponent && x.finalExponent == y.finalExponent &&
               x.steps == y.steps && x.framesPerStep == y.framesPerStep && x.points == y.points &&
               x.framesPerSegment == y.framesPerSegment && x.iterations == y.iterations &&
               a.keys == b.keys && a.seedPoints == b.seedPoints;
    }
};

struct Scene {
    FractalKind kind = FractalKind::Mandelbrot;
    int width = 640;
    int height = 512;
    FractalView view = DefaultView(FractalKind::Mandelbrot);
    ScenePalette palette;
    bool smoothColoring = false;
    int blurMode = 0;                         // 0 none, 1 light, 2 strong
    std::optional<SceneAnimation> animation;  // when the scene is that of an animation

    friend bool operator==(const Scene&, const Scene&) = default;
};

// The scene a renderer draws now: its view, the palette it colours with (a built-in one by
// number, anything else as custom colours), colouring and blur, at its size.
Scene SceneOf(const CFractal& renderer);

// Sets renderer of the scene's kind to draw the scene (its size is the caller's): afterwards
// the renderer colours exactly as the one the scene was taken from.
void ApplyScene(const Scene& scene, CFractal& renderer);
