// Forwards to glibc's allocator through its __libc_ entry points, which
// glibc exports for exactly this kind of wrapper; glibc's own internal
// allocations (stdio buffers, for one) also come here.
#include "tests/support/alloc_count.h"

#include <errno.h>
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* pointer);

// Static TLS of the executable itself: reading it never allocates.
static _Thread_local int counting;
static _Thread_local struct AllocCounts counts;

void allocCountBegin(void) {
    counts.allocations = 0;
    counts.releases = 0;
    counting = 1;
}

struct AllocCounts allocCountEnd(void) {
    counting = 0;
    return counts;
}

static void* counted(void* pointer) {
    if (counting) {
        ++counts.allocations;
    }
    return pointer;
}

void* malloc(size_t size) {
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
    return counted(__libc_calloc(count, size));
}

// A realloc may move the block, so it counts as an allocation even when it grows in place.
void* realloc(void* pointer, size_t size) {
    return counted(__libc_realloc(pointer, size));
}

void* memalign(size_t alignment, size_t size) {
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* pointer = memalign(alignment, size);
    if (pointer == NULL) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

void free(void* pointer) {
    if (pointer != NULL && counting) {
        ++counts.releases;
    }
    __libc_free(pointer);
}
