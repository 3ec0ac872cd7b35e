// The deep frame: Mandelbrot, exponent 2, 1280 x 1024, zoom 1e100, 1 000 000 iterations, at
// the nucleus of a period-300573 minibrot. Its parts are timed one by one (the MPFR reference,
// the approximation table, the pixels on every processor) and the whole as the command line
// does it, start to exit, against plain perturbation of the same frame in the same run.
// Plain takes minutes: run it once (--benchmark_filter), with the machine's load noted.
// E_Accuracy holds the central 32 x 32 crop to the MPFR rule (about an hour of processor
// time: all processors). QUILVANE_DEEP_BENCH_SIZE=WxH draws a smaller frame of the same place.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_target.h"
#include "core/deep/deep_render.h"
#include "core/deep/deep_view.h"
#include "core/engine/render_pool.h"
#include "core/engine/simd_kernel.h"
#include "tests/core/deep/deep_oracle.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCenterX =
    "-0.7436439051324227265148619771816857533264482163833378602431901763457762268087757777725"
    "2216008344422189006583290094946416305276364880703148339895217920750684836";
const char* const kCenterY =
    "0.13182666711908345826255971701605216672514158547542664064707275385703420888455650872833"
    "313606254186730977805165239612072700548588083415276983266321133950647183";
const char* const kZoom = "1e100";
constexpr int kIterations = 1000000;

struct Frame {
    int width = 1280, height = 1024;
    DeepView view;
};

const Frame& TheFrame() {
    static const Frame frame = [] {
        Frame f;
        if (const char* size = std::getenv("QUILVANE_DEEP_BENCH_SIZE")) {
            std::sscanf(size, "%dx%d", &f.width, &f.height);
        }
        f.view.iterations = kIterations;
        if (!ReadDeepView(kCenterX, kCenterY, kZoom, f.height, f.view)) {
            std::abort();
        }
        return f;
    }();
    return frame;
}

