// Whether the tests run under a sanitizer. Its allocator refuses huge requests by ending the
// process instead of throwing, its shadow memory needs more address space than any ulimit -v a
// test sets, and it makes every test several times slower.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILVANE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILVANE_UNDER_SANITIZER 1
#endif
#endif

#ifdef QUILVANE_UNDER_SANITIZER
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif
