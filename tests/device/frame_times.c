/*
 * Preloaded into a program in the emulated device to time its frames without
 * changing it (LD_PRELOAD): wraps SDL_Flip and writes to the file named in
 * DEVICE_FRAME_TIMES one line "FRAMES FIRST LAST", the number of frames
 * presented and when the first and the last were presented, in milliseconds
 * on the monotonic clock (the one SDL_GetTicks counts on): once after the
 * first frame, so that the harness can wait for it in the guest without
 * asking anything of the program, and again at exit.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

struct SDL_Surface;
typedef int (*flip_fn)(struct SDL_Surface*);

static unsigned long frames;
static double first, last;

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static void report(void) {
    const char* path = getenv("DEVICE_FRAME_TIMES");
    FILE* out = path != NULL && frames > 0 ? fopen(path, "w") : NULL;
    if (out != NULL) {
        fprintf(out, "%lu %.1f %.1f\n", frames, first, last);
        fclose(out);
    }
}

__attribute__((visibility("default"))) int SDL_Flip(struct SDL_Surface* screen) {
    static flip_fn next;
    if (next == NULL) {
        next = (flip_fn)dlsym(RTLD_NEXT, "SDL_Flip");
    }
    int result = next(screen);
    last = nowMs();
    if (frames++ == 0) {
        first = last;
        report();
    }
    return result;
}

__attribute__((destructor)) static void atExit(void) {
    report();
}
