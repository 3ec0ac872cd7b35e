// The texts of the status line.
#pragma once

#include <cstdint>
#include <string>

// progressCount * 10 (single precision) then " %".
std::string ProgressText(float progressCount);
// "Done in ", the milliseconds as seconds (single precision, 6 digits), " seconds".
std::string ElapsedText(std::uint32_t milliseconds);
// The same time for a computation stopped before its picture was complete: "Stopped after ",
// the seconds, " seconds".
std::string StoppedText(std::uint32_t milliseconds);
// While a finished picture goes to its file: "Writing the file: ", the percent, " %".
std::string WritingText(int percent);
