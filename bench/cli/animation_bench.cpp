// The command line's animation pipeline: frames rendered a window at a time on every worker and
// encoded in order while the next ones render. Each case renders the same zoom flight; the
// ceiling is the render alone (the frames handed to a sink that keeps nothing), measured in the
// same iterations, and every video case reports its time as a multiple of it ("x render"), and
// its processor time too ("cpu x render": with the cores to spare, the wall time's floor).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/animation_job.h"
#include "cli/animation_settings.h"
#include "cli/render_job.h"

namespace {

// 8 seconds at 24 frames per second: long enough that the frames the encoders' threads hold
// back until the end (a frame each, and H.264's look-ahead) weigh little.
constexpr int kFrames = 192;

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{640, 512}, {1920, 1080}};
constexpr Size kDiveSizes[] = {{640, 360}, {1280, 720}};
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

// A dive from zoom 1 to 1e100 into c = i, 240 frames, the common zoom video. Its baseline is the
// deepest frame as a single picture (its own reference orbit made for it), rendered in the same
// iteration (the fastest of three): "x picture" is the dive's time over 240 such pictures, and "references" counts the
// reference orbits the frames were drawn from (one for them all).
void BM_Dive(benchmark::State& state) {
    const Size size = kDiveSizes[state.range(0)];
    const std::string wxh = std::to_string(size.width) + "x" + std::to_string(size.height);
    constexpr int frames = 240;
    const cli::AnimationParseOutcome dive = cli::ParseAnimationArguments(
        {"--animation", "dive", "--center", "0,1", "--zoom-from", "1", "--zoom-to", "1e100",
         "--frames", std::to_string(frames), "--iterations", "3000", "--size", wxh, "--output",
         OutputPath(".mkv")});
    const cli::ParseOutcome deepest = cli::ParseRenderArguments(
        {"--center", "0,1", "--zoom", "1e100", "--iterations", "3000", "--size", wxh, "--output",
         "unused.bmp"});
    double picture = 0;
    Cost video;
    int references = 0;
    for (auto _ : state) {
        // The fastest of three: a moment of load elsewhere slows one.
        double fastest = 1e300;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const std::unique_ptr<CFractal> alone = cli::MakeRendererFor(*deepest.settings);
            cli::RenderPicture(*alone, deepest.settings->threads);
            fastest = std::min(
                fastest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        picture += fastest;
        NullSink nothing;
        const double processor = ProcessorSeconds();
        const auto diveStart = std::chrono::steady_clock::now();
        const WriteStatus status =
            cli::RenderAnimation(*dive.settings, nothing, {}, 0, &references);
        video.wall +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - diveStart).count();
        video.processor += ProcessorSeconds() - processor;
        if (!status.ok()) {
            state.SkipWithError(status.message.c_str());
            return;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["fps"] = frames * runs / video.wall;
    state.counters["x picture"] = video.wall / (frames * picture);
    state.counters["references"] = references;
    state.SetLabel(wxh + " to 1e100, " + std::to_string(frames) + " frames");
}
BENCHMARK(BM_Dive)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
