// Pictures through StartRender on the pool, timed from the start to the last completion
// notice, with the scalar and the vector kernels. Every picture is checked against the
// scalar kernel's. Arguments of each case: kernel path (0 scalar, 1 vector, 2 vector with
// shortcuts) and worker count. The deep views are also given as a share of the ceiling (a
// bare loop on the widest vectors) measured just before them on the same processors.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_target.h"
#include "bench/core/ceiling.h"
#include "core/anim/seed_path.h"
#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/engine/simd_kernel.h"
#include "core/messages/message_core.h"
#include "core/messages/private_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's processor time in seconds: what it got of the machine, whatever else
// ran there.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the ends of parts as the renderers report them; the bench thread sleeps until they
// have come, so it takes no processor time from the workers.
class CompletionCounter : public RenderObserver {
  public:
    // Not owning: the counter lives as long as the bench.
    std::shared_ptr<RenderObserver> observer{std::shared_ptr<RenderObserver>(), this};

    // Waits until `count` parts have ended since the last call.
    void WaitFor(int count) {
        for (int k = 0; k < count; ++k) {
            ended_.acquire();
        }
    }

    void ProgressStep(const CFractal&) override {}
    void PartEnded(const CFractal&, bool) override { ended_.release(); }

  private:
    std::counting_semaphore<> ended_{0};
};

CompletionCounter& Completions() {
    static CompletionCounter counter;
    return counter;
}

unsigned AllWorkers() {
    return RenderThreadPool::AvailableProcessors();
}

// The processor one-worker cases and the one-core ceiling share: QUILVANE_BENCH_CPU, else
// the last one this process may use.
int OneCpu() {
    static const int cpu = [] {
        if (const char* chosen = std::getenv("QUILVANE_BENCH_CPU")) {
            return std::atoi(chosen);
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        int last = 0;
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) {
                last = c;
            }
        }
        return last;
    }();
    return cpu;
}

