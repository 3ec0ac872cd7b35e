// Stands in for the computing dialog: counts the frames' progress steps and ends, and computes
// an animation whole.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "core/anim/anim_object.h"
#include "core/engine/render_observer.h"

struct ComputeWatcher : RenderObserver {
    CAnimObject* animation = nullptr;
    std::atomic<int> steps{0};
    // Not owning: the watcher outlives the frames' runs.
    std::shared_ptr<RenderObserver> observer{std::shared_ptr<RenderObserver>(), this};
    std::mutex lock;

    void ProgressStep(const CFractal&) override { ++steps; }
    void PartEnded(const CFractal&, bool) override {
        std::lock_guard guard(lock);
        if (animation != nullptr) {
            animation->CountFrameDone();
        }
    }
    bool Complete() {
        std::lock_guard guard(lock);
        return animation->Complete();
    }
};

inline void ComputeAll(CAnimObject& animation, ComputeWatcher& watcher) {
    watcher.animation = &animation;
    animation.SetObserver(watcher.observer);
    animation.Compute();
    while (!watcher.Complete()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    animation.WaitIdle();
}
