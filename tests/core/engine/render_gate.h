// Holds renders at a point until the test opens it, so a test can see a run half done.
#pragma once

#include <condition_variable>
#include <mutex>

struct RenderGate {
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
    void Close() {
        std::lock_guard g(m);
        open = false;
    }
    void Open() {
        {
            std::lock_guard g(m);
            open = true;
        }
        cv.notify_all();
    }
    void Pass() {
        std::unique_lock g(m);
        cv.wait(g, [&] { return open; });
    }
};
