// The command line's animation pipeline: frames rendered a window at a time on every worker and
// encoded in order while the next ones render. Each case renders the same zoom flight; the
// ceiling is the render alone (the frames handed to a sink that keeps nothing), measured in the
// same run, and every video case reports its time as a share of it ("x render").
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/animation_job.h"
#include "cli/animation_settings.h"

namespace {

constexpr int kFrames = 48;

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{640, 512}, {1920, 1080}};
const char* const kOutputs[] = {"", ".avi", ".mp4", ".mkv"};  // "": the render alone

std::string OutputPath(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("quilvane_animation_bench" + std::string(extension)))
        .string();
}

// A flight from the whole set into the spiral valley, deeper and with more iterations frame by
// frame: 48 frames.
cli::AnimationSettings Flight(Size size, const std::string& output) {
    const cli::AnimationParseOutcome parsed = cli::ParseAnimationArguments(
        {"--animation", "zoom", "--keys",
         "-0.75,0,1,100 -0.7435,0.1314,30,400 -0.74364,0.13183,400,1000", "--frames-per-step",
         std::to_string(kFrames / 2), "--size",
         std::to_string(size.width) + "x" + std::to_string(size.height), "--output",
         output.empty() ? "unused.mkv" : output});
    return parsed.settings.value();
}

class NullSink : public cli::FrameSink {
  public:
    WriteStatus Add(const std::uint8_t* pixels) override {
        benchmark::DoNotOptimize(pixels[0]);
        return {};
    }
    WriteStatus Finish() override { return {}; }
};

// Seconds of the render alone per size, for the share.
std::map<int, double>& RenderAlone() {
    static std::map<int, double> seconds;
    return seconds;
}

void BM_Animation(benchmark::State& state) {
    const int sizeIndex = static_cast<int>(state.range(0));
    const char* extension = kOutputs[state.range(1)];
    const Size size = kSizes[sizeIndex];
    const bool alone = *extension == '\0';
    const std::string path = alone ? "" : OutputPath(extension);
    const cli::AnimationSettings settings = Flight(size, path);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WriteStatus status;
        if (alone) {
            NullSink sink;
            status = cli::RenderAnimation(settings, sink);
        } else {
            cli::OpenedSink opened(settings);
            status = opened.status().ok() ? cli::RenderAnimation(settings, opened.sink())
                                          : opened.status();
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!status.ok()) {
            state.SkipWithError(status.message.c_str());
            return;
        }
    }
    const double perRun = total / static_cast<double>(state.iterations());
    state.counters["frames/s"] = static_cast<double>(kFrames) / perRun;
    if (alone) {
        RenderAlone()[sizeIndex] = perRun;
    } else if (RenderAlone().count(sizeIndex) != 0) {
        state.counters["x render"] = perRun / RenderAlone()[sizeIndex];
        std::filesystem::remove(path);
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                   (alone ? "render alone" : extension));
}
BENCHMARK(BM_Animation)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
