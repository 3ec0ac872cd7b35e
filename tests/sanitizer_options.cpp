// The sanitizers' settings, built into every program and test program of a sanitizer build, so
// that ctest, a program a test starts and a program started by hand check alike: a report fails
// the test, and ThreadSanitizer leaves the races inside Qt and GLib alone (see the suppressions
// file). TSAN_OPTIONS, ASAN_OPTIONS and UBSAN_OPTIONS in the environment still override them.
extern "C" {

const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" QUILVANE_TSAN_SUPPRESSIONS;
}

// LeakSanitizer misreads the dynamic TLS of the libraries dlopen loads (FFmpeg's, through the
// video module) under this glibc and crashes its tracer at exit, depending only on the memory
// layout; without the interception it still scans every other kind of storage.
const char* __asan_default_options() {
    return "detect_leaks=1:intercept_tls_get_addr=0";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
