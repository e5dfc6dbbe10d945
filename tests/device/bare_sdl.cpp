// The floor the program's start-up and frame rate are held against in the
// emulated device: the bare-SDL frame of the benchmarks (bench/bare_sdl_frame.h),
// started the same way and run for the number of frames given. It ends with
// SDL_Quit, which gives the virtual terminal back, so that another SDL
// program can start after it in the same boot.
#include "bench/bare_sdl_frame.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    SDL_Surface* screen = bareSdlStart();
    if (screen == nullptr) {
        return 1;
    }
    BareSdlFrame frame(screen);
    if (!frame.ready()) {
        return 1;
    }
    for (long i = 0; i < frames; ++i) {
        frame.run();
    }
    SDL_Quit();
    return 0;
}
