/*
 * Runs renderers on a fixed set of threads, each sleeping on its own semaphore. StartJobs gives
 * every worker at most one job, queues it in pending_ and wakes the worker; after rendering, the
 * worker asks TakeNextJob for more until it is told to sleep. One mutex guards the job lists and
 * worker states, but is not held while rendering. A batch is set up by ClearJobs, then AddJob,
 * then StartJobs.
 */
#include "engine/render_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "engine/fractal.h"
#include "winsys/message_core.h"

unsigned RenderThreadPool::AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts just the processors this process may use; hardware_concurrency is
    // the fallback and may return 0, hence the minimum of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

RenderThreadPool::RenderThreadPool(unsigned count)
    : workerCount(count == 0 ? AvailableProcessors() : count),
      currentJobs_(workerCount),
      workerIdle_(workerCount, 1),
      computing_(workerCount, nullptr),
      pending_(workerCount) {
    // All semaphores and the running count must be ready before the first thread starts, as a
    // worker uses its semaphore at once.
    for (unsigned w = 0; w < workerCount; ++w) {
        wakeUps_.push_back(std::make_unique<std::counting_semaphore<>>(0));
    }
    running_ = static_cast<int>(workerCount);
    for (unsigned w = 0; w < workerCount; ++w) {
        workers_.emplace_back([this, w] { WorkerLoop(w); });
    }
}

RenderThreadPool::~RenderThreadPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
        jobCount_ = 0;
        CancelRunning();
    }
    // Sleeping workers need a wake-up to see stopping_; busy ones find it when they next come
    // round.
    for (auto& wake : wakeUps_) {
        wake->release();
    }
    // A worker may be waiting for this thread to answer a sent message, so a plain join here could
    // deadlock.
    if (winsys::OnUiThread()) {
        winsys::WaitServingSends([this] { return running_.load() == 0; });
    }
    for (auto& worker : workers_) {
        worker.join();
    }
}

void RenderThreadPool::ClearJobs() {
    std::lock_guard guard(lock_);
    jobs_.clear();
    jobCount_ = 0;
    // Only this call rewinds nextJob_, so without it TakeNextJob could pass over jobs of a new
    // batch.
    nextJob_ = 0;
}

void RenderThreadPool::AddJob(CFractal* renderer, int parts) {
    std::lock_guard guard(lock_);
    jobs_.push_back({renderer, parts == -1 ? static_cast<int>(workerCount) : parts});
    ++jobCount_;
}

void RenderThreadPool::HandOut(unsigned w, const Job& job) {
    currentJobs_[w] = job;
    workerIdle_[w] = 0;
    ++nextJob_;
    job.renderer->BeginPart();
}

void RenderThreadPool::StartJobs() {
    std::vector<unsigned> woken;
    {
        std::lock_guard guard(lock_);
        const int count = static_cast<int>(jobs_.size());
        int i = 0;
        for (unsigned w = 0; w < workerCount; ++w) {
            const int wi = static_cast<int>(w);
            // Single-part jobs go one to a worker, while a split job goes to every worker left,
            // since i stays put. Three single jobs on two workers: 0 and 1 start now, and nextJob_
            // is 2, so TakeNextJob hands out job 2 later.
            if (wi < count && jobs_[wi].parts == 1) {
                HandOut(w, jobs_[wi]);
                ++i;
            } else if (i < count) {
                HandOut(w, jobs_[i]);
            } else {
                continue;
            }
            pending_[w].push_back(currentJobs_[w]);
            woken.push_back(w);
        }
    }
    // Released after the unlock, so woken workers don't run straight into a held lock; each
    // release matches one entry in pending_.
    for (unsigned w : woken) {
        wakeUps_[w]->release();
    }
}

void RenderThreadPool::CancelJobs() {
    std::lock_guard guard(lock_);
    jobs_.clear();
    jobCount_ = 0;
    CancelRunning();
}

void RenderThreadPool::CancelRunning() {
    for (unsigned w = 0; w < workerCount; ++w) {
        if (!workerIdle_[w]) {
            currentJobs_[w].renderer->cancel = true;
        }
        if (computing_[w] != nullptr) {
            computing_[w]->cancel = true;
        }
        // Queued jobs are flagged but not removed, because their wake-ups are already counted and
        // the worker will still take them.
        for (const Job& job : pending_[w]) {
            job.renderer->cancel = true;
        }
    }
}

bool RenderThreadPool::AllIdle() {
    std::lock_guard guard(lock_);
    return std::all_of(workerIdle_.begin(), workerIdle_.end(), [](char idle) { return idle; });
}

bool RenderThreadPool::TakeNextJob(unsigned w) {
    std::lock_guard guard(lock_);
    workerIdle_[w] = 1;
    computing_[w] = nullptr;
    if (!pending_[w].empty()) {
        workerIdle_[w] = 0;  // its next job is already handed out
        // The worker goes back to its semaphore, where the release for that pending job lets it
        // through.
        return false;
    }
    if (stopping_ || nextJob_ >= jobCount_) {
        return false;
    }
    HandOut(w, jobs_[nextJob_]);
    return true;
}

void RenderThreadPool::WorkerLoop(unsigned w) {
    // Below the user-interface thread, so exploring stays smooth while pictures compute.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    for (;;) {
        wakeUps_[w]->acquire();
        Job job;
        {
            std::lock_guard guard(lock_);
            // Checked before the queue is read: the destructor's wake-up comes without a pending
            // job, so front() could meet an empty queue.
            if (stopping_) {
                break;
            }
            job = pending_[w].front();
            pending_[w].pop_front();
            computing_[w] = job.renderer;
        }
        for (;;) {
            if (job.parts <= 1) {
                job.renderer->Render(0, 1);
            } else {
                // The worker's number is its first column: with 4 parts, worker 1 computes columns
                // 1, 5, 9 and so on.
                job.renderer->Render(static_cast<int>(w), job.parts);
            }
            if (!TakeNextJob(w)) {
                break;
            }
            std::lock_guard guard(lock_);
            job = currentJobs_[w];
            computing_[w] = job.renderer;
        }
    }
    // The destructor's wait on the user-interface thread ends when this count reaches 0.
    --running_;
}
