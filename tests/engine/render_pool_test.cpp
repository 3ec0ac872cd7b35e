/*
 * Checks how the render pool shares work among its threads: one picture split into interleaved
 * columns, or a list of whole frames handed out in order. FakeRenderer stands in for a real
 * renderer, recording each call in a Log and waiting at a Gate, so a test can hold workers in the
 * middle of a job and look at the state. Tests wait for the pool to be idle before they read the
 * log, which they then do without its lock. StartRender finds the pool through the global
 * renderPool, so tests that use it set the pointer first and clear it before the pool is
 * destroyed.
 */
#include "engine/render_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/julia.h"
#include "engine/mandelbrot.h"
#include "winsys/private_messages.h"

using namespace winsys;

namespace {

// Lets renders start only when the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    // Open from the start, so tests that need no holding can ignore the gate.
    bool open = true;
    void Close() {
        std::lock_guard g(m);
        open = false;
    }
    void Open() {
        {
            // The flag changes under the mutex, so a thread between testing it and going to sleep
            // cannot miss the change. The inner block releases the mutex before the waiters are
            // woken.
            std::lock_guard g(m);
            open = true;
        }
        cv.notify_all();
    }
    void Pass() {
        std::unique_lock g(m);
        // The predicate returns at once if the gate is already open and sends spurious wakeups
        // back to sleep.
        cv.wait(g, [&] { return open; });
    }
};

struct Call {
    int job, first, step;
    std::thread::id thread;
};

struct Log {
    std::mutex m;
    std::vector<Call> calls;
};

// A renderer that records each Render call and waits at the gate first; it computes nothing
// but otherwise ends its part like the real renderers.
class FakeRenderer : public CFractal {
  public:
    // Log and gate are held by reference and must outlive any Render call; the tests declare them
    // before the renderers.
    FakeRenderer(int id, Log& log, Gate& gate, HWND notify = nullptr)
        : CFractal(20, 1, notify), id_(id), log_(log), gate_(gate) {}
    void FillBuiltinPalettes() override {}
    void Render(int first, int step) override {
        // Set before the gate, so a test can see that a worker has taken this job while it is
        // still held there.
        started = true;
        gate_.Pass();
        {
            std::lock_guard g(log_.m);
            log_.calls.push_back({id_, first, step, std::this_thread::get_id()});
        }
        RunColumns(first, step, false, [](int) {});
    }
    // Atomic because the test thread polls it while a worker sets it.
    std::atomic<bool> started{false};

  private:
    int id_;
    Log& log_;
    Gate& gate_;
};

void WaitIdle(RenderThreadPool& pool) {
    WaitServingSends([&] { return pool.AllIdle(); });
}

struct DoneCounter : MessageTarget {
    int done = 0;
    // Members are initialised in order, so the count is zero before the window is registered and
    // messages can arrive.
    HWND handle = RegisterWindow(this);
    ~DoneCounter() { UnregisterWindow(handle); }
    LRESULT HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
        // The comparison adds 1 for a finished part and 0 for other messages.
        done += message == WM_COMPUTE_DONE;
        return 0;
    }
};

}  // namespace

TEST(RenderPool, CountsTheProcessorsItMayUse) {
    EXPECT_GE(RenderThreadPool::AvailableProcessors(), 1u);
    // A process may be confined to fewer processors than the machine has, so only the bounds can
    // be checked.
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
    renderPool = &pool;
    FakeRenderer r(0, log, gate, counter.handle);
    r.StartRender();
    EXPECT_FALSE(r.done);  // a run under way is never mistaken for a finished one
    WaitIdle(pool);
    renderPool = nullptr;
    // The completion messages are counted only once they are delivered here. Each of the four
    // parts sends one.
    PumpMessages();
    EXPECT_EQ(counter.done, 4);
    EXPECT_TRUE(r.done);
    std::set<int> firsts;
    std::set<std::thread::id> threads;
    for (const Call& c : log.calls) {
        // Step 4 with first columns 0 to 3 covers the 20 columns without overlap; the part
        // starting at 1 takes 1, 5, 9, 13 and 17.
        EXPECT_EQ(c.step, 4);
        firsts.insert(c.first);
        threads.insert(c.thread);
    }
    EXPECT_EQ(firsts, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(threads.size(), 4u);
}

TEST(RenderPool, OneWorkerComputesTheWholePicture) {
    Log log;
    Gate gate;
    RenderThreadPool pool(1);
    renderPool = &pool;
    FakeRenderer r(0, log, gate);
    r.StartRender();
    WaitIdle(pool);
    renderPool = nullptr;
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, 0);
    EXPECT_EQ(log.calls[0].step, 1);
}

