#include "core/engine/render_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>

#include "core/engine/fractal.h"
#include "core/messages/message_core.h"

thread_local RenderThreadPool* RenderThreadPool::threadPool_ = nullptr;
thread_local RenderThreadPool::Task* RenderThreadPool::threadTask_ = nullptr;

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

RenderThreadPool::RenderThreadPool(unsigned count)
    : workerCount(count == 0 ? AvailableProcessors() : count) {
    for (unsigned w = 0; w < workerCount; ++w) {
        workers_.push_back(std::make_unique<Worker>());
    }
    running_ = static_cast<int>(workerCount);
    for (unsigned w = 0; w < workerCount; ++w) {
        threads_.emplace_back([this, w] { WorkerLoop(w); });
    }
}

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
    if (winsys::OnUiThread()) {
        winsys::WaitServingSends([this] { return running_.load() == 0; });
    }
    for (auto& thread : threads_) {
        thread.join();
    }
    releasing_.clear();
}

RenderThreadPool::Released::~Released() {
    batch.reset();  // first: it waits until no worker holds the renderer
    renderer.reset();
}

void RenderThreadPool::ReleaseWhenIdle(std::unique_ptr<RenderBatch> batch,
                                       std::unique_ptr<CFractal> renderer) {
    assert(&batch->Pool() == this);
    auto released = std::make_unique<Released>();
    released->batch = std::move(batch);
    released->renderer = std::move(renderer);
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

bool RenderThreadPool::AllIdle() {
    std::lock_guard guard(lock_);
    if (!queue_.empty()) {
        return false;
    }
    return std::all_of(workers_.begin(), workers_.end(),
                       [](const auto& worker) { return !worker->handed && !worker->current; });
}

void RenderThreadPool::PartEnding() {
    if (threadTask_ == nullptr) {
        return;
    }
    std::lock_guard guard(threadPool_->lock_);
    threadPool_->CountDone(*threadTask_);
}

bool RenderThreadPool::ComputesHere(const CFractal* renderer) {
    return threadTask_ != nullptr && threadTask_->renderer == renderer;
}

bool RenderThreadPool::HelpingHere() {
    return threadTask_ != nullptr && threadTask_->help;
}

void RenderThreadPool::PartComputed() {
    if (threadTask_ == nullptr) {
        return;
    }
    RenderThreadPool& pool = *threadPool_;
    std::unique_lock guard(pool.lock_);
    threadTask_->computed = true;
    CFractal* renderer = threadTask_->renderer;
    // A helper lets go under this lock, after its last touch of the renderer.
    pool.idleChanged_.wait(guard, [renderer] { return renderer->helpers == 0; });
}

bool RenderThreadPool::WorkWaiting() {
    return threadPool_ != nullptr && threadPool_->workWaiting_.load(std::memory_order_relaxed);
}

void RenderThreadPool::WakeIdle(unsigned except) {
    for (unsigned w = 0; w < workerCount; ++w) {
        const Worker& worker = *workers_[w];
        if (w != except && !worker.handed && !worker.current) {
            worker.wakeUp.release();
        }
    }
}

std::unique_ptr<RenderThreadPool::Task> RenderThreadPool::HelpTask() {
    if (stopping_) {
        return nullptr;
    }
    for (const auto& worker : workers_) {
        for (const Task* part : {worker->current.get(), worker->handed.get()}) {
            // Through a part that has not taken its last chunk: that part then waits for
            // the helper before it ends the run, so the renderer outlives the help.
            if (part == nullptr || part->help || part->computed || !part->renderer->TakesHelp()) {
                continue;
            }
            auto help = std::make_unique<Task>(*part);
            help->help = true;
            help->reported = true;  // no part of the run's count
            ++part->renderer->helpers;
            ++part->batch->held_;
            return help;
        }
    }
    return nullptr;
}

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
    if (task.help) {
        --task.renderer->helpers;
    }
    --task.batch->held_;
    idleChanged_.notify_all();
}

void RenderThreadPool::CancelRunning(const RenderBatch* batch) {
    for (auto& worker : workers_) {
        for (const Task* task : {worker->handed.get(), worker->current.get()}) {
            if (task != nullptr && (batch == nullptr || task->batch == batch)) {
                task->renderer->cancel = true;
            }
        }
    }
}

