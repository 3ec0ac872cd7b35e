// The command line's animation pipeline: frames rendered a window at a time on every worker and
// encoded in order while the next ones render. Each case renders the same zoom flight; the
// ceiling is the render alone (the frames handed to a sink that keeps nothing), measured in the
// same iterations, and every video case reports its time as a multiple of it ("x render"), and
// its processor time too ("cpu x render": with the cores to spare, the wall time's floor).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/animation_job.h"
#include "cli/animation_settings.h"

namespace {

// 8 seconds at 24 frames per second: long enough that the frames the encoders' threads hold
// back until the end (a frame each, and H.264's look-ahead) weigh little.
constexpr int kFrames = 192;

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{640, 512}, {1920, 1080}};
const char* const kOutputs[] = {".avi", ".mp4", ".mkv"};

std::string OutputPath(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("quilvane_animation_bench" + std::string(extension)))
        .string();
}

// A flight from the whole set into the spiral valley, deeper and with more iterations frame by
// frame.
cli::AnimationSettings Flight(Size size, const std::string& output) {
    const cli::AnimationParseOutcome parsed = cli::ParseAnimationArguments(
        {"--animation", "zoom", "--keys",
         "-0.75,0,1,100 -0.7435,0.1314,30,400 -0.74364,0.13183,400,1000", "--frames-per-step",
         std::to_string(kFrames / 2), "--size",
         std::to_string(size.width) + "x" + std::to_string(size.height), "--output", output});
    return parsed.settings.value();
}

class NullSink : public FrameSink {
  public:
    WriteStatus Add(const std::uint8_t* pixels) override {
        benchmark::DoNotOptimize(pixels[0]);
        return {};
    }
    WriteStatus Finish() override { return {}; }
};

// Processor seconds of every thread of the process so far.
double ProcessorSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

struct Cost {
    double wall = 0, processor = 0;
};

void Measure(const cli::AnimationSettings& settings, FrameSink& sink, WriteStatus& status,
             Cost& cost) {
    const double processor = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    status = cli::RenderAnimation(settings, sink);
    cost.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.processor += ProcessorSeconds() - processor;
}

// Each iteration renders the flight twice, alone and into the video, so that both see the same
// load on the machine; the share is of their sums.
void BM_Animation(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const char* extension = kOutputs[state.range(1)];
    const std::string path = OutputPath(extension);
    const cli::AnimationSettings settings = Flight(size, path);
    Cost alone, video;
    for (auto _ : state) {
        WriteStatus status;
        NullSink nothing;
        Measure(settings, nothing, status, alone);
        cli::OpenedSink opened(settings);
        if (opened.status().ok()) {
            Measure(settings, opened.sink(), status, video);
        }
        if (!opened.status().ok() || !status.ok()) {
            state.SkipWithError((opened.status().ok() ? status : opened.status()).message.c_str());
            return;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["render fps"] = kFrames * runs / alone.wall;
    state.counters["video fps"] = kFrames * runs / video.wall;
    state.counters["x render"] = video.wall / alone.wall;
    // What the encoder adds in processor time: the least the video can cost on idle cores.
    state.counters["cpu x render"] = video.processor / alone.processor;
    std::filesystem::remove(path);
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                   extension);
}
BENCHMARK(BM_Animation)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