// Runs fn in a new thread at the workers' priority, pinned to OneCpu() when pinned is set;
// threads the new one starts inherit both.
template <typename Fn>
void RunLikeAWorker(bool pinned, Fn&& fn) {
    std::thread thread([&] {
        if (pinned) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(OneCpu(), &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        fn();
    });
    thread.join();
}

// A one-worker pool's worker runs on OneCpu().
RenderThreadPool& PoolOf(unsigned workers) {
    static std::map<unsigned, std::unique_ptr<RenderThreadPool>> pools;
    auto& pool = pools[workers];
    if (!pool) {
        RunLikeAWorker(workers == 1, [&] { pool = std::make_unique<RenderThreadPool>(workers); });
    }
    return *pool;
}

// The ceiling in pixel-iterations per second of wall time and, per processor, of the
// threads' own processor time, which other load on the machine leaves alone.
struct CeilingRates {
    double wall = 0;
    double processor = 0;
};

// The ceiling on one processor (OneCpu) or on all of them, each thread at the workers'
// priority. The number of vectors in flight that suits this processor best is found once.
CeilingRates MeasureCeiling(unsigned workers) {
    constexpr std::int64_t kSteps = 20'000'000;
    auto timed = [](int vectors, unsigned threads) {
        double work = 0, seconds = 0;
        const auto start = Clock::now();
        RunLikeAWorker(threads == 1, [&] {
            std::vector<std::thread> all;
            std::vector<double> done(threads), cpu(threads);
            for (unsigned t = 0; t < threads; ++t) {
                all.emplace_back([&, t] {
                    const double begin = ThreadSeconds();
                    done[t] = CeilingLoop(vectors, kSteps);
                    cpu[t] = ThreadSeconds() - begin;
                });
            }
            for (auto& t : all) {
                t.join();
            }
            for (unsigned t = 0; t < threads; ++t) {
                work += done[t];
                seconds += cpu[t];
            }
        });
        return CeilingRates{work / std::chrono::duration<double>(Clock::now() - start).count(),
                            work / seconds};
    };
    static const int bestVectors = [&] {
        int best = 8;
        double bestRate = 0;
        for (int vectors : {4, 6, 8}) {
            const double rate = timed(vectors, 1).processor;
            if (rate > bestRate) {
                bestRate = rate;
                best = vectors;
            }
        }
        return best;
    }();
    return timed(bestVectors, workers);
}

double CeilingRate(unsigned workers) {
    return MeasureCeiling(workers).wall;
}

// The higher of two measurements of each: a moment of load elsewhere lowers the ceiling, and a
// low ceiling would flatter the kernel.
CeilingRates Higher(const CeilingRates& a, const CeilingRates& b) {
    return {std::max(a.wall, b.wall), std::max(a.processor, b.processor)};
}

struct Scene {
    bool julia = false;
    int width = 640, height = 512;
    double centerX = -0.75, centerY = 0, zoom = 1;
    int iterations = 64;
    double exponent = 2;
    bool smooth = false;
    PlanePoint seed{-0.4, 0.6};  // for a Julia set
};

std::unique_ptr<CFractal> Make(const Scene& s, std::shared_ptr<RenderObserver> observer) {
    std::unique_ptr<CFractal> f =
        MakeRenderer(s.julia ? FractalKind::Julia : FractalKind::Mandelbrot, s.width, s.height,
                     std::move(observer));
    f->SetView(s.centerX, s.centerY, s.iterations, s.zoom, s.exponent);
    f->smoothColoring = s.smooth;
    if (s.julia) {
        f->SetSeed(s.seed.x, s.seed.y);
    }
    return f;
}

std::vector<std::uint8_t> PictureOf(const CFractal& f) {
    return {f.pixels, f.pixels + static_cast<std::size_t>(f.width) * f.height * 3};
}

double RenderOnPool(CFractal& f, unsigned workers) {
    RenderThreadPool& pool = PoolOf(workers);
    RenderBatch batch(pool);
    f.batch = &batch;
    const auto start = Clock::now();
    f.StartRender();
    Completions().WaitFor(static_cast<int>(pool.workerCount));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    batch.WaitIdle();
    f.batch = nullptr;
    return seconds;
}

// z updates the rules make for the scene (the five steps after escape included), whatever
// shortcut a kernel takes; counted once per scene with all workers.
double PixelIterations(const Scene& s) {
    const KernelSetup k(s.iterations, s.exponent, false);
    auto f = Make(s, nullptr);
    const FractalView view = f->View();
    std::vector<double> work(s.width, 0);
    std::vector<std::thread> threads;
    const unsigned n = AllWorkers();
    for (unsigned t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            for (int x = static_cast<int>(t); x < s.width; x += static_cast<int>(n)) {
                const double re0 =
                    f->xMin + (static_cast<double>(x) / s.width) * (f->xMax - f->xMin);
                for (int y = 0; y < s.height; ++y) {
                    const double im0 =
                        f->yMin + (static_cast<double>(y) / s.height) * (f->yMax - f->yMin);
                    double re = re0, im = im0;
                    const double cr = s.julia ? view.seedX : re0;
                    const double ci = s.julia ? view.seedY : im0;
                    int count = 0;
                    switch (k.rule) {
                        case PowerRule::Square:
                            count = IterateOrbit<PowerRule::Square>(re, im, cr, ci, k, nullptr);
                            break;
                        case PowerRule::Multiply:
                            count = IterateOrbit<PowerRule::Multiply>(re, im, cr, ci, k, nullptr);
                            break;
                        case PowerRule::Polar:
                            count = IterateOrbit<PowerRule::Polar>(re, im, cr, ci, k, nullptr);
                            break;
                    }
                    work[x] += count == s.iterations ? count : count + 1;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    double total = 0;
    for (double w : work) {
        total += w;
    }
    return total;
}

struct Reference {
    double pixelIterations;
    std::vector<std::uint8_t> picture;
};

// The scalar kernel's picture and the work of a scene, made once per scene.
const Reference& ReferenceOf(const char* name, const Scene& s) {
    static std::map<std::string, Reference> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        Reference r;
        r.pixelIterations = PixelIterations(s);
        SetKernelPath(KernelPath::Scalar);
        auto f = Make(s, Completions().observer);
        RenderOnPool(*f, AllWorkers());
        r.picture = PictureOf(*f);
        it = cache.emplace(name, std::move(r)).first;
    }
    return it->second;
}

KernelPath PathArg(const benchmark::State& state) {
    return static_cast<KernelPath>(state.range(0));
}

void ReportRates(benchmark::State& state, double pixelIterations, double seconds,
                 unsigned workers) {
    const double pictures = static_cast<double>(state.iterations());
    state.counters["G_pix_iter_per_s"] = pixelIterations * pictures / seconds / 1e9;
    state.counters["G_per_worker"] = pixelIterations * pictures / seconds / 1e9 / workers;
    state.counters["pictures_per_s"] = pictures / seconds;
    state.counters["ms_per_picture"] = seconds / pictures * 1e3;
}

// What the parts of a renderer's runs computed: their time, their processor time, and per
// worker its first start and last end in the run under way.
struct BusyTimes {
    std::mutex lock;
    double busy = 0, processor = 0;
    std::map<std::thread::id, std::pair<Clock::time_point, Clock::time_point>> spans;
    // Per worker, since the run began: its first start and how long before the run's end it
    // stopped, added over the runs.
    double startSeconds = 0, tailSeconds = 0;

    // Called after each run that began at start and ended at end.
    void EndRun(Clock::time_point start, Clock::time_point end) {
        std::lock_guard guard(lock);
        for (const auto& [worker, span] : spans) {
            startSeconds += std::chrono::duration<double>(span.first - start).count();
            tailSeconds += std::chrono::duration<double>(end - span.second).count();
        }
        spans.clear();
    }
};

// A renderer that adds up the time its parts compute, to tell the kernel's speed from the
// time workers stand idle.
template <typename Kind>
class BusyTimed : public Kind {
  public:
    using Kind::Kind;
    void RenderShare(const ColumnShare& share) override {
        const auto start = Clock::now();
        const double cpu = ThreadSeconds();
        Kind::RenderShare(share);
        const auto end = Clock::now();
        const double processor = ThreadSeconds() - cpu;
        std::lock_guard guard(times.lock);
        times.busy += std::chrono::duration<double>(end - start).count();
        times.processor += processor;
        auto [it, first] = times.spans.try_emplace(std::this_thread::get_id(), start, end);
        if (!first) {
            it->second.first = std::min(it->second.first, start);
            it->second.second = std::max(it->second.second, end);
        }
    }
    BusyTimes times;
};

std::unique_ptr<CFractal> MakeTimed(const Scene& s, std::shared_ptr<RenderObserver> observer,
                                    BusyTimes** times) {
    std::unique_ptr<CFractal> f;
    if (s.julia) {
        auto timed = std::make_unique<BusyTimed<CJulia>>(s.width, s.height, observer);
        *times = &timed->times;
        f = std::move(timed);
    } else {
        auto timed = std::make_unique<BusyTimed<CMandelbrot>>(s.width, s.height, observer);
        *times = &timed->times;
        f = std::move(timed);
    }
    f->SetView(s.centerX, s.centerY, s.iterations, s.zoom, s.exponent);
    f->smoothColoring = s.smooth;
    return f;
}

void RunScene(benchmark::State& state, const char* name, const Scene& s, bool share = false) {
    const KernelPath path = PathArg(state);
    const unsigned workers = state.range(1) == 0 ? AllWorkers() : state.range(1);
    const Reference& reference = ReferenceOf(name, s);
    SetKernelPath(path);
    const CeilingRates ceilingBefore = share ? MeasureCeiling(workers) : CeilingRates{};
    BusyTimes* times = nullptr;
    auto f = MakeTimed(s, Completions().observer, &times);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double seconds = RenderOnPool(*f, workers);
        times->EndRun(start, start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds)));
        state.SetIterationTime(seconds);
        total += seconds;
    }
    SetKernelPath(KernelPath::VectorWithShortcuts);
    if (PictureOf(*f) != reference.picture) {
        state.SkipWithError("the picture differs from the scalar kernel's");
    }
    ReportRates(state, reference.pixelIterations, total, workers);
    state.counters["workers"] = workers;
    // The share of time the workers computed, and where the rest went: before each worker's
    // first start, and after its last end.
    const double workerSeconds = total * workers;
    state.counters["busy_share"] = times->busy / workerSeconds;
    // The rate per second of processor time the parts got, which the machine's load moves
    // far less than their wall time.
    state.counters["G_per_processor_s"] =
        reference.pixelIterations * state.iterations() / times->processor / 1e9;
    if (workers > 1) {
        state.counters["start_share"] = times->startSeconds / workerSeconds;
        state.counters["tail_share"] = times->tailSeconds / workerSeconds;
    }
    if (share) {
        const CeilingRates ceiling = Higher(ceilingBefore, MeasureCeiling(workers));
        const double work = reference.pixelIterations * state.iterations();
        const double rate = work / total;
        state.counters["ceiling_G"] = ceiling.wall / 1e9;
        state.counters["share_of_ceiling"] = rate / ceiling.wall;
        state.counters["busy_share_of_ceiling"] =
            rate / ceiling.wall / (times->busy / workerSeconds);
        // The kernel's rate per second of processor time it got, against the bare loop's:
        // what the load on a shared machine leaves out.
        state.counters["processor_share_of_ceiling"] = work / times->processor / ceiling.processor;
    }
}

