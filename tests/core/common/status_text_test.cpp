/*
 * Pins the wording of the status texts and the stop watch arithmetic behind the elapsed time.
 */
#include "core/common/status_text.h"

#include <gtest/gtest.h>

#include "core/common/stop_watch.h"

TEST(StatusText, ProgressAndElapsedTime) {
    // ProgressText takes tenths, so 3 is 30 %, while WritingText below takes the percentage
    // itself.
    EXPECT_EQ(ProgressText(0), "0 %");
    EXPECT_EQ(ProgressText(9), "90 %");
    EXPECT_EQ(ProgressText(3), "30 %");
    for (auto [ms, text] :
         std::vector<std::pair<std::uint32_t, const char*>>{{0, "Done in 0 seconds"},
                                                            {250, "Done in 0.25 seconds"},
                                                            {12345, "Done in 12.345 seconds"},
                                                            {1234567, "Done in 1234.57 seconds"},
                                                            {30000, "Done in 30 seconds"}}) {
        // Seconds carry six significant digits: 1234567 ms is 1234.567 and shows as 1234.57.
        EXPECT_EQ(ElapsedText(ms), text);
    }
    EXPECT_EQ(StoppedText(12345), "Stopped after 12.345 seconds");
    EXPECT_EQ(WritingText(40), "Writing the file: 40 %");
}

TEST(StatusText, ElapsedTimeWrapsLikeTheClock) {
    StopWatch watch;
    EXPECT_EQ(watch.Elapsed(), 0u);
    // 0x100 ticks to the wrap at 2^32 and 0x100 after it make 0x200.
    watch.startTime = 0xFFFFFF00u;
    watch.stopTime = 0x100;
    EXPECT_EQ(watch.Elapsed(), 0x200u);
}
