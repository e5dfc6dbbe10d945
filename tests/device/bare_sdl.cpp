// The floor the program's start-up and frame rate are held against in the
// emulated device: the bare-SDL frame of the benchmarks (bench/bare_sdl_frame.h),
// started the same way, making frames for the milliseconds given after its
// first, as the program makes them for as long as it runs. It ends with
// SDL_Quit, which gives the virtual terminal back, so that another SDL
// program can start after it in the same boot.
#include "bench/bare_sdl_frame.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const Uint32 ms = argc > 1 ? static_cast<Uint32>(std::strtoul(argv[1], nullptr, 10)) : 0;
    SDL_Surface* screen = bareSdlStart();
    if (screen == nullptr) {
        return 1;
    }
    BareSdlFrame frame(screen);
    if (!frame.ready()) {
        return 1;
    }
    frame.run();
    for (const Uint32 first = SDL_GetTicks(); SDL_GetTicks() - first < ms;) {
        frame.run();
    }
    SDL_Quit();
    return 0;
}
