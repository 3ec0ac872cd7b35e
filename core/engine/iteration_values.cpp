#include "core/engine/iteration_values.h"

bool IterationValues::BeginPart(const ValuesKey& key) {
    std::lock_guard guard(lock_);
    if (complete_ && *complete_ == key) {
        return true;
    }
    complete_.reset();
    // Only the first part of a run changes the layout; the others find it made and write
    // nothing that parts already computing read.
    Lay(key.width, key.height);
    return false;
}

void IterationValues::MakeRoom(int width, int height) {
    std::lock_guard guard(lock_);
    Lay(width, height);
}

void IterationValues::Lay(int width, int height) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (values_.size() != count || height_ != height) {
        values_ = {};  // the old ones go first: never two sets at once
        values_.resize(count);
        height_ = height;
    }
}

void IterationValues::RunComplete(const ValuesKey& key) {
    std::lock_guard guard(lock_);
    if (values_.size() == static_cast<std::size_t>(key.width) * key.height) {
        complete_ = key;
    }
}

bool IterationValues::Serve(const ValuesKey& key) const {
    std::lock_guard guard(lock_);
    return complete_ && *complete_ == key;
}
