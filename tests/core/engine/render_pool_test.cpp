#include "core/engine/render_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"
#include "core/messages/private_messages.h"
#include "tests/core/engine/render_gate.h"

using namespace winsys;

namespace {

using Gate = RenderGate;

// One RenderShare call as the worker saw it: the renderer's id, the first column and column step
// of its share, and the thread that ran it.
struct Call {
    int job, first, step;
    std::thread::id thread;
};

// Workers append under m. Tests that read calls without the lock do so after the batch has been
// waited for, when nothing is being added.
struct Log {
    std::mutex m;
    std::vector<Call> calls;
};

// A renderer that records each Render call and waits at the gate first; it computes nothing
// but otherwise ends its part like the real renderers.
class FakeRenderer : public CFractal {
  public:
    FakeRenderer(int id, Log& log, Gate& gate, std::shared_ptr<RenderObserver> observer = nullptr)
        : CFractal(20, 1, std::move(observer)), id_(id), log_(log), gate_(gate) {}
    void FillBuiltinPalettes() override {}
    void RenderShare(const ColumnShare& share) override {
        started = true;
        ++entered;
        gate_.Pass();
        {
            std::lock_guard g(log_.m);
            log_.calls.push_back(
                {id_, share.firstColumn, share.columnStep, std::this_thread::get_id()});
        }
        RunColumns(share, [](int) {});
    }
    std::atomic<bool> started{false};
    std::atomic<int> entered{0};  // parts that reached the gate

  private:
    int id_;
    Log& log_;
    Gate& gate_;
};

// Waits for the whole pool rather than one batch, which also covers jobs of batches the test has
// not waited for.
void WaitIdle(RenderThreadPool& pool) {
    WaitServingSends([&] { return pool.AllIdle(); });
}

// There is no time limit: waiting for a renderer that stays in the queue behind a closed gate
// would hang the test.
void WaitStarted(const FakeRenderer& r) {
    while (!r.started) {
        std::this_thread::yield();
    }
}

// A multiset keeps duplicates, so a job computed twice shows up as two equal ids. A renderer split
// into several parts would also be listed once per part.
std::multiset<int> JobsComputed(Log& log) {
    std::lock_guard g(log.m);
    std::multiset<int> jobs;
    for (const Call& c : log.calls) {
        jobs.insert(c.job);
    }
    return jobs;
}

// Counts the ends of parts; onDone runs as each is heard, on the part's worker.
struct DoneCounter : RenderObserver {
    std::atomic<int> done{0};
    // Set this before the render starts, since workers read it without any lock the test thread
    // holds.
    std::function<void()> onDone;
    // Not owning: the counter outlives the renderers that report to it.
    std::shared_ptr<RenderObserver> observer{std::shared_ptr<RenderObserver>(), this};
    void ProgressStep(const CFractal&) override {}
    void PartEnded(const CFractal&, bool) override {
        // Held across onDone, so callbacks from different workers do not overlap and may push to a
        // plain vector.
        std::lock_guard guard(lock);
        ++done;
        if (onDone) {
            onDone();
        }
    }
    std::mutex lock;
};

}  // namespace

// An explicit count of 3 gives 3 workers, and a pool without jobs is idle from the start.
TEST(RenderPool, CountsTheProcessorsItMayUse) {
    EXPECT_GE(RenderThreadPool::AvailableProcessors(), 1u);
    EXPECT_LE(RenderThreadPool::AvailableProcessors(), std::thread::hardware_concurrency());
    RenderThreadPool pool(3);
    EXPECT_EQ(pool.workerCount, 3u);
    EXPECT_TRUE(pool.AllIdle());
}

