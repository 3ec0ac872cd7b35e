/*
 * Spreads the parts of jobs over worker threads that sleep on a semaphore each. StartJobs hands
 * parts to free workers and queues the rest; a worker runs its handed part, then queued ones, then
 * helps a part under way. The pool's lock guards the queue, the workers' slots and the batches'
 * counters, but is let go while a part computes. A batch's held_ counts its parts queued, handed
 * or running, helpers included, and the batch may be destroyed only once that is zero.
 */
#include "core/engine/render_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <system_error>

#include "core/messages/message_core.h"

// The affinity mask comes first, since a process may be confined to fewer processors than the
// machine has. The fallback may report 0 when it does not know, hence the minimum of 1.
unsigned RenderThreadPool::AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

RenderThreadPool::RenderThreadPool(unsigned count, const ThreadStarter& start)
    : workerCount(StartWorkers(count == 0 ? AvailableProcessors() : count, start)) {}

// Every Worker record exists before the first thread starts, because running workers walk workers_
// and must not see it grow. The result counts the threads that really started, and StartJobs hands
// parts to those alone.
unsigned RenderThreadPool::StartWorkers(unsigned count, const ThreadStarter& start) {
    for (unsigned w = 0; w < count; ++w) {
        workers_.push_back(std::make_unique<Worker>());
    }
    for (unsigned w = 0; w < count; ++w) {
        std::function<void()> loop = [this, w] { WorkerLoop(w); };
        try {
            threads_.push_back(start ? start(std::move(loop)) : std::thread(std::move(loop)));
        } catch (const std::system_error&) {
            // Without a single worker no part would ever run, so this failure goes to the caller.
            if (w == 0) {
                throw;
            }
            // A system short of threads (a process limit, memory for the stacks): the workers
            // that started do the work of all; the others never get a part.
            break;
        }
        ++running_;
    }
    return static_cast<unsigned>(threads_.size());
}

// No batch may be left except those given to ReleaseWhenIdle. Running parts are asked to stop,
// then every worker is woken to see stopping_ and leave its loop.
RenderThreadPool::~RenderThreadPool() {
    {
        std::lock_guard guard(lock_);
        assert(batches_ == static_cast<int>(releasing_.size()) && "a batch outlives its pool");
        stopping_ = true;
        CancelRunning(nullptr);
    }
    for (auto& worker : workers_) {
        worker->wakeUp.release();
    }
    // A part may be waiting for this thread to take in a notice, so a plain join could block both.
    // Sends are served until the last worker has left its loop; the joins after that are short.
    if (winsys::OnUiThread()) {
        winsys::WaitServingSends([this] { return running_.load() == 0; });
    }
    for (auto& thread : threads_) {
        thread.join();
    }
    releasing_.clear();
}

RenderThreadPool::Released::~Released() {
    batch.reset();  // first: it waits until no worker holds a part of it
    computed.reset();
}

// Gives up a batch without waiting for it. Queued parts are dropped and running ones cancelled; if
// a worker still holds one, the batch is parked in releasing_ and the worker that lets go of the
// last part destroys it.
void RenderThreadPool::ReleaseWhenIdle(std::unique_ptr<RenderBatch> batch,
                                       std::shared_ptr<void> computed) {
    assert(&batch->Pool() == this);
    auto released = std::make_unique<Released>();
    released->batch = std::move(batch);
    released->computed = std::move(computed);
    {
        std::lock_guard guard(lock_);
        RenderBatch* b = released->batch.get();
        b->added_.clear();
        DropQueued(b, nullptr);
        CancelRunning(b);
        if (b->held_ > 0) {
            releasing_.push_back(std::move(released));
            return;
        }
    }
    released.reset();  // nothing holds them; outside the lock, which the batch's end takes
}

int RenderThreadPool::Releasing() {
    std::lock_guard guard(lock_);
    return static_cast<int>(releasing_.size());
}

