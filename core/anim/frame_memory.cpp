/*
 * Estimates whether a set of frames fits in memory before any is allocated. AvailableMemory takes
 * the tightest of three limits, those of the system, the control group and the address space;
 * FrameMemoryProblem compares it with the frames' estimated bytes plus a reserve for saving video.
 * A limit that cannot be read is left out and does not count as zero. Sums and products that would
 * overflow stop at UINT64_MAX.
 */
#include "core/anim/frame_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"

namespace {

// A renderer beside its picture: the object and its palettes.
constexpr std::uint64_t kRendererBytes = std::max(sizeof(CJulia), sizeof(CMandelbrot)) + 16 * 1024;

std::optional<std::uint64_t> ReadNumber(const std::string& file) {
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

// Reads name, number and unit in threes, which holds as long as each line up to MemAvailable has a
// unit; a line without one would shift the threes and end the loop.
std::optional<std::uint64_t> SystemAvailable() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            return kib * 1024;
        }
    }
    return std::nullopt;
}

// The room under the cgroup v2 limit of this process, when it has one.
std::optional<std::uint64_t> GroupAvailable() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0) {
            // The path after "0::" starts with a slash, so "0::/a" becomes "/sys/fs/cgroup/a".
            const std::string dir = "/sys/fs/cgroup" + line.substr(3);
            std::optional<std::uint64_t> limit = ReadNumber(dir + "/memory.max");  // "max": none
            std::optional<std::uint64_t> used = ReadNumber(dir + "/memory.current");
            if (limit && used) {
                return *limit > *used ? *limit - *used : 0;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> AddressSpaceAvailable() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    std::ifstream in("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(in >> pages)) {
        return std::nullopt;
    }
    // The first number in statm is the whole virtual size in pages, the quantity RLIMIT_AS limits.
    const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::optional<std::uint64_t> AvailableMemory() {
    std::optional<std::uint64_t> least;
    for (const auto& room : {SystemAvailable(), GroupAvailable(), AddressSpaceAvailable()}) {
        if (room && (!least || *room < *least)) {
            least = room;
        }
    }
    return least;
}

std::uint64_t FrameBytes(std::int64_t count, int width, int height) {
    if (count <= 0 || width <= 0 || height <= 0) {
        return 0;
    }
    // Three bytes per pixel: 800 x 640 takes 1536000 bytes, plus kRendererBytes for the renderer
    // itself.
    const std::uint64_t each =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 + kRendererBytes;
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    return n > UINT64_MAX / each ? UINT64_MAX : n * each;
}

std::string NotEnoughMemoryText(std::int64_t count, int width, int height) {
    std::ostringstream text;
    text << "Not enough memory for " << count << " frames of " << width << " x " << height;
    return text.str();
}

std::string FrameMemoryProblem(std::int64_t count, int width, int height,
                               std::optional<std::uint64_t> available, std::uint64_t freeable) {
    std::ostringstream text;
    if (count > INT_MAX) {
        text << "Too many frames: " << count << " (at most " << INT_MAX << ")";
        return text.str();
    }
    const std::uint64_t frames = FrameBytes(count, width, height);
    const std::uint64_t needed =
        frames > UINT64_MAX - kVideoSaveBytes ? UINT64_MAX : frames + kVideoSaveBytes;
    // With available unknown the room is unlimited, and only the INT_MAX test above can refuse. A
    // need exactly equal to the room is accepted.
    const std::uint64_t room =
        available ? (*available > UINT64_MAX - freeable ? UINT64_MAX : *available + freeable)
                  : UINT64_MAX;
    if (needed > room) {
        return NotEnoughMemoryText(count, width, height);
    }
    return "";
}
