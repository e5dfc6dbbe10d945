/*
 * Linked into a copy of a program for the emulated device to time its frames
 * without changing its code: the link wraps SDL_Flip (-Wl,--wrap=SDL_Flip), as
 * a static program takes no preloaded library. Writes to the file named in
 * DEVICE_FRAME_TIMES one line "FRAMES FIRST LAST", the number of frames
 * presented and when the first and the last were presented, in milliseconds
 * on the monotonic clock (the one SDL_GetTicks counts on): once after the
 * first frame, so that the harness can wait for it in the guest without
 * asking anything of the program, and again at exit.
 */
#include <SDL.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int __real_SDL_Flip(SDL_Surface* screen);
int __wrap_SDL_Flip(SDL_Surface* screen);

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

int __wrap_SDL_Flip(SDL_Surface* screen) {
    int result = __real_SDL_Flip(screen);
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
