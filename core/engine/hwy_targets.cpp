// The part of Highway's library that dynamic dispatch needs, built into our own code so that
// the shared libhwy is not loaded: its static initialiser calibrates a benchmark timer for
// about 3 ms before main, on every start of every program, and we never time anything with
// it. Only these three functions of the library are used (the rest of Highway is headers); a
// use of any other fails at link time. The ChosenTarget they share is the one of the headers
// we compile against.
//
// A target counts as supported when the processor has every instruction set its code is
// compiled for (HWY_TARGET_STR in hwy/ops/set_macros-inl.h, with LZCNT, which Highway also
// asks for AVX2) and the system saves the registers it uses; libgcc's __builtin_cpu_supports
// checks both.
#include <hwy/targets.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace hwy {

namespace {

// Set by SetSupportedTargetsForTest; 0: what the processor supports.
std::atomic<std::int64_t> targetsForTest{0};

std::int64_t DetectTargets() {
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;  // every processor runs them
#if HWY_ARCH_X86
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") &&
                      __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                      __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c") &&
                      __builtin_cpu_supports("lzcnt");
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512bw");
    // AVX3_DL is never chosen: our builds do not compile it (HWY_WANT_AVX3_DL).
    targets |= (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) |
               (avx3 ? HWY_AVX3 : 0);
#endif
    return targets;
}

// QUILVANE_TARGET names the best instruction set to run on ("AVX2", as the benchmarks name
// it): what a machine without the better ones gets, measured on one that has them. A name
// this processor does not support changes nothing.
std::int64_t NamedLimit(std::int64_t targets) {
    const char* named = std::getenv("QUILVANE_TARGET");
    if (named == nullptr) {
        return targets;
    }
    for (std::int64_t bit = 1; bit != 0 && bit <= targets; bit <<= 1) {
        // A lower bit is a better target.
        if ((targets & bit) != 0 && std::strcmp(TargetName(bit), named) == 0) {
            return targets & ~(bit - 1);
        }
    }
    return targets;
}

}  // namespace

// As Highway's own: detected again at every call (the first dispatch, and after each change
// for a test), or the targets a test asked for.
int64_t SupportedTargets() {
    const std::int64_t forTest = targetsForTest.load();
    return forTest != 0 ? forTest : NamedLimit(DetectTargets());
}

void SetSupportedTargetsForTest(int64_t targets) {
    targetsForTest.store(targets);
    GetChosenTarget().DeInit();  // the next dispatch chooses again
}

ChosenTarget& GetChosenTarget() {
    static ChosenTarget chosen;
    return chosen;
}

}  // namespace hwy