// Call with the lock held. The entry is moved out rather than destroyed here, because the batch's
// destructor takes the same lock. Null while parts are held, or when the batch was not given up.
std::unique_ptr<RenderThreadPool::Released> RenderThreadPool::TakeReleasable(
    const RenderBatch* batch) {
    if (batch->held_ > 0) {
        return nullptr;
    }
    for (auto it = releasing_.begin(); it != releasing_.end(); ++it) {
        if ((*it)->batch.get() == batch) {
            std::unique_ptr<Released> released = std::move(*it);
            releasing_.erase(it);
            return released;
        }
    }
    return nullptr;
}

// Cancels everything and waits at most the grace time. False means that some part was still
// queued, handed or running at the end; the pool itself stays usable, as stopping_ is not set.
bool RenderThreadPool::StopAll(std::chrono::milliseconds grace) {
    {
        std::lock_guard guard(lock_);
        DropQueued(nullptr, nullptr);
        CancelRunning(nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    auto over = [&] { return AllIdle() || std::chrono::steady_clock::now() >= deadline; };
    if (winsys::OnUiThread()) {
        winsys::WaitServingSends(over);
    } else {
        while (!over()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return AllIdle();
}

// A handed part counts as work even though its worker may not have woken yet.
bool RenderThreadPool::AllIdle() {
    std::lock_guard guard(lock_);
    if (!queue_.empty()) {
        return false;
    }
    return std::all_of(workers_.begin(), workers_.end(),
                       [](const auto& worker) { return !worker->handed && !worker->current; });
}

// The caller passes itself as the exception: its slots are still empty while it takes a task, so
// it would look idle. A surplus wake-up does no harm, as the worker finds nothing and sleeps
// again.
void RenderThreadPool::WakeIdle(unsigned except) {
    for (unsigned w = 0; w < workers_.size(); ++w) {
        const Worker& worker = *workers_[w];
        if (w != except && !worker.handed && !worker.current) {
            worker.wakeUp.release();
        }
    }
}

// Call with the lock held. Once JoinAsHelper has agreed, the job waits for this helper, so the
// task returned must be run. Parts that are helpers themselves are passed over.
std::unique_ptr<RenderThreadPool::Task> RenderThreadPool::HelpTask() {
    if (stopping_) {
        return nullptr;
    }
    for (const auto& worker : workers_) {
        for (const Task* part : {worker->current.get(), worker->handed.get()}) {
            // The job agrees only while none of its parts has taken its last chunk: they
            // then wait for the helper before they end the run, so the job outlives the help.
            if (part == nullptr || part->help || !part->job->JoinAsHelper()) {
                continue;
            }
            auto help = std::make_unique<Task>();
            help->firstColumn = part->firstColumn;
            help->columnStep = part->columnStep;
            help->help = true;
            help->workWaiting = &workWaiting_;
            help->batch = part->batch;
            help->job = part->job;
            help->run = part->run;
            help->reported = true;  // no part of the run's count
            // The helper holds the batch like a real part, so the batch cannot become idle under
            // it.
            ++part->batch->held_;
            return help;
        }
    }
    return nullptr;
}

// Counts a part once at most, and only for the run it was started in. If ClearJobs moves run_ from
// 3 to 4 while a part of run 3 computes, that part ends without raising partsDone_.
void RenderThreadPool::CountDone(Task& task) {
    if (task.reported) {
        return;
    }
    task.reported = true;
    if (task.run == task.batch->run_) {
        ++task.batch->partsDone_;
    }
}

void RenderThreadPool::Release(Task& task) {
    CountDone(task);  // nothing for a helper: it was never a part of the count
    --task.batch->held_;
    idleChanged_.notify_all();
}

// Call with the lock held; a null batch means all. Handed parts are included although they have
// not begun, and a job with several parts out is told once for each.
void RenderThreadPool::CancelRunning(const RenderBatch* batch) {
    for (auto& worker : workers_) {
        for (const Task* task : {worker->handed.get(), worker->current.get()}) {
            if (task != nullptr && (batch == nullptr || task->batch == batch)) {
                task->job->Cancel();
            }
        }
    }
}

// Call with the lock held; a null batch or job matches any. Each dropped part undoes what
// StartJobs did for it: the announcement to the job, the hold on the batch and, in the current
// run, the expected count.
void RenderThreadPool::DropQueued(const RenderBatch* batch, const PoolJob* job) {
    auto dropped = [&](const std::unique_ptr<Task>& task) {
        if ((batch != nullptr && task->batch != batch) || (job != nullptr && task->job != job)) {
            return false;
        }
        task->job->WithdrawPart();
        if (task->run == task->batch->run_) {
            --task->batch->expected_;
        }
        --task->batch->held_;
        return true;
    };
    // remove_if applies the predicate exactly once to each element, so its side effects on the
    // counters happen once per part.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), dropped), queue_.end());
    QueueChanged();
    idleChanged_.notify_all();
}

std::unique_ptr<RenderThreadPool::Task> RenderThreadPool::NextTask(unsigned w) {
    Worker& worker = *workers_[w];
    // Taken even while stopping: the job has counted this part as outstanding, and running it is
    // what ends it. Queued parts are left alone then.
    if (worker.handed) {
        return std::move(worker.handed);
    }
    if (stopping_ || queue_.empty()) {
        return nullptr;
    }
    std::unique_ptr<Task> task = std::move(queue_.front());
    queue_.pop_front();
    QueueChanged();
    // Workers asleep for want of work may help this part.
    WakeIdle(w);
    return task;
}

// One wake-up may lead to many parts: the loop goes on until there is neither a part to take nor
// one to help, and asks for real parts before helping each time.
void RenderThreadPool::WorkerLoop(unsigned w) {
    // Below the user-interface thread, so exploring stays smooth while pictures compute.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    Worker& worker = *workers_[w];
    for (;;) {
        worker.wakeUp.acquire();
        std::unique_lock guard(lock_);
        if (stopping_ && !worker.handed) {
            break;
        }
        for (std::unique_ptr<Task> next = NextTask(w); next || (next = HelpTask());
             next = NextTask(w)) {
            Task* task = next.get();
            // The slot owns the task while it runs and shows it to CancelRunning, HelpTask and
            // PartsDone.
            worker.current = std::move(next);
            guard.unlock();
            task->job->RunPart(*task);
            guard.lock();
            // Copied because the task is freed before the batch is looked up. The lock stays held
            // from Release to TakeReleasable; in between, a waiting owner could otherwise destroy
            // the batch.
            const RenderBatch* batch = task->batch;
            Release(*task);
            worker.current.reset();
            if (std::unique_ptr<Released> released = TakeReleasable(batch)) {
                // The batch's destructor locks the pool, so it must run without the lock.
                guard.unlock();
                released.reset();
                guard.lock();
            }
        }
    }
    --running_;
}

RenderBatch::RenderBatch(RenderThreadPool& pool) : pool_(pool) {
    std::lock_guard guard(pool_.lock_);
    ++pool_.batches_;
}

// Waits until no worker holds a part, so the jobs, kept as plain pointers, must live until this
// returns.
RenderBatch::~RenderBatch() {
    CancelJobs();
    WaitIdle();
    std::lock_guard guard(pool_.lock_);
    --pool_.batches_;
}

// Call with the lock held. The new number keeps parts still computing from an earlier run out of
// the fresh counters.
void RenderBatch::NewRun() {
    ++run_;
    expected_ = 0;
    partsDone_ = 0;
}

// Running parts are not cancelled; they finish, but no longer count.
void RenderBatch::ClearJobs() {
    std::lock_guard guard(pool_.lock_);
    pool_.DropQueued(this, nullptr);
    added_.clear();
    NewRun();
}

// The counters restart only when the batch holds nothing. Otherwise other jobs' parts may be under
// way, and a new run number would lose their ends.
void RenderBatch::ClearJobs(const PoolJob* job) {
    std::lock_guard guard(pool_.lock_);
    pool_.DropQueued(this, job);
    std::erase_if(added_, [&](const Job& added) { return added.job == job; });
    if (held_ == 0) {
        NewRun();
    }
}

// Nothing starts before StartJobs. A count of -1 means one part per started worker: 6 parts with 6
// workers.
void RenderBatch::AddJob(PoolJob* job, int parts) {
    assert(job != nullptr);
    assert((parts >= 1 || parts == -1) && "a job has at least one part");
    std::lock_guard guard(pool_.lock_);
    added_.push_back({job, parts == -1 ? static_cast<int>(pool_.workerCount) : parts});
}

void RenderBatch::StartJobs() {
    std::vector<std::unique_ptr<RenderThreadPool::Task>> parts;
    std::vector<unsigned> woken;
    {
        std::lock_guard guard(pool_.lock_);
        for (const Job& job : added_) {
            // A second run of a renderer while the first still computes would write the same
            // pixels from two threads.
            assert(job.job->PartsOutstanding() == 0 && "the renderer is still computing");
            for (int k = 0; k < job.parts; ++k) {
                auto task = std::make_unique<RenderThreadPool::Task>();
                task->workWaiting = &pool_.workWaiting_;
                task->batch = this;
                task->job = job.job;
                // With 4 parts, part 1 gets columns 1, 5, 9 and so on; a single part gets every
                // column.
                task->firstColumn = job.parts > 1 ? k : 0;
                task->columnStep = job.parts > 1 ? job.parts : 1;
                task->run = run_;
                // Every part is announced before any starts, so the run's end (blur, done)
                // comes with its last part whatever order the parts end in.
                job.job->BeginPart();
                parts.push_back(std::move(task));
            }
        }
        added_.clear();
        // Added rather than set, since a second StartJobs without ClearJobs continues the same
        // run.
        expected_ += static_cast<int>(parts.size());
        held_ += static_cast<int>(parts.size());
        std::size_t next = 0;
        for (unsigned w = 0; w < pool_.workerCount && next < parts.size(); ++w) {
            RenderThreadPool::Worker& worker = *pool_.workers_[w];
            if (!worker.handed && !worker.current) {
                // With 4 workers, one of them busy, and 5 parts, three are handed out here and two
                // go to the queue.
                worker.handed = std::move(parts[next++]);
                woken.push_back(w);
            }
        }
        // Ahead of other batches' waiting parts: the latest request is the one someone
        // waits for (a view render started while an animation's frames are queued).
        pool_.queue_.insert(pool_.queue_.begin(), std::make_move_iterator(parts.begin() + next),
                            std::make_move_iterator(parts.end()));
        pool_.QueueChanged();
        // Workers left without a part help the ones that took theirs.
        if (next == parts.size() && next > 0) {
            for (unsigned w = 0; w < pool_.workerCount; ++w) {
                const RenderThreadPool::Worker& worker = *pool_.workers_[w];
                if (!worker.handed && !worker.current) {
                    woken.push_back(w);
                }
            }
        }
    }
    // Woken after the lock is released, so that the workers do not run straight into it. Their
    // parts are already in place.
    for (unsigned w : woken) {
        pool_.workers_[w]->wakeUp.release();
    }
}

// Returns without waiting: parts under way end at their job's next check, and WaitIdle tells when.
void RenderBatch::CancelJobs() {
    std::lock_guard guard(pool_.lock_);
    pool_.DropQueued(this, nullptr);
    added_.clear();
    pool_.CancelRunning(this);
}

bool RenderBatch::Idle() const {
    std::lock_guard guard(pool_.lock_);
    return held_ == 0;
}

// The user-interface thread must keep serving sends, as a part may need its notice taken in before
// it can end. Other threads sleep until Release or DropQueued signals a change.
void RenderBatch::WaitIdle() {
    if (winsys::OnUiThread()) {
        winsys::WaitServingSends([this] { return Idle(); });
        return;
    }
    std::unique_lock guard(pool_.lock_);
    pool_.idleChanged_.wait(guard, [this] { return held_ == 0; });
}

int RenderBatch::PartsExpected() const {
    std::lock_guard guard(pool_.lock_);
    return expected_;
}

// A part delivering its notice is still in its worker's slot and not yet in partsDone_. With 4
// parts, 3 released and the last one ending, the result is 3 + 1 = 4. Helpers are marked reported
// from the start, so they do not count.
int RenderBatch::PartsDone() const {
    std::lock_guard guard(pool_.lock_);
    // With the parts under way that are past their end, about to deliver their notice.
    int ending = 0;
    for (const auto& worker : pool_.workers_) {
        const RenderThreadPool::Task* task = worker->current.get();
        if (task != nullptr && task->batch == this && task->run == run_ && !task->reported &&
            task->ending.load()) {
            ++ending;
        }
    }
    return partsDone_ + ending;
}