TEST(RenderPool, SingleJobsGoOutInListOrder) {
    Log log;
    // One gate per frame lets the test choose which worker finishes next. They are held by pointer
    // because a Gate cannot be moved and the frames keep references to them.
    std::vector<std::unique_ptr<Gate>> gates;
    RenderThreadPool pool(4);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    pool.ClearJobs();
    for (int i = 0; i < 10; ++i) {
        gates.push_back(std::make_unique<Gate>());
        gates.back()->Close();
        frames.push_back(std::make_unique<FakeRenderer>(i, log, *gates.back()));
        pool.AddJob(frames.back().get(), 1);
    }
    auto waitStarted = [&](int i) {
        // There is no timeout: a job that never starts hangs the test here.
        while (!frames[i]->started) {
            std::this_thread::yield();
        }
    };
    pool.StartJobs();
    // Workers 0 to 3 hold jobs 0 to 3; each job after them goes to the worker that finishes.
    for (int i = 0; i < 4; ++i) {
        waitStarted(i);
    }
    // With next = 4, jobs 4 to 9 must not have started; opening gate 0 then frees one worker,
    // which has to take job 4.
    for (int next = 4; next < 10; ++next) {
        for (int i = next; i < 10; ++i) {
            EXPECT_FALSE(frames[i]->started) << i;
        }
        gates[next - 4]->Open();
        waitStarted(next);
    }
    // Gates 0 to 5 are open by now; this releases the last four jobs, and opening a gate twice
    // does no harm.
    for (auto& gate : gates) {
        gate->Open();
    }
    WaitIdle(pool);
    ASSERT_EQ(log.calls.size(), 10u);
    std::map<int, std::thread::id> threadOf;
    for (const Call& c : log.calls) {
        EXPECT_EQ(c.step, 1);
        threadOf[c.job] = c.thread;
    }
    for (int i = 4; i < 10; ++i) {
        // Job 4 must run on job 0's thread, and job 8 on job 4's, because only that worker was
        // free at the time.
        EXPECT_EQ(threadOf[i], threadOf[i - 4]) << i;
    }
    for (auto& f : frames) {
        EXPECT_TRUE(f->done);
    }
}

TEST(RenderPool, CancelStopsRunningFramesAndDropsWaitingOnes) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(4);
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    pool.ClearJobs();
    for (int i = 0; i < 8; ++i) {
        frames.push_back(std::make_unique<FakeRenderer>(i, log, gate));
        pool.AddJob(frames.back().get(), 1);
    }
    pool.StartJobs();
    for (int i = 0; i < 4; ++i) {
        while (!frames[i]->started) {
            std::this_thread::yield();
        }
    }
    pool.CancelJobs();
    // The gate is still closed, so CancelJobs must set the flags and return without waiting for
    // the running frames.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(frames[i]->cancel) << i;
    }
    gate.Open();
    WaitIdle(pool);
    // The four held frames are still logged, since the fake records its call without looking at
    // the cancel flag.
    EXPECT_EQ(log.calls.size(), 4u);
    for (int i = 4; i < 8; ++i) {
        EXPECT_FALSE(frames[i]->started);
    }
}

TEST(RenderPool, ANewBatchWhileWorkersAreBusyIsComputedOnce) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(3);
    FakeRenderer old(100, log, gate);
    pool.ClearJobs();
    pool.AddJob(&old, 1);
    pool.StartJobs();
    while (!old.started) {
        std::this_thread::yield();
    }
    std::vector<std::unique_ptr<FakeRenderer>> frames;
    // The list is replaced while a worker is still inside the old job, which must finish
    // undisturbed.
    pool.ClearJobs();
    for (int i = 0; i < 7; ++i) {
        frames.push_back(std::make_unique<FakeRenderer>(i, log, gate));
        pool.AddJob(frames.back().get(), 1);
    }
    pool.StartJobs();
    gate.Open();
    WaitIdle(pool);
    // A multiset keeps duplicates, so a job computed twice would show.
    std::multiset<int> jobs;
    for (const Call& c : log.calls) {
        jobs.insert(c.job);
    }
    EXPECT_EQ(jobs, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 100}));
}

TEST(RenderPool, TwoBatchesHandedToABusyWorkerAreBothComputed) {
    Log log;
    Gate gate;
    gate.Close();
    RenderThreadPool pool(1);
    FakeRenderer old(100, log, gate), first(1, log, gate), second(2, log, gate);
    for (FakeRenderer* r : {&old, &first, &second}) {
        pool.ClearJobs();
        pool.AddJob(r, 1);
        pool.StartJobs();
        // Waits only in the first pass; later the flag is already set, so both new batches arrive
        // while the sole worker is held.
        while (!old.started) {
            std::this_thread::yield();
        }
    }
    gate.Open();
    WaitIdle(pool);
    std::multiset<int> jobs;
    for (const Call& c : log.calls) {
        jobs.insert(c.job);
    }
    EXPECT_EQ(jobs, (std::multiset<int>{1, 2, 100}));
    EXPECT_TRUE(first.done);
    EXPECT_TRUE(second.done);
}

TEST(RenderPool, PicturesDoNotDependOnTheWorkerCount) {
    SetUiThread();
    CMandelbrot reference(123, 77, nullptr);
    reference.blurMode = 2;
    reference.ZoomToRectangle(10, 10, 80, 60);
    // The reference is computed on this thread alone, before any pool exists.
    reference.Render(0, 1);
    CJulia juliaReference(90, 50, nullptr);
    juliaReference.smoothColoring = 1;
    juliaReference.blurMode = 1;
    juliaReference.Render(0, 1);
    // The counts divide the widths both evenly and unevenly: 123 columns make 41 each for three
    // workers, but leave 4 over for seven.
    for (unsigned workers : {1u, 2u, 3u, 7u}) {
        RenderThreadPool pool(workers);
        renderPool = &pool;
        CMandelbrot m(123, 77, nullptr);
        m.blurMode = 2;
        m.ZoomToRectangle(10, 10, 80, 60);
        m.StartRender();
        CJulia j(90, 50, nullptr);
        j.smoothColoring = 1;
        j.blurMode = 1;
        // The first picture is finished before the second one is handed to the same pool.
        WaitIdle(pool);
        j.StartRender();
        WaitIdle(pool);
        renderPool = nullptr;
        // The pictures must agree in each byte. Neighbouring columns come from different workers,
        // so a blur that mixed in unfinished ones would show here.
        EXPECT_EQ(0, std::memcmp(m.pixels, reference.pixels, 123 * 77 * 3)) << workers;
        EXPECT_EQ(0, std::memcmp(j.pixels, juliaReference.pixels, 90 * 50 * 3)) << workers;
        EXPECT_TRUE(m.done);
        EXPECT_TRUE(j.done);
    }
}
