// Heap allocation counting for test and benchmark executables. Linking
// alloc_count into an executable replaces malloc and its siblings for the
// whole process, so SDL's allocations, libstdc++'s operator new and our own
// all pass through one counter; the memory itself still comes from glibc.
// Counts are kept per thread, and only while the thread has counting on, so
// SDL's own threads never disturb a measurement.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct AllocCounts {
    unsigned long allocations; // malloc, calloc, realloc and the aligned kinds
    unsigned long releases;    // free of a non-null pointer
};

// Zeroes the calling thread's counts and starts counting.
void allocCountBegin(void);
// Stops counting and returns what the calling thread did since allocCountBegin.
struct AllocCounts allocCountEnd(void);

#ifdef __cplusplus
}

// The heap traffic of one call of work on this thread.
template <class Work> AllocCounts allocationsOf(Work&& work) {
    allocCountBegin();
    work();
    return allocCountEnd();
}
#endif
