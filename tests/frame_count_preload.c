/*
 * Counts the frames a program presents, for tests that run the real program
 * and need to know how many frames it went through, without changing it.
 * Loaded with LD_PRELOAD, it wraps SDL_Flip and keeps the number, one line,
 * in the file named in STOPWATCH_FRAME_COUNT: rewritten in place with every
 * frame, so that a test can wait for a number of frames while the program
 * runs, and once more at exit. Processes that present none (the virtual pad,
 * the shell) never open the file, so they never overwrite the program's count.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

struct SDL_Surface;
typedef int (*flip_fn)(struct SDL_Surface*);

static unsigned long frames;
static int countFile = -1;

/* Fixed width, so that each write covers the one before it whole. */
static void writeCount(void) {
    char line[24];
    const int length = snprintf(line, sizeof line, "%20lu\n", frames);
    if (countFile >= 0 && length > 0) {
        (void)!pwrite(countFile, line, (size_t)length, 0);
    }
}

__attribute__((visibility("default"))) int SDL_Flip(struct SDL_Surface* screen) {
    static flip_fn next;
    if (next == NULL) {
        next = (flip_fn)dlsym(RTLD_NEXT, "SDL_Flip");
        const char* path = getenv("STOPWATCH_FRAME_COUNT");
        if (path != NULL) {
            countFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
    }
    ++frames;
    writeCount();
    return next(screen);
}

__attribute__((destructor)) static void report(void) {
    writeCount();
}
