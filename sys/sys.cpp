// Start-up of SDL and the display, and the hand-over to the menu program.
#include "sys/sys.h"

#include <SDL.h>
#include <cstdlib>
#include <unistd.h>

SDL_Surface* screen = nullptr;

namespace {
const char* const menuDirectory = "/usr/gp2x";
const char* const menuProgram = "/usr/gp2x/gp2xmenu";
} // namespace

bool sysInit() {
    sysLog("sysInit()\n");
    // No SDL_INIT_NOPARACHUTE: SDL's fatal-signal handlers restore the display
    // on a crash. No SDL_INIT_EVENTTHREAD: input is read inside SDL_PollEvent,
    // on this thread.
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);

    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (screen == nullptr) {
        sysLog("sysInit() ... SDL_SetVideoMode FAILED\n");
        return false;
    }

    SDL_ShowCursor(SDL_DISABLE);
    // The handle is never needed again: button events carry what we use, and
    // the joystick stays open for the life of the process.
    SDL_JoystickOpen(0);
    SDL_JoystickEventState(SDL_ENABLE);
    srand(SDL_GetTicks());
    return true;
}

void sysShutdown() {
    sysLog("sysShutdown()\n");
    // The menu program expects its own directory as the working directory.
    // SDL is deliberately left running: the exec tears the whole process down,
    // and the menu program reinitialises the hardware itself.
    // A failed chdir is no reason to stay: the exec takes an absolute path.
    [[maybe_unused]] int ignored = chdir(menuDirectory);
    execl(menuProgram, menuProgram, static_cast<char*>(nullptr));
}
