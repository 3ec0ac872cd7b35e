// The millisecond timer behind the status line: two 32-bit readings of a millisecond clock.
#pragma once

#include <cstdint>

class StopWatch {
  public:
    void Start() { startTime = Now(); }
    void Stop() { stopTime = Now(); }
    // Wraps modulo 2^32 like the clock itself.
    std::uint32_t Elapsed() const { return stopTime - startTime; }

    // Milliseconds of a monotonic clock, truncated to 32 bits.
    static std::uint32_t Now();

    std::uint32_t startTime = 0;
    std::uint32_t stopTime = 0;
};
