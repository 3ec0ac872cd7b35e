#include "core/engine/column_run.h"

#include <cassert>

ColumnRun::ColumnRun(std::atomic<bool>& done, std::atomic<bool>& cancel, const int& width,
                     ShareFunction computeShare)
    : done_(done), cancel_(cancel), width_(width), computeShare_(std::move(computeShare)) {}

void ColumnRun::BeginPart() {
    if (partsComputing_++ == 0) {
        // The first part of a new run: no helper of the last one is left (its parts waited
        // for them).
        std::lock_guard guard(helpLock_);
        assert(helpers_ == 0);
        nextChunk_ = 0;
        closed_ = false;
    }
    ++partsReporting_;
    cancel_ = false;
    done_ = false;
}

void ColumnRun::WithdrawPart() {
    --partsComputing_;
    if (--partsReporting_ == 0) {
        EndRun();
    }
}

bool ColumnRun::JoinAsHelper() {
    std::lock_guard guard(helpLock_);
    if (!acceptsHelp_ || closed_ || nextChunk_.load() >= width_) {
        return false;
    }
    ++helpers_;
    return true;
}

void ColumnRun::RunPart(PartContext& part) {
    computeShare_({part.firstColumn, part.columnStep, &part});
    if (part.help) {
        // After its last touch of the run: the part waiting for it may end the run now.
        std::lock_guard guard(helpLock_);
        --helpers_;
        helpersLeft_.notify_all();
    }
}

void ColumnRun::ChunksTaken() {
    std::unique_lock guard(helpLock_);
    closed_ = true;
    helpersLeft_.wait(guard, [this] { return helpers_ == 0; });
}

void ColumnRun::FinishReporting() {
    if (FinishOne(partsReporting_)) {
        EndRun();
    }
}

void ColumnRun::EndRun() {
    cancel_ = false;
    done_ = true;
    done_.notify_all();
}

bool ColumnRun::FinishOne(std::atomic<int>& count) {
    const int before = count.fetch_sub(1);
    if (before <= 0) {
        count.fetch_add(1);
        return true;
    }
    return before == 1;
}
