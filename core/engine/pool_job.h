// What the worker pool computes, without knowing what it is: a job in parts, each part one
// call on a worker with a context of its own.
#pragma once

#include <atomic>

// One part as the pool hands it to its job.
struct PartContext {
    // The share of the job's columns this part takes: columns firstColumn, firstColumn +
    // columnStep, ... (the job may hand its columns out in chunks instead).
    int firstColumn = 0;
    int columnStep = 1;
    // Computing chunks of a run under way for a worker with nothing of its own: not a part
    // of the run, so it neither ends the run nor reports.
    bool help = false;
    // Parts wait in the queue: a helping worker goes back to work of its own.
    const std::atomic<bool>* workWaiting = nullptr;
    // Set by the part just before it delivers its completion notice, so that a receiver
    // handling that notice finds the part counted done.
    std::atomic<bool> ending{false};

    bool WorkWaiting() const { return workWaiting->load(std::memory_order_relaxed); }
};

class PoolJob {
  public:
    // Each part of a run is announced before any part starts, so that the run's end comes
    // with its last part whatever order the parts end in; a part dropped unstarted is
    // withdrawn again.
    virtual void BeginPart() = 0;
    virtual void WithdrawPart() = 0;
    // Parts announced that have not ended yet: a run is under way or queued.
    virtual int PartsOutstanding() const = 0;
    // A worker with nothing of its own asks to help the run under way; when the job agrees,
    // the worker runs a helping part, and the run's parts end only after it.
    virtual bool JoinAsHelper() = 0;
    // Computes one part (or helps) on the calling worker.
    virtual void RunPart(PartContext& part) = 0;
    // Asks the run under way to stop at its next check.
    virtual void Cancel() = 0;

  protected:
    ~PoolJob() = default;
};