TEST(RenderPool, SplitRunInterleavesColumnsOverEveryWorker) {
    SetUiThread();
    Log log;
    Gate gate;
    DoneCounter counter;
    RenderThreadPool pool(4);
    RenderBatch batch(pool);
    // Each part's end is heard while the part is still on its worker, and must find that
    // part counted done already.
    FakeRenderer r(0, log, gate, counter.observer);
    r.batch = &batch;
    std::vector<int> doneAtNotice;
    counter.onDone = [&] { doneAtNotice.push_back(batch.PartsDone()); };
    // Held at the gate, no worker can finish its part and take another's: each of the four
    // parts must reach a worker of its own, however the system schedules the threads.
    gate.Close();
    r.StartRender();
    EXPECT_FALSE(r.done);  // a run under way is never mistaken for a finished one
    EXPECT_EQ(batch.PartsExpected(), 4);
    while (r.entered.load() < 4) {
        std::this_thread::yield();
    }
    gate.Open();
    batch.WaitIdle();
    EXPECT_EQ(counter.done, 4);
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(batch.RunComplete());
    std::sort(doneAtNotice.begin(), doneAtNotice.end());
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(doneAtNotice[k], k + 1) << k;
    }
    std::set<int> firsts;
    std::set<std::thread::id> threads;
    for (const Call& c : log.calls) {
        EXPECT_EQ(c.step, 4);
        firsts.insert(c.first);
        threads.insert(c.thread);
    }
    EXPECT_EQ(firsts, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(threads.size(), 4u);
}

// With a single worker the split degenerates to one share from column 0 with step 1, which covers
// the picture.
TEST(RenderPool, OneWorkerComputesTheWholePicture) {
    Log log;
    Gate gate;
    RenderThreadPool pool(1);
    RenderBatch batch(pool);
    FakeRenderer r(0, log, gate);
    r.batch = &batch;
    r.StartRender();
    batch.WaitIdle();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, 0);
    EXPECT_EQ(log.calls[0].step, 1);
}

// Each frame has its own gate, so the test decides which worker becomes free and can then see
// which job that worker takes.
TEST(RenderPool, SingleJobsGoOutInListOrder) {
    Log log;
    std::vector<std::unique_ptr<Gate>> gates;
    RenderThreadPool pool(4);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    for (int i = 0; i < 10; ++i) {
        gates.push_back(std::make_unique<Gate>());
        gates.back()->Close();
        frames.push_back(std::make_unique<FakeRenderer>(i, log, *gates.back()));
    }
    RenderBatch batch(pool);
    batch.ClearJobs();
    for (auto& f : frames) {
        batch.AddJob(f.get(), 1);
    }
    auto waitStarted = [&](int i) { WaitStarted(*frames[i]); };
    batch.StartJobs();
    // Workers 0 to 3 hold jobs 0 to 3; each job after them goes to the worker that finishes.
    for (int i = 0; i < 4; ++i) {
        waitStarted(i);
    }
    // Opening gate next - 4 frees exactly one worker. With next = 4, job 0 ends and its worker
    // must take job 4, while jobs 5 to 9 stay queued.
    for (int next = 4; next < 10; ++next) {
        // Looked at before the gate opens: a job that had jumped the queue would already show as
        // started.
        for (int i = next; i < 10; ++i) {
            EXPECT_FALSE(frames[i]->started) << i;
        }
        gates[next - 4]->Open();
        waitStarted(next);
    }
    // The loop opened gates 0 to 5; this lets go of jobs 6 to 9, which the workers still hold.
    for (auto& gate : gates) {
        gate->Open();
    }
    batch.WaitIdle();
    ASSERT_EQ(log.calls.size(), 10u);
    std::map<int, std::thread::id> threadOf;
    for (const Call& c : log.calls) {
        EXPECT_EQ(c.step, 1);
        threadOf[c.job] = c.thread;
    }
    // Follows from the order of the gates: job 4 runs on the thread of job 0, and job 8 on that of
    // job 4.
    for (int i = 4; i < 10; ++i) {
        EXPECT_EQ(threadOf[i], threadOf[i - 4]) << i;
    }
    for (auto& f : frames) {
        EXPECT_TRUE(f->done);
    }
}

