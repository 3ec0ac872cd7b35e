// Saving an animation: 40 frames of 640 x 512 (the dialogs' default size) written as a video
// by each codec, against two ceilings measured in the same run: the same bytes written to a
// file as they are, and the uncompressed DIB store, which does no more than that through the
// container. Each case's file is read back by the size check below only; the tests read the
// videos through FFmpeg.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/fractal.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "video/video_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 512, kFrames = 40;

// A zoom into the boundary: every frame differs, as in an animation.
const std::vector<std::vector<std::uint8_t>>& Frames() {
    static const auto frames = [] {
        std::vector<std::vector<std::uint8_t>> made;
        for (int i = 0; i < kFrames; ++i) {
            auto r = MakeRenderer(FractalKind::Mandelbrot, kWidth, kHeight, nullptr);
            r->SetView(-0.743643887037151, 0.131825904205330, 400, 3.0 * (1 + i * 0.1), 2);
            r->Render(0, 1);
            made.emplace_back(r->ownPixels.data(), r->ownPixels.data() + r->ownPixels.byteCount());
        }
        return made;
    }();
    return frames;
}

std::string Output(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("quilvane_video_bench" + std::string(extension)))
        .string();
}

void Finish(benchmark::State& state, const std::string& path) {
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_PlainBytes(benchmark::State& state) {
    const auto& frames = Frames();
    const std::string path = Output(".raw");
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (const auto& f : frames) {
            if (::write(fd, f.data(), f.size()) != static_cast<ssize_t>(f.size())) {
                state.SkipWithError("write failed");
            }
        }
        ::fsync(fd);
        ::close(fd);
    }
    Finish(state, path);
}
BENCHMARK(BM_PlainBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Video(benchmark::State& state) {
    struct Kind {
        const char* extension;
        VideoCodec codec;
    };
    const Kind kinds[] = {{".avi", VideoCodec::kUncompressed},
                          {".avi", VideoCodec::kMotionJpeg},
                          {".mp4", VideoCodec::kH264},
                          {".mkv", VideoCodec::kFfv1}};
    const Kind& kind = kinds[state.range(0)];
    const auto& frames = Frames();
    const std::string path = Output(kind.extension);
    for (auto _ : state) {
        VideoWriter writer;
        WriteStatus s = writer.Open(path, {kWidth, kHeight, {24, 1}, kind.codec});
        for (const auto& f : frames) {
            if (s.ok()) {
                s = writer.AddFrame(f.data());
            }
        }
        if (s.ok()) {
            s = writer.Finish();
        }
        if (!s.ok()) {
            state.SkipWithError(s.message.c_str());
            return;
        }
    }
    Finish(state, path);
}
// 0 DIB, 1 Motion JPEG, 2 H.264, 3 FFV1
// The processor time is the whole process's: the writer encodes on threads of its own.
BENCHMARK(BM_Video)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
