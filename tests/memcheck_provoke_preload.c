/*
 * Puts into the real program, under valgrind, the memory faults the memcheck
 * test is there to tell apart, so that the test can show its verdict holds
 * for the one and fails for the others. Loaded with LD_PRELOAD after
 * frame_count_preload; STOPWATCH_PROVOKE names what to do:
 *   kept-interior  keep, to the end of the process, a pointer into the middle
 *                  of every converted surface's pixels: the strip the program
 *                  keeps by design is then "possibly" rather than
 *                  "indirectly" lost, as on machines where something left in
 *                  memory happens to point into it
 *   frame-leak     allocate a block with every frame and lose it
 *   load-leak      allocate a block inside every PNG load and lose it, as
 *                  a decoder or a stream not freed would
 *   second-surface convert every picture twice and lose the first surface:
 *                  one more surface of the strip's size, allocated where
 *                  the strip is
 *   bad-read       read one byte past the end of a block, once
 * Anything else, or nothing, changes nothing.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

struct SDL_Surface;
struct SDL_PixelFormat;
struct SDL_RWops;
typedef int (*flip_fn)(struct SDL_Surface*);
typedef struct SDL_Surface* (*load_fn)(struct SDL_RWops*);
typedef struct SDL_Surface* (*convert_fn)(struct SDL_Surface*, struct SDL_PixelFormat*,
                                          unsigned int);

static int provoking(const char* what) {
    const char* chosen = getenv("STOPWATCH_PROVOKE");
    return chosen != NULL && strcmp(chosen, what) == 0;
}

/* SDL_Surface as SDL 1.2 lays it out, up to the pixels. */
struct SurfaceHead {
    unsigned int flags;
    struct SDL_PixelFormat* format;
    int w, h;
    unsigned short pitch;
    void* pixels;
};

static char* volatile keptInside[8];
static size_t kept;

__attribute__((visibility("default"))) struct SDL_Surface*
SDL_ConvertSurface(struct SDL_Surface* source, struct SDL_PixelFormat* format, unsigned int flags) {
    const convert_fn next = (convert_fn)dlsym(RTLD_NEXT, "SDL_ConvertSurface");
    struct SDL_Surface* converted = next(source, format, flags);
    if (converted != NULL && provoking("second-surface")) {
        converted = next(source, format, flags);
    }
    if (converted != NULL && provoking("kept-interior") && kept < 8) {
        const struct SurfaceHead* head = (const struct SurfaceHead*)converted;
        if (head->pixels != NULL && head->pitch > 0) {
            keptInside[kept++] = (char*)head->pixels + head->pitch / 2;
        }
    }
    return converted;
}

/* Volatile, so that the compiler neither drops the faults nor sees them. */
static void* volatile lastLeaked;
static volatile char readPastEnd;
static volatile size_t blockSize = 8;

__attribute__((visibility("default"))) struct SDL_Surface*
IMG_LoadPNG_RW(struct SDL_RWops* source) {
    const load_fn next = (load_fn)dlsym(RTLD_NEXT, "IMG_LoadPNG_RW");
    if (provoking("load-leak")) {
        /* Stored, then forgotten: nothing points at it when the load ends. */
        lastLeaked = malloc(32);
        lastLeaked = NULL;
    }
    return next(source);
}

__attribute__((visibility("default"))) int SDL_Flip(struct SDL_Surface* screen) {
    static flip_fn next;
    static int frames;
    if (next == NULL) {
        next = (flip_fn)dlsym(RTLD_NEXT, "SDL_Flip");
    }
    if (provoking("frame-leak")) {
        lastLeaked = malloc(24);
    } else if (provoking("bad-read") && frames == 0) {
        char* block = calloc(blockSize, 1);
        readPastEnd = block[blockSize];
        free(block);
    }
    ++frames;
    return next(screen);
}
