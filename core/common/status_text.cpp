/*
 * Builds the status line's strings by concatenation; both timing texts go through one helper, so
 * they show seconds alike.
 */
#include "core/common/status_text.h"

#include "core/common/dialog_text.h"

std::string ProgressText(float progressCount) {
    float percent = progressCount * 10;
    return FormatReal(percent, 6) + " %";
}

namespace {

std::string Seconds(std::uint32_t milliseconds) {
    // The division runs in double and rounds to float once: 1234 ms gives 1.234.
    float seconds = static_cast<float>(milliseconds / 1000.0);
    return FormatReal(seconds, 6) + " seconds";
}

}  // namespace

std::string ElapsedText(std::uint32_t milliseconds) {
    return "Done in " + Seconds(milliseconds);
}

std::string StoppedText(std::uint32_t milliseconds) {
    return "Stopped after " + Seconds(milliseconds);
}

std::string WritingText(int percent) {
    return "Writing the file: " + std::to_string(percent) + " %";
}
