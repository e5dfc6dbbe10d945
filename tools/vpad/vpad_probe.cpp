// vpad_probe: the smallest SDL 1.2 program that reads joystick 0 the way the
// stopwatch does (joystick events enabled, SDL_PollEvent drained every frame).
// It prints what SDL reports about the pad and then one line per button event,
// so a test can compare the whole conversation with what it sent.
//
// Output, one item per line:
//   joysticks: N
//   name: NAME
//   buttons: N
//   axes: N
//   down B / up B     (in arrival order)
// It exits 0 after button 9 goes down, 1 when there is no joystick to open,
// 2 when SDL fails, and 3 when nothing ends it within the guard time (argument
// 1, in seconds, default 30) so a broken pad cannot hang a test run.
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int QUIT_BUTTON = 9;

int fail(const char* what) {
    std::printf("error: %s: %s\n", what, SDL_GetError());
    std::fflush(stdout);
    SDL_Quit();
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long guardSeconds = 30;
    if (argc > 1) {
        guardSeconds = std::strtol(argv[1], nullptr, 10);
        if (guardSeconds <= 0) {
            std::fprintf(stderr, "usage: %s [guard-seconds]\n", argv[0]);
            return 2;
        }
    }

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
        return fail("SDL_Init");
    }
    // The event queue only runs once a video mode is set, as in the real
    // program; with SDL_VIDEODRIVER=dummy this needs no display.
    if (SDL_SetVideoMode(16, 16, 0, SDL_SWSURFACE) == nullptr) {
        return fail("SDL_SetVideoMode");
    }

    const int count = SDL_NumJoysticks();
    std::printf("joysticks: %d\n", count);
    if (count < 1) {
        std::fflush(stdout);
        SDL_Quit();
        return 1;
    }
    std::printf("name: %s\n", SDL_JoystickName(0));
    SDL_Joystick* pad = SDL_JoystickOpen(0);
    if (pad == nullptr) {
        return fail("SDL_JoystickOpen");
    }
    SDL_JoystickEventState(SDL_ENABLE);
    std::printf("buttons: %d\n", SDL_JoystickNumButtons(pad));
    std::printf("axes: %d\n", SDL_JoystickNumAxes(pad));
    std::fflush(stdout);

    const Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(guardSeconds) * 1000u;
    int status = 3;
    bool running = true;
    while (running) {
        SDL_Event event;
        while (running && SDL_PollEvent(&event)) {
            if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP) {
                const bool down = event.type == SDL_JOYBUTTONDOWN;
                std::printf("%s %d\n", down ? "down" : "up", event.jbutton.button);
                std::fflush(stdout);
                if (down && event.jbutton.button == QUIT_BUTTON) {
                    status = 0;
                    running = false;
                }
            } else if (event.type == SDL_QUIT) {
                std::printf("quit\n");
                status = 0;
                running = false;
            }
        }
        if (running && static_cast<Sint32>(SDL_GetTicks() - deadline) >= 0) {
            std::printf("timeout\n");
            running = false;
        }
        // A frame's worth of idling, like the real program, without spinning
        // a core while waiting for the next key.
        SDL_Delay(5);
    }
    std::fflush(stdout);

    SDL_JoystickClose(pad);
    SDL_Quit();
    return status;
}
