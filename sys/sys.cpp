// Start-up of SDL and the display, and the hand-over to the menu program.
#include "sys/sys.h"

#include "sys/inheritance.h"
#include "sys/trace_deadline.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

SDL_Surface* screen = nullptr;

namespace {
const char* const menuDirectory = "/usr/gp2x";
const char* const menuProgram = "/usr/gp2x/gp2xmenu";

constexpr Uint32 sdlSubsystems =
    SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK;

// A standard descriptor that was closed when the program started would be
// taken by the first file opened (the pad's device, the X socket), and the
// trace written into that. Going up from 0, every descriptor below this one
// is open, so the open lands on it.
void fillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", O_RDWR);
        }
    }
}

} // namespace

bool sysInit() {
    fillClosedStandardDescriptors();
    // After the fill: the standard descriptors belong to whoever started us.
    rememberInheritance();
    sysLog("sysInit()\n");
    // No SDL_INIT_NOPARACHUTE: SDL's fatal-signal handlers restore the display
    // on a crash. No SDL_INIT_EVENTTHREAD: input is read inside SDL_PollEvent,
    // on this thread.
    if (SDL_Init(sdlSubsystems) != 0) {
        // SDL_Init gives up at the first subsystem that fails and leaves the
        // rest unstarted. SDL_SetVideoMode starts video by itself, so a video
        // start that failed only once would leave us running without the
        // joystick: no button, not even quit, would ever arrive. Each missing
        // subsystem, one flag at a time, gets its own start; the video mode
        // still decides.
        for (Uint32 subsystem = 1; subsystem != 0; subsystem <<= 1) {
            if ((sdlSubsystems & subsystem) != 0 && SDL_WasInit(subsystem) == 0) {
                SDL_InitSubSystem(subsystem);
            }
        }
    }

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
    {
        // Every write from here to the exec is bounded: on a terminal the
        // trace line below is written at once, and a stopped one would keep
        // it waiting for ever.
        const TraceDeadline deadline;
        sysLog("sysShutdown()\n");
        // The exec discards whatever standard output still buffers, and to a
        // file or a pipe that is the whole trace. Tracing never flushes; this
        // is the one place where it must.
        std::cout.flush();
    }
    // The menu program expects its own directory as the working directory.
    // SDL is deliberately left running: the exec tears the whole process down,
    // and the menu program reinitialises the hardware itself.
    // A failed chdir is no reason to stay: the exec takes an absolute path.
    [[maybe_unused]] int ignored = chdir(menuDirectory);
    restoreInheritance();
    execl(menuProgram, menuProgram, static_cast<char*>(nullptr));
}