const Scene kDefault64{};
const Scene kDefault5000{false, 640, 512, -0.75, 0, 1, 5000};
const Scene kBoundary{false, 1280, 1024, -0.743643887037151, 0.131825904205330, 3e6, 5000};
const Scene kJulia2000{true, 640, 512, 0, 0, 1, 2000};
const Scene kCube5000{false, 640, 512, -0.75, 0, 1, 5000, 3};
const Scene kSeventh5000{false, 640, 512, -0.75, 0, 1, 5000, 7};
const Scene kFractional5000{false, 640, 512, -0.75, 0, 1, 5000, 2.5};
const Scene kBoundarySmooth{false, 1280, 1024, -0.743643887037151, 0.131825904205330, 3e6,
                            5000,  2,    true};
const Scene kBoundaryLarge{false, 2560, 2048, -0.743643887037151, 0.131825904205330, 3e6, 5000};
const Scene kFractional256{false, 640, 512, -0.75, 0, 1, 256, 2.5};

#define SCENE_BENCH_SHARE(fn, scene, share) \
    void fn(benchmark::State& state) {      \
        RunScene(state, #fn, scene, share); \
    }                                       \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)
#define SCENE_BENCH(fn, scene) SCENE_BENCH_SHARE(fn, scene, false)

// The ceiling itself, on one processor and on all.
void Ceiling(benchmark::State& state) {
    const unsigned workers = state.range(0) == 0 ? AllWorkers() : state.range(0);
    double rate = 0;
    for (auto _ : state) {
        rate = CeilingRate(workers);
    }
    state.counters["G_pix_iter_per_s"] = rate / 1e9;
    state.counters["G_per_worker"] = rate / 1e9 / workers;
    state.counters["workers"] = workers;
    state.counters["lanes"] = CeilingLanes();
    state.SetLabel(CeilingTarget());
}
BENCHMARK(Ceiling)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