void RenderThreadPool::DropQueued(const RenderBatch* batch, const CFractal* renderer) {
    auto dropped = [&](const std::unique_ptr<Task>& task) {
        if ((batch != nullptr && task->batch != batch) ||
            (renderer != nullptr && task->renderer != renderer)) {
            return false;
        }
        task->renderer->WithdrawPart();
        if (task->run == task->batch->run_) {
            --task->batch->expected_;
        }
        --task->batch->held_;
        return true;
    };
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), dropped), queue_.end());
    QueueChanged();
    idleChanged_.notify_all();
}

std::unique_ptr<RenderThreadPool::Task> RenderThreadPool::NextTask(unsigned w) {
    Worker& worker = *workers_[w];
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
    if (task->renderer->TakesHelp()) {
        WakeIdle(w);
    }
    return task;
}

void RenderThreadPool::WorkerLoop(unsigned w) {
    // Below the user-interface thread, so exploring stays smooth while pictures compute.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    threadPool_ = this;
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
            worker.current = std::move(next);
            guard.unlock();
            threadTask_ = task;
            task->renderer->Render(task->firstColumn, task->columnStep);
            threadTask_ = nullptr;
            guard.lock();
            const RenderBatch* batch = task->batch;
            Release(*task);
            worker.current.reset();
            if (std::unique_ptr<Released> released = TakeReleasable(batch)) {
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

RenderBatch::~RenderBatch() {
    CancelJobs();
    WaitIdle();
    std::lock_guard guard(pool_.lock_);
    --pool_.batches_;
}

void RenderBatch::NewRun() {
    ++run_;
    expected_ = 0;
    partsDone_ = 0;
}

void RenderBatch::ClearJobs() {
    std::lock_guard guard(pool_.lock_);
    pool_.DropQueued(this, nullptr);
    added_.clear();
    NewRun();
}

void RenderBatch::ClearJobs(const CFractal* renderer) {
    std::lock_guard guard(pool_.lock_);
    pool_.DropQueued(this, renderer);
    std::erase_if(added_, [&](const Job& job) { return job.renderer == renderer; });
    if (held_ == 0) {
        NewRun();
    }
}

void RenderBatch::AddJob(CFractal* renderer, int parts) {
    assert(renderer != nullptr);
    assert((parts >= 1 || parts == -1) && "a job has at least one part");
    std::lock_guard guard(pool_.lock_);
    added_.push_back({renderer, parts == -1 ? static_cast<int>(pool_.workerCount) : parts});
}

void RenderBatch::StartJobs() {
    std::vector<std::unique_ptr<RenderThreadPool::Task>> parts;
    std::vector<unsigned> woken;
    {
        std::lock_guard guard(pool_.lock_);
        for (const Job& job : added_) {
            // A second run of a renderer while the first still computes would write the same
            // pixels from two threads.
            assert(job.renderer->PartsOutstanding() == 0 && "the renderer is still computing");
            for (int k = 0; k < job.parts; ++k) {
                auto task = std::make_unique<RenderThreadPool::Task>();
                task->batch = this;
                task->renderer = job.renderer;
                task->firstColumn = job.parts > 1 ? k : 0;
                task->columnStep = job.parts > 1 ? job.parts : 1;
                task->run = run_;
                // Every part is announced before any starts, so the run's end (blur, done)
                // comes with its last part whatever order the parts end in.
                job.renderer->BeginPart();
                parts.push_back(std::move(task));
            }
        }
        added_.clear();
        expected_ += static_cast<int>(parts.size());
        held_ += static_cast<int>(parts.size());
        std::size_t next = 0;
        for (unsigned w = 0; w < pool_.workerCount && next < parts.size(); ++w) {
            RenderThreadPool::Worker& worker = *pool_.workers_[w];
            if (!worker.handed && !worker.current) {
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
    for (unsigned w : woken) {
        pool_.workers_[w]->wakeUp.release();
    }
}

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

int RenderBatch::PartsDone() const {
    std::lock_guard guard(pool_.lock_);
    return partsDone_;
}