// Eight frames meet four workers, so four are held at the gate and four are queued when the cancel
// comes.
TEST(RenderPool, CancelStopsRunningFramesAndDropsWaitingOnes) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(4);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    RenderBatch batch(pool);
    batch.ClearJobs();
    for (int i = 0; i < 8; ++i) {
        frames.push_back(std::make_unique<FakeRenderer>(i, log, gate));
        batch.AddJob(frames.back().get(), 1);
    }
    batch.StartJobs();
    for (int i = 0; i < 4; ++i) {
        WaitStarted(*frames[i]);
    }
    batch.CancelJobs();
    // Checked while the gate still holds the workers, because a render that ends clears its own
    // cancel flag.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(frames[i]->cancel) << i;
    }
    EXPECT_EQ(batch.PartsExpected(), 4);  // the dropped frames are no longer awaited
    gate.Open();
    batch.WaitIdle();
    EXPECT_EQ(log.calls.size(), 4u);
    EXPECT_TRUE(batch.RunComplete());
    // A dropped frame must still read as done, or code waiting on its flag would wait for a render
    // that is not coming.
    for (int i = 4; i < 8; ++i) {
        EXPECT_FALSE(frames[i]->started);
        EXPECT_TRUE(frames[i]->done) << "nothing computes it";
    }
}

// The same batch is cleared and started again while a worker still holds a job of its previous
// run. That old job must finish without being counted in the new run.
TEST(RenderPool, ANewBatchWhileWorkersAreBusyIsComputedOnce) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(3);
    FakeRenderer old(100, log, gate);
    RenderBatch batch(pool);
    batch.ClearJobs();
    batch.AddJob(&old, 1);
    batch.StartJobs();
    WaitStarted(old);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    batch.ClearJobs();
    for (int i = 0; i < 7; ++i) {
        frames.push_back(std::make_unique<FakeRenderer>(i, log, gate));
        batch.AddJob(frames.back().get(), 1);
    }
    batch.StartJobs();
    EXPECT_EQ(batch.PartsExpected(), 7);  // the running job belongs to the run before
    gate.Open();
    batch.WaitIdle();
    // Id 100 must appear exactly once. As the log is read right after batch.WaitIdle, that wait
    // has to cover the earlier run's job too.
    EXPECT_EQ(JobsComputed(log), (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 100}));
    // Seven and not eight: the end of the old job must not add to the new run's count.
    EXPECT_EQ(batch.PartsDone(), 7);
}

// Three batches queue on one worker, and starting a later one must not push out the jobs of an
// earlier one.
TEST(RenderPool, BatchesStartedWhileTheWorkerIsBusyAreAllComputed) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(1);
    FakeRenderer old(100, log, gate), first(1, log, gate), second(2, log, gate);
    std::vector<std::unique_ptr<RenderBatch>> batches;
    for (FakeRenderer* r : {&old, &first, &second}) {
        batches.push_back(std::make_unique<RenderBatch>(pool));
        batches.back()->ClearJobs();
        batches.back()->AddJob(r, 1);
        batches.back()->StartJobs();
        // Matters on the first pass, where it makes sure the old job occupies the worker before
        // the other two are queued; later passes return at once.
        WaitStarted(old);
    }
    gate.Open();
    // Waits on the pool because three separate batches are involved.
    WaitIdle(pool);
    EXPECT_EQ(JobsComputed(log), (std::multiset<int>{1, 2, 100}));
    EXPECT_TRUE(first.done);
    EXPECT_TRUE(second.done);
}

