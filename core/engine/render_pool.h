// The worker threads that compute renderer runs, and the batches their callers hand work in.
// A job (pool_job.h, a renderer's runs) is computed in a number of parts, each one call on a
// worker; workers with nothing of their own help a part under way when its job takes help.
// Each caller (the view's run, a file render, an animation's frames) owns a RenderBatch, so one
// caller's clear or cancel never touches another caller's jobs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "core/engine/pool_job.h"

class RenderBatch;

class RenderThreadPool {
  public:
    // Starts a thread running the function it is given; throws std::system_error when the
    // system has no thread to give.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // workerCount 0: one worker per processor this process may run on. When the system gives
    // fewer threads, the pool runs with those that started; it throws std::system_error only
    // when not one starts.
    explicit RenderThreadPool(unsigned workerCount = 0, const ThreadStarter& start = {});
    // Cancels what is running and waits for the workers (serving their sent messages when
    // called on the user-interface thread). Every batch must be gone before.
    ~RenderThreadPool();
    RenderThreadPool(const RenderThreadPool&) = delete;
    RenderThreadPool& operator=(const RenderThreadPool&) = delete;

    // True while no worker has a part of any batch, and none waits.
    bool AllIdle();

    // Takes over a batch that nobody waits for any more, with what its jobs compute (a
    // cancelled file render's renderer): cancels its jobs and frees both as soon as no worker
    // holds a part of them, at once when none does. The caller goes on at once.
    void ReleaseWhenIdle(std::unique_ptr<RenderBatch> batch, std::shared_ptr<void> computed);
    // Batches taken over that are not freed yet.
    int Releasing();

    // Drops every queued part and asks every running one to stop, then waits up to grace
    // (serving sent messages on the user-interface thread) for the workers to let go. False
    // when one still holds a part: a worker stuck in a slow step.
    bool StopAll(std::chrono::milliseconds grace);

    static unsigned AvailableProcessors();

  private:
    friend class RenderBatch;

    // One part of a job, with the context the job computes it in.
    struct Task : PartContext {
        RenderBatch* batch = nullptr;
        PoolJob* job = nullptr;
        std::uint64_t run = 0;  // the batch's run the part belongs to
        bool reported = false;  // counted in the batch's partsDone_ already
    };
    struct Worker {
        mutable std::counting_semaphore<> wakeUp{0};
        // The part handed to this worker while it slept, not yet picked up.
        std::unique_ptr<Task> handed;
        // The part it computes now.
        std::unique_ptr<Task> current;
    };

    // Starts up to count workers; returns how many started.
    unsigned StartWorkers(unsigned count, const ThreadStarter& start);
    void WorkerLoop(unsigned w);
    // Under the lock: the next part for worker w (handed to it or first in the queue), or
    // null when it is to sleep.
    std::unique_ptr<Task> NextTask(unsigned w);
    // Under the lock: chunks of a run under way for a worker with nothing of its own, or
    // null.
    std::unique_ptr<Task> HelpTask();
    // Under the lock: wakes the workers that sleep for want of work, but for worker except.
    void WakeIdle(unsigned except);
    // Under the lock: after the queue changed.
    void QueueChanged() { workWaiting_ = !queue_.empty(); }
    // Under the lock: the part a worker let go of.
    void Release(Task& task);
    // Under the lock: counts the part done for its batch once.
    void CountDone(Task& task);
    // Under the lock: asks the renderers of the batch's handed-out and running parts to stop;
    // every batch when batch is null.
    void CancelRunning(const RenderBatch* batch);
    // Under the lock: removes the parts that no worker holds yet: of every batch when batch
    // is null, only those of job unless it is null.
    void DropQueued(const RenderBatch* batch, const PoolJob* job);
    struct Released {
        std::unique_ptr<RenderBatch> batch;
        std::shared_ptr<void> computed;
        ~Released();
    };
    // Under the lock: the taken-over batch, once no worker holds a part of it.
    std::unique_ptr<Released> TakeReleasable(const RenderBatch* batch);

    std::mutex lock_;
    std::condition_variable idleChanged_;      // a part was let go of or dropped
    std::deque<std::unique_ptr<Task>> queue_;  // parts no worker holds yet, in hand-out order
    std::atomic<bool> workWaiting_{false};     // queue_ is not empty
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
    std::atomic<int> running_{0};
    bool stopping_ = false;
    int batches_ = 0;
    std::vector<std::unique_ptr<Released>> releasing_;

  public:
    // After the state the workers use: the threads that started.
    const unsigned workerCount;
};

// One caller's jobs on the pool. Calls on the user-interface thread, in the order ClearJobs,
// AddJob..., StartJobs; CancelJobs at any time.
class RenderBatch {
  public:
    explicit RenderBatch(RenderThreadPool& pool);
    // CancelJobs, then waits (serving sent messages when on the user-interface thread) until
    // no worker holds a renderer of this batch.
    ~RenderBatch();
    RenderBatch(const RenderBatch&) = delete;
    RenderBatch& operator=(const RenderBatch&) = delete;

    // Drops this batch's queued jobs and starts counting a new run.
    void ClearJobs();
    // Drops only job's queued parts; a new run when nothing else of the batch is left.
    void ClearJobs(const PoolJob* job);
    // parts -1: one part per worker. Takes effect at the next StartJobs.
    void AddJob(PoolJob* job, int parts);
    // A renderer's runs, through its job.
    template <typename Renderer>
    void AddJob(Renderer* renderer, int parts) {
        AddJob(&renderer->job, parts);
    }
    // Hands the added jobs out: a part to each idle worker, the rest queued ahead of other
    // batches' waiting parts, in the order they were added.
    void StartJobs();
    // Drops this batch's queued jobs and cancels the parts its workers hold.
    void CancelJobs();

    // None of its jobs waits or runs.
    bool Idle() const;
    // Waits for Idle(), serving sent messages on the user-interface thread.
    void WaitIdle();
    // Parts of the current run (since the last ClearJobs) that were started and not dropped,
    // and those of them that have ended (counted from just before their completion notice).
    int PartsExpected() const;
    int PartsDone() const;
    // Every started part of the current run has ended (also when none was started).
    bool RunComplete() const { return PartsDone() == PartsExpected(); }

    RenderThreadPool& Pool() const { return pool_; }

  private:
    friend class RenderThreadPool;
    struct Job {
        PoolJob* job;
        int parts;
    };
    // Under the pool's lock.
    void NewRun();

    RenderThreadPool& pool_;
    std::vector<Job> added_;
    std::uint64_t run_ = 0;
    int expected_ = 0;
    int partsDone_ = 0;
    int held_ = 0;  // parts queued, handed out or running
};
