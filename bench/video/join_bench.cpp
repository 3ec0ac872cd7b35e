// Joining a farm's pieces: 100 lossless 1080p pieces of two frames each copied into one video,
// which should take seconds at most (it reads and writes each packet once, decoding nothing).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/fractal.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "video/video_join.h"
#include "video/video_writer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kPieces = 100, kFramesEach = 2;

std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() / "quilvane_join_bench";
}

// The pieces, made once: the same picture in every frame, each piece timed after the one before.
const std::vector<std::string>& Pieces() {
    static const auto pieces = [] {
        auto r = MakeRenderer(FractalKind::Mandelbrot, kWidth, kHeight, nullptr);
        r->SetView(-0.743643887037151, 0.131825904205330, 400, 3.0, 2);
        r->Render(0, 1);
        std::filesystem::create_directories(Folder());
        std::vector<std::string> made;
        for (int i = 0; i < kPieces; ++i) {
            made.push_back((Folder() / ("piece-" + std::to_string(1000 + i) + ".mkv")).string());
            VideoFormat format{kWidth, kHeight, {24, 1}, VideoCodec::kFfv1, i * kFramesEach};
            VideoWriter writer;
            WriteStatus status = writer.Open(made.back(), format);
            for (int k = 0; k < kFramesEach && status.ok(); ++k) {
                status = writer.AddFrame(r->ownPixels.data());
            }
            if (status.ok()) {
                status = writer.Finish();
            }
            if (!status.ok()) {
                made.clear();
                break;
            }
        }
        return made;
    }();
    return pieces;
}

void BM_Join100Pieces1080p(benchmark::State& state) {
    const std::vector<std::string>& pieces = Pieces();
    if (pieces.empty()) {
        state.SkipWithError("the pieces could not be written");
        return;
    }
    const std::string whole = (Folder() / "whole.mkv").string();
    for (auto _ : state) {
        if (!JoinVideos(pieces, whole).status.ok()) {
            state.SkipWithError("the join failed");
        }
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(whole)) / 1e6;
    std::filesystem::remove_all(Folder());
}
BENCHMARK(BM_Join100Pieces1080p)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
