// The program's animation state, owned by the application for the whole run: the one zoom
// path (made by the first recording), the seed path kept between openings of the Julia
// dialog, and at most one animation in memory, which refers to the paths.
#pragma once

#include <memory>
#include <utility>

#include "core/anim/anim_object.h"
#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"

struct AnimationStore {
    std::unique_ptr<ZoomPath> zoomPath;
    std::unique_ptr<SeedPath> seedPath;
    std::unique_ptr<CAnimObject> currentAnimation;

    AnimationStore() = default;
    AnimationStore(const AnimationStore&) = delete;
    AnimationStore& operator=(const AnimationStore&) = delete;
    // The animation refers to the paths: it goes before them, whatever the order above.
    ~AnimationStore() { currentAnimation.reset(); }

    // The one zoom path, made by the first recording.
    ZoomPath& KeptZoomPath() {
        if (!zoomPath) {
            zoomPath = std::make_unique<ZoomPath>();
        }
        return *zoomPath;
    }
    // The seed path kept between openings of the Julia dialog: the default one at the first.
    SeedPath& KeptSeedPath() {
        if (!seedPath) {
            seedPath = MakeDefaultSeedPath();
        }
        return *seedPath;
    }

    // Destroys the animation in memory (waiting for its frames), then makes the new one from
    // args; when that throws (AnimationError), there is no animation in memory.
    template <typename Animation, typename... Args>
    Animation& Replace(Args&&... args) {
        currentAnimation.reset();
        auto made = std::make_unique<Animation>(std::forward<Args>(args)...);
        Animation& result = *made;
        currentAnimation = std::move(made);
        return result;
    }

    // The animation in memory when it is of the given kind.
    template <typename Animation>
    Animation* CurrentAs() {
        return dynamic_cast<Animation*>(currentAnimation.get());
    }
};
