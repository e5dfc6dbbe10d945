// Run-time settings of the sanitizer build, compiled into each of its
// programs (the stopwatch, the tests, the fuzz targets), so that a run stops at
// the first report whoever starts it: CTest, a script or a person. Settings in
// ASAN_OPTIONS and UBSAN_OPTIONS still take precedence.
//
// No leak is suppressed: with SDL's dummy drivers, SDL leaks nothing that
// LeakSanitizer reports.
//
// An allocation too large to be made fails with a null pointer, as it does
// without the sanitizer: a glyph file may claim a size whose byte count
// overflows inside SDL into an impossible request, which SDL then reports as
// out of memory, and the program as a failed load.

extern "C" {

const char* __asan_default_options() {
    return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:strict_init_order=1:strict_string_checks=1:"
           "allocator_may_return_null=1";
}

const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

} // extern "C"
