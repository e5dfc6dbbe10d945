// The frame clock. Unsigned 32-bit differences stay right across the tick
// counter's wrap after about 49.7 days.
#include "sys/sys.h"

#include <SDL.h>

void FrameTimer::start() {
    last = SDL_GetTicks();
    now = SDL_GetTicks();
    delta = now - last;
}

void FrameTimer::tick() {
    last = now;
    now = SDL_GetTicks();
    delta = now - last;
}
