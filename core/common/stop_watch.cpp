/*
 * Reads the steady clock, so setting the system time cannot disturb a measurement.
 */
#include "core/common/stop_watch.h"

#include <chrono>

std::uint32_t StopWatch::Now() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}
