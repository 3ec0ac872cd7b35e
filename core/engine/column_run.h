// The pool's job for one renderer: its runs' columns handed out to the calls that compute
// them, the count of a run's parts that tells which one ends the run, and the flags done and
// cancel over them. A synchronous Render takes its share's columns in order; the parts of a
// run on the pool, and workers that help them, take chunks of neighbouring columns as they get
// to them, so none stands idle while columns are left.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/engine/pool_job.h"

// What one call of a renderer's share function computes: columns firstColumn, firstColumn +
// columnStep, ... on the calling thread, or, with a part, its share of a run on the pool.
struct ColumnShare {
    int firstColumn = 0;
    int columnStep = 1;
    PartContext* part = nullptr;

    bool Helping() const { return part != nullptr && part->help; }
};

class ColumnRun final : public PoolJob {
  public:
    using ShareFunction = std::function<void(const ColumnShare&)>;

    // How many neighbouring columns a part takes at a time. Costly views take fewer towards
    // the end (a 32nd of what is left, down to single columns), so that a chunk taken last
    // does not keep the other workers waiting long; cheap ones keep 16, as more chunks would
    // cost them more than they save.
    static constexpr int kChunkColumns = 16;
    static constexpr int ChunkColumns(int columnsLeft, bool costly) {
        return costly ? std::clamp(columnsLeft / 32, 1, kChunkColumns) : kChunkColumns;
    }

    // The renderer's flags and width, and the function that computes one share of it.
    ColumnRun(std::atomic<bool>& done, std::atomic<bool>& cancel, const int& width,
              ShareFunction computeShare);

    // Runs whose shares all go through Compute may be helped.
    void AcceptHelp() { acceptsHelp_ = true; }

    void BeginPart() override;
    void WithdrawPart() override;
    int PartsOutstanding() const override { return partsReporting_.load(); }
    bool JoinAsHelper() override;
    void RunPart(PartContext& part) override;
    void Cancel() override { cancel_ = true; }

    // Calls column(x) for every column of the share below width; a part on the pool returns
    // when the workers that help it have computed their chunks too.
    template <typename Column>
    void Compute(const ColumnShare& share, bool costly, Column& column);
    // The share is computed: true for the run's last part, which applies the blur. A call
    // without an announced part counts as its own last part.
    bool FinishComputing() { return FinishOne(partsComputing_); }
    // The share's completion notice is out: the last part ends the run (done, no cancel).
    void FinishReporting();

  private:
    template <typename Column>
    void TakeChunks(const ColumnShare& share, bool costly, Column& column);
    // The part has taken its last chunk: no worker joins to help any more, and it waits
    // until those that help have computed theirs.
    void ChunksTaken();
    static bool FinishOne(std::atomic<int>& count);
    // done, and no cancel request left; wakes those waiting on done.
    void EndRun();

    std::atomic<bool>& done_;
    std::atomic<bool>& cancel_;
    const int& width_;
    ShareFunction computeShare_;
    bool acceptsHelp_ = false;

    std::atomic<int> partsComputing_{0};
    std::atomic<int> partsReporting_{0};
    std::atomic<int> nextChunk_{0};  // the first column no part of the run has taken yet
    std::mutex helpLock_;
    std::condition_variable helpersLeft_;
    int helpers_ = 0;      // workers helping the run
    bool closed_ = false;  // a part has taken its last chunk: no more helpers
};

template <typename Column>
void ColumnRun::Compute(const ColumnShare& share, bool costly, Column& column) {
    if (share.part == nullptr) {
        for (int x = share.firstColumn; x < width_; x += std::max(share.columnStep, 1)) {
            column(x);
        }
        return;
    }
    TakeChunks(share, costly, column);
    if (!share.part->help) {
        ChunksTaken();
    }
}

template <typename Column>
void ColumnRun::TakeChunks(const ColumnShare& share, bool costly, Column& column) {
    // Contiguous chunks, not single columns: neighbouring columns share the cache lines of
    // every row.
    const int width = width_;
    for (;;) {
        int start = nextChunk_.load(std::memory_order_relaxed), size;
        do {
            size = ChunkColumns(width - start, costly);
        } while (start < width && !nextChunk_.compare_exchange_weak(start, start + size));
        if (start >= width) {
            return;
        }
        for (int x = start; x < std::min(width, start + size); ++x) {
            column(x);
        }
        if (share.part->help && share.part->WorkWaiting()) {
            return;  // work of its own for this worker
        }
    }
}
