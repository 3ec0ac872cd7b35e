// Paces the animation player: after a frame interval it posts WM_PLAYER_TICK to the player,
// and touches nothing else. One tick waits at a time; scheduling again replaces it. A tick
// carries the generation it was scheduled for (its wParam), so the player can drop the ticks
// of an earlier play that were already on their way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/messages/message_core.h"

class PlayerClock {
  public:
    PlayerClock() = default;
    // Drops a waiting tick and ends the clock's thread.
    ~PlayerClock();
    PlayerClock(const PlayerClock&) = delete;
    PlayerClock& operator=(const PlayerClock&) = delete;

    // Milliseconds between two frames at fps: 1000 / fps truncated, so no wait at all above
    // 1000. fps must be above 0.
    static int FrameInterval(int fps);

    // After delayMs, posts WM_PLAYER_TICK(generation, 0) to window.
    void Schedule(winsys::HWND window, int delayMs, winsys::WPARAM generation);
    // Drops the waiting tick, if any.
    void Cancel();

  private:
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point due_;
    winsys::HWND window_ = nullptr;
    winsys::WPARAM generation_ = 0;
    std::thread thread_;  // started by the first Schedule
};
