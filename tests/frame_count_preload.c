/*
 * Counts the frames a program presents, for tests that run the real program
 * and need to know how many frames it went through, without changing it.
 * Loaded with LD_PRELOAD, it wraps SDL_Flip; at exit a process that presented
 * frames writes their number, one line, to the file named in
 * STOPWATCH_FRAME_COUNT. Processes that present none (the virtual pad, the
 * shell) write nothing, so they never overwrite the program's count.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

struct SDL_Surface;
typedef int (*flip_fn)(struct SDL_Surface*);

static unsigned long frames;

__attribute__((visibility("default"))) int SDL_Flip(struct SDL_Surface* screen) {
    static flip_fn next;
    if (next == NULL) {
        next = (flip_fn)dlsym(RTLD_NEXT, "SDL_Flip");
    }
    ++frames;
    return next(screen);
}

__attribute__((destructor)) static void report(void) {
    const char* path = getenv("STOPWATCH_FRAME_COUNT");
    if (frames == 0 || path == NULL) {
        return;
    }
    FILE* out = fopen(path, "w");
    if (out != NULL) {
        fprintf(out, "%lu\n", frames);
        fclose(out);
    }
}
