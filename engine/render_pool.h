// The worker threads that compute renderer runs: a job is a renderer and the number of parts
// its picture is split into (1: the whole picture on one worker; N: every N-th column each).
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class CFractal;

class RenderThreadPool {
  public:
    struct Job {
        CFractal* renderer = nullptr;
        int parts = 1;
    };

    // workerCount 0: one worker per processor this process may run on.
    explicit RenderThreadPool(unsigned workerCount = 0);
    // Cancels what is running and waits for the workers (serving their sent messages when
    // called on the user-interface thread).
    ~RenderThreadPool();
    RenderThreadPool(const RenderThreadPool&) = delete;
    RenderThreadPool& operator=(const RenderThreadPool&) = delete;

    void ClearJobs();
    // parts -1 means one part per worker.
    void AddJob(CFractal* renderer, int parts);
    void StartJobs();
    void CancelJobs();

    // True while no worker has a job (for waiting in tests and at shut-down).
    bool AllIdle();

    static unsigned AvailableProcessors();

    const unsigned workerCount;

  private:
    void WorkerLoop(unsigned w);
    // Gives worker w its next job; false when it is to sleep.
    bool TakeNextJob(unsigned w);
    // Under the lock: makes job the current one of worker w.
    void HandOut(unsigned w, const Job& job);
    // Under the lock: asks every renderer a worker holds to stop.
    void CancelRunning();

    std::mutex lock_;
    std::vector<Job> jobs_;
    int jobCount_ = 0;
    int nextJob_ = 0;
    std::vector<Job> currentJobs_;
    std::vector<char> workerIdle_;
    // What each worker is computing now; differs from currentJobs_ while a handed-out job waits
    // for a worker that is still busy with an earlier one.
    std::vector<CFractal*> computing_;
    // Jobs given by StartJobs that the worker has not picked up yet, one wake-up each, taken in
    // order before any other: a batch started twice while it is busy loses neither.
    std::vector<std::deque<Job>> pending_;
    std::vector<std::unique_ptr<std::counting_semaphore<>>> wakeUps_;
    std::vector<std::thread> workers_;
    std::atomic<int> running_{0};
    bool stopping_ = false;
};

// The program's one pool; renderers start their runs on it. Set by whoever creates the pool.
inline RenderThreadPool* renderPool = nullptr;
