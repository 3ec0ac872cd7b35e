// The player's clock: frame intervals, one waiting tick at a time, cancel.
#include "core/anim/player_clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/messages/private_messages.h"

using namespace winsys;

namespace {

struct Ticks : MessageTarget {
    std::vector<WPARAM> generations;
    // Registered as the object is built and unregistered in the destructor, so the handle is valid
    // just as long as the target lives.
    HWND handle = RegisterWindow(this);
    ~Ticks() { UnregisterWindow(handle); }
    LRESULT HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_PLAYER_TICK) {
            generations.push_back(wParam);
        }
        return 0;
    }
    // Pumps for a while longer than any tick scheduled here waits.
    void PumpFor(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Takes the messages that came in during the last sleep.
        PumpMessages();
    }
};

}  // namespace

TEST(PlayerClock, FrameIntervalIsAThousandDividedByTheRateTruncated) {
    struct Case {
        int fps, ms;
    };
    // 1000 / 24 is 41.67 and gives 41; above 1000 frames a second the interval truncates to 0.
    for (Case c : {Case{24, 41}, {7, 142}, {25, 40}, {1000, 1}, {1001, 0}, {5000, 0}, {1, 1000}}) {
        EXPECT_EQ(PlayerClock::FrameInterval(c.fps), c.ms) << c.fps;
    }
}

TEST(PlayerClock, ATickCarriesItsGenerationAndANewScheduleReplacesTheWaitingOne) {
    SetUiThread();
    Ticks ticks;
    PlayerClock clock;
    clock.Schedule(ticks.handle, 0, 7);
    ticks.PumpFor(30);
    EXPECT_EQ(ticks.generations, (std::vector<WPARAM>{7}));

    clock.Schedule(ticks.handle, 40, 8);
    // Generation 8 would be due after 40 ms. The 80 ms of pumping outlast that, so its absence
    // shows that it was replaced and not merely late.
    clock.Schedule(ticks.handle, 0, 9);
    ticks.PumpFor(80);
    EXPECT_EQ(ticks.generations, (std::vector<WPARAM>{7, 9}));
}

TEST(PlayerClock, ACancelledOrDestroyedClockPostsNothing) {
    SetUiThread();
    Ticks ticks;
    {
        PlayerClock clock;
        clock.Schedule(ticks.handle, 20, 1);
        clock.Cancel();
        ticks.PumpFor(50);
        // Left waiting on purpose: the block ends here and destroys the clock before the 20 ms are
        // over. The target is declared outside the block, so it is still there to receive a stray
        // tick.
        clock.Schedule(ticks.handle, 20, 2);
    }
    ticks.PumpFor(50);
    EXPECT_TRUE(ticks.generations.empty());
}