// Kernel paths at all workers, the vector path also at one worker where scaling matters.
SCENE_BENCH(A_Default64, kDefault64)->Args({0, 0})->Args({2, 0})->Args({2, 1})->MinTime(0.5);
SCENE_BENCH(B_Default5000, kDefault5000)->Args({0, 0})->Args({1, 0})->Args({2, 0});
SCENE_BENCH_SHARE(C_Boundary, kBoundary, true)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1});
SCENE_BENCH(D_Julia2000, kJulia2000)->Args({0, 0})->Args({2, 0})->Args({2, 1});
SCENE_BENCH(E_Cube5000, kCube5000)->Args({0, 0})->Args({1, 0})->Args({2, 0});
SCENE_BENCH(E_Seventh5000, kSeventh5000)->Args({0, 0})->Args({1, 1})->Args({2, 0});
SCENE_BENCH(F_Fractional5000, kFractional5000)->Args({0, 0})->Args({2, 0})->Iterations(3);
SCENE_BENCH(F_Fractional256, kFractional256)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Iterations(3);
SCENE_BENCH(G_BoundarySmooth, kBoundarySmooth)->Args({0, 0})->Args({1, 0})->Args({2, 0});
SCENE_BENCH_SHARE(C_BoundaryLarge, kBoundaryLarge, true)->Args({2, 0})->Iterations(3);