// The view starts a render while an animation's frames wait for both workers: the view's
// parts go first, and every frame is still computed.
TEST(RenderPool, AViewRenderLeavesQueuedFramesOfAnotherBatchInTheQueue) {
    SetUiThread();
    Log log;
    Gate gate;
    gate.Close();
    DoneCounter frameNotices, viewNotices;
    RenderThreadPool pool(2);
    RenderBatch animation(pool);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    animation.ClearJobs();
    for (int i = 0; i < 40; ++i) {
        frames.push_back(std::make_unique<FakeRenderer>(i, log, gate, frameNotices.observer));
        animation.AddJob(frames.back().get(), 1);
    }
    animation.StartJobs();
    // Both workers are now held by frames 0 and 1, which leaves 38 frames queued when the view
    // starts.
    WaitStarted(*frames[0]);
    WaitStarted(*frames[1]);

    RenderBatch viewRuns(pool);
    CMandelbrot view(64, 40, viewNotices.observer);
    view.batch = &viewRuns;
    // The blur reads neighbouring columns, which the other worker may have computed, so blurring
    // before both parts are in would show in the comparison below.
    view.blurMode = 1;
    view.StartRender();
    // Each batch counts its own parts: two for the view, one per worker, and forty single-part
    // frames for the animation.
    EXPECT_EQ(viewRuns.PartsExpected(), 2);
    EXPECT_EQ(animation.PartsExpected(), 40);
    gate.Open();
    viewRuns.WaitIdle();
    animation.WaitIdle();
    PumpMessages();

    EXPECT_EQ(JobsComputed(log).size(), 40u);
    EXPECT_EQ(frameNotices.done, 40);
    EXPECT_EQ(animation.PartsDone(), 40);
    for (auto& f : frames) {
        EXPECT_TRUE(f->done);
    }
    EXPECT_EQ(viewNotices.done, 2);
    EXPECT_TRUE(viewRuns.RunComplete());
    EXPECT_TRUE(view.done);
    // The expected picture comes from one render of all columns on this thread, without a pool.
    CMandelbrot reference(64, 40, nullptr);
    reference.blurMode = 1;
    reference.Render(0, 1);
    EXPECT_EQ(0, std::memcmp(view.pixels, reference.pixels, 64 * 40 * 3));
}

// Jobs 0 to 3 belong to the first batch and 4 to 7 to the second. With workers holding 0 and 1,
// cancelling the first batch drops 2 and 3 and must leave the second batch's queue whole.
TEST(RenderPool, CancellingOneBatchLeavesAnotherBatchsJobsAlone) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(2);
    RenderBatch first(pool), second(pool);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    for (int i = 0; i < 8; ++i) {
        frames.push_back(std::make_unique<FakeRenderer>(i, log, gate));
    }
    for (int i = 0; i < 8; ++i) {
        (i < 4 ? first : second).AddJob(frames[i].get(), 1);
    }
    first.StartJobs();
    second.StartJobs();
    WaitStarted(*frames[0]);
    WaitStarted(*frames[1]);
    first.CancelJobs();
    EXPECT_TRUE(frames[0]->cancel);
    EXPECT_TRUE(frames[1]->cancel);
    for (int i = 4; i < 8; ++i) {
        EXPECT_FALSE(frames[i]->cancel) << i;
    }
    gate.Open();
    first.WaitIdle();
    second.WaitIdle();
    // The cancelled jobs 0 and 1 are still logged, since the fake renderer makes its entry once it
    // is past the gate.
    EXPECT_EQ(JobsComputed(log), (std::multiset<int>{0, 1, 4, 5, 6, 7}));
    EXPECT_EQ(second.PartsDone(), 4);
    EXPECT_TRUE(first.RunComplete());
}

// A renderer started again while its job still waits in a batch shared with others: only its
// own queued job is replaced.
TEST(RenderPool, ANewRunOfOneRendererReplacesOnlyItsQueuedJobs) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(1);
    RenderBatch batch(pool);
    FakeRenderer a(1, log, gate), b(2, log, gate), c(3, log, gate);
    // Only b is started through StartRender, which needs to know the batch; a and c are added to
    // it by hand.
    b.batch = &batch;
    for (FakeRenderer* r : {&a, &b, &c}) {
        batch.AddJob(r, 1);
    }
    batch.StartJobs();
    WaitStarted(a);
    b.StartRender();
    // The queued part of b is swapped for its new one, so the total stays at 3. Adding without
    // removing would give 4 and compute b twice.
    EXPECT_EQ(batch.PartsExpected(), 3);
    gate.Open();
    batch.WaitIdle();
    EXPECT_EQ(JobsComputed(log), (std::multiset<int>{1, 2, 3}));
    EXPECT_TRUE(b.done);
    EXPECT_TRUE(batch.RunComplete());
}

