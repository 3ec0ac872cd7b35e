/*
 * Counts heap bytes by standing in for the global operator new and delete. Take adds each block's
 * malloc_usable_size to live and raises peak; Give subtracts the same measure, so the count
 * balances whatever size was asked for.
 */
#include "tests/core/anim/live_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* Take(std::size_t n) {
    // malloc(0) may return null, which the next test would take for failure.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now = live += malloc_usable_size(p);
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once another thread's peak reaches now.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void Give(void* p) noexcept {
    if (p != nullptr) {
        live -= malloc_usable_size(p);
        std::free(p);
    }
}
}  // namespace

namespace live_memory {
std::size_t Live() {
    return live.load();
}
std::size_t Peak() {
    return peak.load();
}
void ResetPeak() {
    peak = live.load();
}
}  // namespace live_memory

void* operator new(std::size_t n) {
    return Take(n);
}
void* operator new[](std::size_t n) {
    return Take(n);
}
void operator delete(void* p) noexcept {
    Give(p);
}
void operator delete[](void* p) noexcept {
    Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Give(p);
}
