// Whether a number of frames fits in the memory this process can still have, asked before the
// frames are made so that a too large animation is refused instead of half made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Bytes the process can still allocate: the least of the system's available memory, the room
// left under its control group's limit and under its address-space limit. None when unknown.
std::optional<std::uint64_t> AvailableMemory();

// Bytes of count frames of width x height: their pictures and their renderers.
std::uint64_t FrameBytes(std::int64_t count, int width, int height);

// "Not enough memory for 5000 frames of 800 x 640".
std::string NotEnoughMemoryText(std::int64_t count, int width, int height);

// What saving frames as a video needs beside them: the video library mapped (some 310 MB of
// address space with FFmpeg's libraries) and an encoder with its threads (100 to 200 MB for
// frames of 800 x 640). Frames that fill the memory to the last byte could be computed and
// never saved.
inline constexpr std::uint64_t kVideoSaveBytes = std::uint64_t{512} << 20;

// Empty when count frames of width x height can be made with kVideoSaveBytes still free, given
// available bytes (plus freeable, what will be released first); otherwise the message to show.
std::string FrameMemoryProblem(std::int64_t count, int width, int height,
                               std::optional<std::uint64_t> available, std::uint64_t freeable = 0);