// Destroying a batch stops its renderers and waits until no worker holds one, even while a
// worker waits for this thread to handle its sent notice.
TEST(RenderPool, ABatchGoesOnlyWhenItsWorkersHaveLetGo) {
    SetUiThread();
    Log log;
    Gate gate;
    DoneCounter counter;
    RenderThreadPool pool(2);
    auto julia = std::make_unique<CJulia>(200, 100, counter.observer);
    // A high limit makes the render slow enough to be still under way, in all likelihood, when the
    // batch goes out of scope.
    julia->iterations = 100000;
    {
        RenderBatch batch(pool);
        julia->batch = &batch;
        julia->StartRender();
    }
    // Leaving the block ran the batch's destructor. The renderer outlives it, so its done flag can
    // be read, and both parts must have reported their end even if they were stopped.
    EXPECT_TRUE(pool.AllIdle());
    EXPECT_TRUE(julia->done);
    EXPECT_EQ(counter.done, 2);
}

// Renders two pictures in one pass each, then again with 1, 2, 3 and 7 workers. Neither width
// divides by 7 (123 = 7 * 17 + 4, 90 = 7 * 12 + 6), so uneven shares are covered as well.
TEST(RenderPool, PicturesDoNotDependOnTheWorkerCount) {
    SetUiThread();
    CMandelbrot reference(123, 77, nullptr);
    reference.blurMode = 2;
    reference.ZoomToRectangle(10, 10, 80, 60);
    reference.Render(0, 1);
    CJulia juliaReference(90, 50, nullptr);
    juliaReference.smoothColoring = 1;
    juliaReference.blurMode = 1;
    juliaReference.Render(0, 1);
    for (unsigned workers : {1u, 2u, 3u, 7u}) {
        RenderThreadPool pool(workers);
        RenderBatch batch(pool);
        CMandelbrot m(123, 77, nullptr);
        m.batch = &batch;
        m.blurMode = 2;
        m.ZoomToRectangle(10, 10, 80, 60);
        m.StartRender();
        CJulia j(90, 50, nullptr);
        j.batch = &batch;
        j.smoothColoring = 1;
        j.blurMode = 1;
        // The two renderers use the same batch in turn: the first run is waited for before the
        // second begins.
        batch.WaitIdle();
        j.StartRender();
        batch.WaitIdle();
        EXPECT_EQ(0, std::memcmp(m.pixels, reference.pixels, 123 * 77 * 3)) << workers;
        EXPECT_EQ(0, std::memcmp(j.pixels, juliaReference.pixels, 90 * 50 * 3)) << workers;
        EXPECT_TRUE(m.done);
        EXPECT_TRUE(j.done);
    }
}

namespace {
// Tells when it is freed.
class TrackedRenderer : public FakeRenderer {
  public:
    // The flag is held by reference and set from the destructor, so it has to stay alive until the
    // pool has freed the renderer.
    TrackedRenderer(Log& log, Gate& gate, std::atomic<bool>& freed)
        : FakeRenderer(0, log, gate), freed_(freed) {}
    ~TrackedRenderer() override { freed_ = true; }

  private:
    std::atomic<bool>& freed_;
};
}  // namespace