unsigned AllWorkers() {
    return RenderThreadPool::AvailableProcessors();
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::shared_ptr<const DeepReference> TheReference() {
    static const std::shared_ptr<const DeepReference> reference =
        DeepReference::Make(TheFrame().view);
    return reference;
}

void A_Reference(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(DeepReference::Make(TheFrame().view));
        state.SetIterationTime(Seconds(start));
    }
    state.counters["steps"] = static_cast<double>(TheReference()->Rebase().size());
}
BENCHMARK(A_Reference)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The picture made from a reference: the pixels' offsets and, for Bla, the radii of the table;
// the first picture drawn from a reference (later = 0: what every frame of a dive made before
// they were shared) also makes the orbit in doubles and the table's coefficients, which each
// later frame of a dive (later = 1) finds made.
void B_Table(benchmark::State& state) {
    const Frame& f = TheFrame();
    const auto method = static_cast<DeepMethod>(state.range(0));
    const bool later = state.range(1) != 0;
    if (later) {
        const DeepPicture first(f.view, f.width, f.height, false, nullptr, TheReference(), method);
    }
    for (auto _ : state) {
        const auto reference = later ? TheReference() : DeepReference::Make(f.view);
        const auto start = Clock::now();
        DeepPicture picture(f.view, f.width, f.height, false, nullptr, reference, method);
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(B_Table)
    ->ArgsProduct({{static_cast<int>(DeepMethod::Plain), static_cast<int>(DeepMethod::Bla),
                    static_cast<int>(DeepMethod::BlaLanes)},
                   {0, 1}})
    ->ArgNames({"method", "later"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Every pixel on every processor; Plain also as the whole (reference and pixels), the measure
// of D_CommandLine.
void C_Pixels(benchmark::State& state) {
    const Frame& f = TheFrame();
    const auto method = static_cast<DeepMethod>(state.range(0));
    const auto reference = TheReference();
    const DeepPicture picture(f.view, f.width, f.height, false, nullptr, reference, method);
    double inside = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::vector<double> values = DeepValues(picture, f.width, f.height, AllWorkers());
        state.SetIterationTime(Seconds(start));
        inside = 0;
        for (double v : values) {
            inside += v < 0;
        }
    }
    state.counters["workers"] = AllWorkers();
    state.counters["inside"] = inside;
}
BENCHMARK(C_Pixels)
    ->Arg(static_cast<int>(DeepMethod::Plain))
    ->Arg(static_cast<int>(DeepMethod::Bla))
    ->Arg(static_cast<int>(DeepMethod::BlaLanes))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// quilvane-render of the frame, start to exit, on every processor.
void D_CommandLine(benchmark::State& state) {
    const Frame& f = TheFrame();
    const std::string output = "/tmp/quilvane_deep_bench_" + std::to_string(getpid()) + ".png";
    const std::vector<std::string> arguments = {
        QUILVANE_RENDER_PATH,
        "--size",
        std::to_string(f.width) + "x" + std::to_string(f.height),
        "--center",
        std::string(kCenterX) + "," + kCenterY,
        "--zoom",
        kZoom,
        "--iterations",
        std::to_string(kIterations),
        "--output",
        output};
    std::vector<char*> argv;
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    bool ok = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        pid_t child = 0;
        int status = 1;
        ok = ok && posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
             waitpid(child, &status, 0) == child && status == 0;
        state.SetIterationTime(Seconds(start));
    }
    std::remove(output.c_str());
    if (!ok) {
        state.SkipWithError("the command line failed");
    }
}
BENCHMARK(D_CommandLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The central 32 x 32 crop against the MPFR rule: robust pixels (the same at 64 more bits and
// when the view moves by 1e-10 of a pixel) and stable ones (the same at 64 more bits), and how
// many of each every method gets right. The time is the rule's, on every processor.
void E_Accuracy(benchmark::State& state) {
    const Frame& f = TheFrame();
    constexpr int kCrop = 32;
    const int x0 = f.width / 2 - kCrop / 2, y0 = f.height / 2 - kCrop / 2;
    const long bits = f.view.centerX.Bits();
    // Robust: the same count moved by 1e-10 of a pixel in each diagonal direction (one alone
    // lets through pixels that change in another).
    std::vector<DeepView> moved;
    for (double dx : {-1e-10, 1e-10}) {
        for (double dy : {-1e-10, 1e-10}) {
            moved.push_back(Moved(f.view, dx, dy, f.width));
        }
    }
    const DeepMethod methods[] = {DeepMethod::Plain, DeepMethod::Bla, DeepMethod::BlaLanes};
    const char* const names[] = {"plain", "bla", "lanes"};
    std::vector<std::vector<double>> ours;
    for (DeepMethod method : methods) {
        const DeepPicture picture(f.view, f.width, f.height, false, nullptr, TheReference(),
                                  method);
        std::vector<double> column(static_cast<std::size_t>(f.height));
        std::vector<double>& crop = ours.emplace_back(kCrop * kCrop);
        for (int x = 0; x < kCrop; ++x) {
            picture.Column(x0 + x, column.data());
            for (int y = 0; y < kCrop; ++y) {
                crop[y * kCrop + x] = column[y0 + y];
            }
        }
    }
    // Per pixel: 0 unstable, 1 stable, 2 robust.
    std::vector<int> kinds(kCrop * kCrop);
    std::vector<double> rule(kCrop * kCrop);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::atomic<int> next{0};
        auto work = [&] {
            for (int p; (p = next.fetch_add(1)) < kCrop * kCrop;) {
                const int x = x0 + p % kCrop, y = y0 + p / kCrop;
                rule[p] = OracleValue(f.view, x, y, f.width, f.height, bits).count;
                if (rule[p] != OracleValue(f.view, x, y, f.width, f.height, bits + 64).count) {
                    continue;
                }
                bool robust = true;
                for (const DeepView& w : moved) {
                    robust =
                        robust && OracleValue(w, x, y, f.width, f.height, bits).count == rule[p];
                }
                kinds[p] = robust ? 2 : 1;
            }
        };
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < AllWorkers(); ++t) {
            workers.emplace_back(work);
        }
        workers.clear();
        state.SetIterationTime(Seconds(start));
    }
    int stable = 0, robust = 0;
    for (int kind : kinds) {
        stable += kind > 0;
        robust += kind > 1;
    }
    state.counters["stable"] = stable;
    state.counters["robust"] = robust;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        int stableRight = 0, robustRight = 0;
        for (int p = 0; p < kCrop * kCrop; ++p) {
            const bool right = ours[k][p] == rule[p];
            stableRight += kinds[p] > 0 && right;
            robustRight += kinds[p] > 1 && right;
            if (kinds[p] > 1 && !right) {
                std::fprintf(stderr, "%s: robust pixel %d, %d is %.17g, the rule's %.17g\n",
                             names[k], x0 + p % kCrop, y0 + p / kCrop, ours[k][p], rule[p]);
            }
        }
        state.counters[std::string(names[k]) + "_stable_right"] = stableRight;
        state.counters[std::string(names[k]) + "_robust_right"] = robustRight;
    }
}
BENCHMARK(E_Accuracy)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    UseBenchTarget();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
