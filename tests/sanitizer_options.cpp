// The sanitizers' settings, built into every test program of a sanitizer build, so that ctest
// and a test started by hand check alike: a report fails the test, and ThreadSanitizer leaves
// the races inside Qt and GLib alone (see the suppressions file). TSAN_OPTIONS, ASAN_OPTIONS
// and UBSAN_OPTIONS in the environment still override them.
extern "C" {

const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" QUILVANE_TSAN_SUPPRESSIONS;
}

const char* __asan_default_options() {
    return "detect_leaks=1";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