// A cancelled file render handed to the pool: the caller goes on at once; the renderer is
// freed when its worker has let go of it, and at once when no worker holds it.
TEST(RenderPool, AReleasedRendererIsFreedWhenItsWorkerLetsGo) {
    Log log;
    Gate gate;
    gate.Close();  // the worker is stuck in a step that does not look at cancel
    RenderThreadPool pool(1);
    std::atomic<bool> busyFreed{false}, queuedFreed{false};
    auto busy = std::make_unique<TrackedRenderer>(log, gate, busyFreed);
    // Keeps access to the renderer after its unique_ptr has been moved away. It is good only while
    // the closed gate keeps the worker, and so the renderer, in place.
    TrackedRenderer& busyRef = *busy;
    auto busyBatch = std::make_unique<RenderBatch>(pool);
    busyBatch->AddJob(busy.get(), 1);
    busyBatch->StartJobs();
    WaitStarted(busyRef);
    pool.ReleaseWhenIdle(std::move(busyBatch), std::move(busy));
    EXPECT_TRUE(busyRef.cancel);
    EXPECT_FALSE(busyFreed);
    // The call came back with the worker still stuck: the pool now owns one batch and renderer
    // that it cannot free yet.
    EXPECT_EQ(pool.Releasing(), 1);

    auto waiting = std::make_unique<TrackedRenderer>(log, gate, queuedFreed);
    auto waitingBatch = std::make_unique<RenderBatch>(pool);
    waitingBatch->AddJob(waiting.get(), 1);
    waitingBatch->StartJobs();  // queued behind the stuck one
    pool.ReleaseWhenIdle(std::move(waitingBatch), std::move(waiting));
    // This renderer was still queued, so it is gone by the time ReleaseWhenIdle returns, although
    // the only worker is stuck.
    EXPECT_TRUE(queuedFreed);

    gate.Open();
    // The test has to wait here, because the freed flags are locals and the pool writes to one of
    // them through the renderer's destructor.
    WaitServingSends([&] { return pool.Releasing() == 0; });
    EXPECT_TRUE(busyFreed);
    EXPECT_TRUE(pool.AllIdle());
}

TEST(RenderPool, StopAllGivesUpOnAStuckWorkerAfterItsGrace) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(2);
    // An idle pool has nothing to wait for, so even a grace of zero succeeds.
    EXPECT_TRUE(pool.StopAll(std::chrono::milliseconds(0)));
    RenderBatch batch(pool);
    FakeRenderer stuck(1, log, gate), queued(2, log, gate), other(3, log, gate);
    // The list order decides who runs: the two workers take stuck and other, and queued is left
    // waiting.
    for (FakeRenderer* r : {&stuck, &other, &queued}) {
        batch.AddJob(r, 1);
    }
    batch.StartJobs();
    WaitStarted(stuck);
    WaitStarted(other);
    // Neither worker can pass the gate within 20 ms, so the call reports failure, but it has set
    // their cancel flags and emptied the queue.
    EXPECT_FALSE(pool.StopAll(std::chrono::milliseconds(20)));
    EXPECT_TRUE(stuck.cancel);
    EXPECT_TRUE(other.cancel);
    gate.Open();
    // A pool that failed to stop in time can be asked again, and succeeds once its workers are
    // free to finish.
    EXPECT_TRUE(pool.StopAll(std::chrono::seconds(60)));
    EXPECT_FALSE(queued.started) << "dropped, not computed";
}

namespace {
// Records which thread computed each column; column 0 waits at the gate.
class ColumnLog : public CFractal {
  public:
    ColumnLog(int width, Gate& gate, std::shared_ptr<RenderObserver> observer = nullptr,
              bool helpable = false)
        : CFractal(width, 1, std::move(observer)), gate_(gate) {
        // AcceptHelp lets a worker that has no part of this renderer take over some of its
        // columns.
        if (helpable) {
            AcceptHelp();
        }
    }
    void FillBuiltinPalettes() override {}
    void RenderShare(const ColumnShare& share) override {
        RunColumns(share, [&](int x) {
            // The gate comes before the lock. Waiting at it with m held would stop the other
            // worker from logging its columns.
            if (x == 0) {
                gate_.Pass();
            }
            std::lock_guard g(m);
            byColumn[x] = std::this_thread::get_id();
            ++computed;
        });
    }
    std::mutex m;
    std::map<int, std::thread::id> byColumn;
    std::atomic<int> computed{0};

