// A scene: everything a picture is made from (kind, size, view, palette, colouring, blur), as
// a value a renderer is set up from and read back into, and that a parameter file holds.
#pragma once

#include <vector>

#include <optional>
#include <string>
#include <utility>

#include "core/anim/animation_description.h"
#include "core/anim/zoom_path.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/fractal_view.h"
#include "core/engine/palette.h"

class CFractal;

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
               x.zoomSpeed == y.zoomSpeed && a.keys == b.keys && a.seedPoints == b.seedPoints;
    }
};

// A view past doubles: its centre, zoom and Julia seed as decimals with every digit typed (the
// picture's view then holds them rounded). An empty seed: the view's own seed.
struct SceneDeepPlacing {
    std::string centerX, centerY, zoom;
    std::string seedX, seedY;

    friend bool operator==(const SceneDeepPlacing&, const SceneDeepPlacing&) = default;
};

// The picture is what a renderer is made from, with its colouring as the picture needs it: a
// custom palette only when the picture is coloured with it (with a built-in one chosen, the
// custom table is empty), so that two scenes are equal exactly when they draw alike.
struct Scene {
    // A renderer of kind as it starts, at the explorer's 640 x 512.
    static RendererSettings StartingPicture(FractalKind kind);

    RendererSettings picture = StartingPicture(FractalKind::Mandelbrot);
    std::optional<SceneAnimation> animation;  // when the scene is that of an animation
    std::optional<SceneDeepPlacing> deep;     // when its view is past doubles

    bool customPalette() const { return picture.coloring.paletteIndex < 0; }

    friend bool operator==(const Scene& a, const Scene& b) {
        const RendererSettings &x = a.picture, &y = b.picture;
        return x.kind == y.kind && x.width == y.width && x.height == y.height && x.view == y.view &&
               x.coloring == y.coloring && a.animation == b.animation && a.deep == b.deep;
    }
};

// The scene a renderer draws now: its settings, the palette it colours with (a built-in one by
// number, anything else as custom colours), at its size; the decimals of its place when it
// draws a view past doubles.
Scene SceneOf(const CFractal& renderer);

// Sets renderer of the scene's kind to draw the scene (its size is the caller's): afterwards
// the renderer colours exactly as the one the scene was taken from. A built-in palette leaves
// the renderer's own custom palette as it is.
void ApplyScene(const Scene& scene, CFractal& renderer);