// The command line renders C_BoundaryLarge from its start to its exit, on every processor;
// the pixels of its file are compared with the scalar kernel's picture. The program runs on
// the instruction set the bench was told (QUILVANE_TARGET), and so does this case's ceiling.
void J_CommandLine(benchmark::State& state) {
    const Scene& s = kBoundaryLarge;
    const Reference& reference = ReferenceOf("C_BoundaryLarge", s);
    state.SetLabel(VectorKernelTarget());
    const CeilingRates ceilingBefore = MeasureCeiling(AllWorkers());
    const std::string output = "/tmp/quilvane_bench_" + std::to_string(getpid()) + ".bmp";
    const std::vector<std::string> arguments = {QUILVANE_RENDER_PATH,
                                                "--size",
                                                "2560x2048",
                                                "--center",
                                                "-0.743643887037151,0.131825904205330",
                                                "--zoom",
                                                "3e6",
                                                "--iterations",
                                                "5000",
                                                "--output",
                                                output};
    std::vector<char*> argv;
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    double total = 0, processor = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        pid_t child = 0;
        int status = 1;
        rusage usage{};
        ok = ok && posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
             wait4(child, &status, 0, &usage) == child && status == 0;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
            processor += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
        }
    }
    std::ifstream file(output, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    // Rows of 2560 pixels need no padding: the pixels follow the 54-byte header as they are.
    if (!ok || bytes.size() != 54 + reference.picture.size() ||
        !std::equal(reference.picture.begin(), reference.picture.end(), bytes.begin() + 54)) {
        state.SkipWithError("the command line failed or its picture differs from the scalar one");
    }
    const CeilingRates ceiling = Higher(ceilingBefore, MeasureCeiling(AllWorkers()));
    ReportRates(state, reference.pixelIterations, total, AllWorkers());
    const double work = reference.pixelIterations * state.iterations();
    state.counters["ceiling_G"] = ceiling.wall / 1e9;
    state.counters["share_of_ceiling"] = work / total / ceiling.wall;
    // The whole process's processor time, its start, writing and exit included.
    state.counters["processor_share_of_ceiling"] = work / processor / ceiling.processor;
}
BENCHMARK(J_CommandLine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void H_StrongBlur(benchmark::State& state) {
    auto f = MakeRenderer(FractalKind::Mandelbrot, 1280, 1024, nullptr);
    f->Render(0, 1);
    const auto picture = PictureOf(*f);
    f->blurMode = 2;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(picture.begin(), picture.end(), f->pixels);
        state.ResumeTiming();
        f->Blur();
    }
    state.counters["M_pixels_per_s"] =
        benchmark::Counter(1280.0 * 1024 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(H_StrongBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// A palette change (or a blur change: argument 1) on the deep view of a renderer that keeps
// its iteration values, as the explorer's view does: the picture coloured again on all
// workers from the values, against a full render of the same view (the best of three).
// Arguments: smooth colouring, blur change.
void L_Recolour(benchmark::State& state) {
    const bool smooth = state.range(0) != 0, blur = state.range(1) != 0;
    const char* name = smooth ? "G_BoundarySmooth" : "C_Boundary";
    const Scene& s = smooth ? kBoundarySmooth : kBoundary;
    const Reference& reference = ReferenceOf(name, s);
    SetKernelPath(KernelPath::VectorWithShortcuts);  // the reference leaves the scalar one
    const unsigned workers = AllWorkers();
    double render = 1e300;
    std::unique_ptr<CFractal> f;
    for (int i = 0; i < 3; ++i) {
        f = Make(s, Completions().observer);
        f->KeepIterationValues();
        render = std::min(render, RenderOnPool(*f, workers));
    }
    bool changed = false;
    auto change = [&] {
        changed = !changed;
        if (blur) {
            f->blurMode = changed ? 2 : 0;
        } else {
            f->SelectPalette(changed ? 1 : 0);
        }
    };
    double total = 0;
    bool recoloured = true;
    for (auto _ : state) {
        change();
        recoloured = recoloured && f->ColorsFromValues();
        const double seconds = RenderOnPool(*f, workers);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (changed) {
        change();
        RenderOnPool(*f, workers);
    }
    if (!recoloured || PictureOf(*f) != reference.picture) {
        state.SkipWithError("not recoloured, or the picture differs from the scalar kernel's");
    }
    const double recolour = total / static_cast<double>(state.iterations());
    state.counters["ms_per_recolour"] = recolour * 1e3;
    state.counters["render_ms"] = render * 1e3;
    state.counters["render_over_recolour"] = render / recolour;
    state.counters["workers"] = workers;
}
BENCHMARK(L_Recolour)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A frame that notes when and on which worker it was computed.
class TimedFrame : public CMandelbrot {
  public:
    using CMandelbrot::CMandelbrot;
    // One Render call: the frame's own part, or a worker helping it.
    struct Span {
        std::thread::id worker;
        Clock::time_point begin, end;
        bool own;
    };
    void RenderShare(const ColumnShare& share) override {
        const bool own = !share.Helping();
        const auto begin = Clock::now();
        CMandelbrot::RenderShare(share);
        const Span span{std::this_thread::get_id(), begin, Clock::now(), own};
        std::lock_guard guard(lock);
        spans.push_back(span);
    }
    std::mutex lock;
    std::vector<Span> spans;
};

// 40 single-part frames: besides the rates, the longest time a worker stood idle while
// frames were still waiting for one.
void I_FrameBatch(benchmark::State& state) {
    const unsigned workers = AllWorkers();
    RenderThreadPool& pool = PoolOf(workers);
    const Reference& reference = ReferenceOf("A_Default64", kDefault64);
    SetKernelPath(PathArg(state));
    double total = 0, longestIdle = 0, busy = 0;
    bool same = true;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TimedFrame>> frames;
        for (int i = 0; i < 40; ++i) {
            frames.push_back(std::make_unique<TimedFrame>(640, 512, Completions().observer));
        }
        RenderBatch batch(pool);
        const auto start = Clock::now();
        batch.ClearJobs();
        for (auto& f : frames) {
            batch.AddJob(f.get(), 1);
        }
        batch.StartJobs();
        Completions().WaitFor(40);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        batch.WaitIdle();
        state.SetIterationTime(seconds);
        total += seconds;
        // Per worker, the gaps between the end of one span of work and the start of its next,
        // helping included.
        Clock::time_point lastBegin = start;
        std::map<std::thread::id, std::vector<TimedFrame::Span>> byWorker;
        for (auto& f : frames) {
            for (const TimedFrame::Span& span : f->spans) {
                if (span.own) {
                    lastBegin = std::max(lastBegin, span.begin);
                }
                busy += std::chrono::duration<double>(span.end - span.begin).count();
                byWorker[span.worker].push_back(span);
            }
            same = same && PictureOf(*f) == reference.picture;
        }
        for (auto& [id, list] : byWorker) {
            std::sort(list.begin(), list.end(),
                      [](const auto& a, const auto& b) { return a.begin < b.begin; });
            for (std::size_t k = 1; k < list.size(); ++k) {
                // Only while a frame still waited: after the last one started, a worker that
                // finds nothing left to help has nothing to do.
                if (list[k - 1].end < lastBegin) {
                    const auto until = std::min(list[k].begin, lastBegin);
                    longestIdle =
                        std::max(longestIdle,
                                 std::chrono::duration<double>(until - list[k - 1].end).count());
                }
            }
            // A worker that ended before the last frame began: idle while that frame waited
            // (a few microseconds when another worker merely took it first).
            if (list.back().end < lastBegin) {
                longestIdle =
                    std::max(longestIdle,
                             std::chrono::duration<double>(lastBegin - list.back().end).count());
            }
        }
    }
    SetKernelPath(KernelPath::VectorWithShortcuts);
    if (!same) {
        state.SkipWithError("a frame differs from the scalar kernel's picture");
    }
    ReportRates(state, reference.pixelIterations * 40, total, workers);
    state.counters["frames_per_s"] = 40 * state.iterations() / total;
    state.counters["longest_idle_us_while_frames_wait"] = longestIdle * 1e6;
    state.counters["busy_share"] = busy / (total * workers);
}
BENCHMARK(I_FrameBatch)->Args({0, 0})->Args({2, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

// One move of a drag in the seed path editor: the seed of the shown frame on the changed
// curve, then the 160 x 128 preview at 128 iterations rendered for it in the user-interface
// thread (here one processor at the workers' priority, where the one-core ceiling runs). An
// iteration is 24 moves over the frames of a path of four points.
void K_DragPreview(benchmark::State& state) {
    SeedPath path;
    for (PlanePoint p : {PlanePoint{-0.4, 0.6}, PlanePoint{-0.2, 0.8}, PlanePoint{-0.8, 0.2},
                         PlanePoint{-1.2, 0.05}}) {
        path.Append(p.x, p.y);
    }
    constexpr int kMoves = 24;
    Scene scene{true, 160, 128, 0, 0, 1, 128};
    double pixelIterations = 0;
    std::vector<std::vector<std::uint8_t>> references;
    SetKernelPath(KernelPath::Scalar);
    for (int k = 0; k < kMoves; ++k) {
        scene.seed = path.PointForFrame(3 * k);
        pixelIterations += PixelIterations(scene);
        auto reference = Make(scene, nullptr);
        reference->Render(0, 1);
        references.push_back(PictureOf(*reference));
    }
    SetKernelPath(PathArg(state));
    const double ceiling = CeilingRate(1);
    auto preview = Make(scene, nullptr);
    bool same = true;
    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        RunLikeAWorker(true, [&] {
            const auto start = Clock::now();
            for (int k = 0; k < kMoves; ++k) {
                const PlanePoint seed = path.PointForFrame(3 * k);
                preview->SetSeed(seed.x, seed.y);
                preview->Render(0, 1);
                same = same && PictureOf(*preview) == references[static_cast<std::size_t>(k)];
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
        state.SetIterationTime(seconds);
        total += seconds;
    }
    SetKernelPath(KernelPath::VectorWithShortcuts);
    if (!same) {
        state.SkipWithError("a preview differs from the scalar kernel's picture");
    }
    const double moves = kMoves * static_cast<double>(state.iterations());
    state.counters["G_pix_iter_per_s"] = pixelIterations * state.iterations() / total / 1e9;
    state.counters["ms_per_move"] = total / moves * 1e3;
    state.counters["ceiling_G"] = ceiling / 1e9;
    state.counters["share_of_ceiling"] = pixelIterations * state.iterations() / total / ceiling;
}
BENCHMARK(K_DragPreview)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    UseBenchTarget();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