  private:
    Gate& gate_;
};
}  // namespace

// While one part is held up in its first chunk, the other part of the run, or a worker
// without a part of its own, computes every other column; the run still ends once, by its
// parts.
class ColumnSharing : public ::testing::TestWithParam<bool> {};

// The worker that gets column 0 is stuck with its first chunk. The other worker must compute the
// remaining width - chunk columns before the gate opens, either through its own part or by
// helping.
TEST_P(ColumnSharing, NoWorkerWaitsWhileColumnsAreLeft) {
    const bool oneFramePart = GetParam();
    SetUiThread();
    Gate gate;
    gate.Close();
    DoneCounter counter;
    RenderThreadPool pool(2);
    RenderBatch batch(pool);
    const int width = 200;
    ColumnLog r(width, gate, counter.observer, oneFramePart);
    // Taken from the engine's own rule, so the expected count follows if the chunk size changes.
    const int chunk = ColumnRun::ChunkColumns(width, r.CostlyColumns());
    r.batch = &batch;
    if (oneFramePart) {
        batch.AddJob(&r, 1);
        batch.StartJobs();
    } else {
        r.StartRender();
    }
    // The deadline turns a missing column into a failed check instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    WaitServingSends([&] {
        return r.computed >= width - chunk || std::chrono::steady_clock::now() >= deadline;
    });
    // Copied before the gate opens, since the held worker then adds its own chunk to the count.
    const int computedWhileHeld = r.computed;
    gate.Open();
    batch.WaitIdle();
    EXPECT_EQ(computedWhileHeld, width - chunk);
    ASSERT_EQ(r.byColumn.size(), static_cast<std::size_t>(width));
    const std::thread::id held = r.byColumn[0];
    for (int x = 0; x < width; ++x) {
        // Both sides are truth values: the held thread must have computed columns 0 to chunk - 1
        // and no others.
        EXPECT_EQ(r.byColumn[x] == held, x < chunk) << x;
    }
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(batch.RunComplete());
    PumpMessages();
    // A helper has no part, so it reports no end: one notice for the single frame, two for the
    // split run.
    EXPECT_EQ(counter.done, oneFramePart ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(RenderPool, ColumnSharing, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "OneFrameAndAHelper" : "TwoParts";
                         });

// A system that gives fewer threads than asked for (a process limit, memory for the stacks):
// the pool runs with those that started, and refuses only when not one does.
TEST(RenderPool, RunsWithTheThreadsThatStarted) {
    SetUiThread();
    CMandelbrot reference(64, 40, nullptr);
    reference.blurMode = 1;
    reference.Render(0, 1);
    for (unsigned given : {1u, 3u}) {
        unsigned started = 0;
        // Stands in for starting a thread. After the given number it throws the kind of error
        // std::thread throws when the system has no thread to give.
        auto start = [&](std::function<void()> loop) {
            if (started == given) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(loop));
        };
        RenderThreadPool pool(5, start);
        EXPECT_EQ(pool.workerCount, given);
        RenderBatch batch(pool);
        CMandelbrot view(64, 40, nullptr);
        view.batch = &batch;
        view.blurMode = 1;
        view.StartRender();
        // The run is split by the workers that exist, not by the 5 asked for; a part meant for a
        // missing worker might never be computed.
        EXPECT_EQ(batch.PartsExpected(), static_cast<int>(given));
        batch.WaitIdle();
        EXPECT_TRUE(view.done);
        EXPECT_EQ(0, std::memcmp(view.pixels, reference.pixels, 64 * 40 * 3)) << given;
    }
    auto none = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_THROW(RenderThreadPool(4, none), std::system_error);
}
