/*
 * Runs one thread that sleeps until a tick is due and posts it to a window. Schedule and Cancel
 * only change the shared due time, target and waiting flag under the lock; Run reads them under
 * the same lock and decides again after each wake-up.
 */
#include "core/anim/player_clock.h"

#include <cassert>

#include "core/messages/private_messages.h"

// The lock must be released before the join, because Run needs it to leave its wait and see
// stopping_.
PlayerClock::~PlayerClock() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        waiting_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// At 60 fps this gives 16 ms, at 30 fps 33 ms. Without asserts, an fps of 0 or less gives 1000 and
// no division by zero.
int PlayerClock::FrameInterval(int fps) {
    assert(fps > 0);
    return fps > 0 ? 1000 / fps : 1000;
}

void PlayerClock::Schedule(winsys::HWND window, int delayMs, winsys::WPARAM generation) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        window_ = window;
        generation_ = generation;
        waiting_ = true;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    // Wakes the thread so that a due time earlier than the one it sleeps towards is noticed.
    changed_.notify_all();
}

void PlayerClock::Cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    // Needs no notify: Run checks waiting_ again when the old due time passes, and posts nothing.
    waiting_ = false;
}

void PlayerClock::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        if (!waiting_) {
            changed_.wait(hold);
            continue;
        }
        // Woken early by a new schedule or a cancel: look again at what is due.
        if (changed_.wait_until(hold, due_) != std::cv_status::timeout) {
            continue;
        }
        if (!waiting_ || std::chrono::steady_clock::now() < due_) {
            continue;
        }
        // Cleared before the lock is released: a Schedule arriving during the post sets it again,
        // and clearing it afterwards would lose that tick. The target is copied for the same
        // reason.
        waiting_ = false;
        winsys::HWND window = window_;
        winsys::WPARAM generation = generation_;
        hold.unlock();
        winsys::PostMessage(window, winsys::WM_PLAYER_TICK, generation, 0);
        hold.lock();
    }
}
