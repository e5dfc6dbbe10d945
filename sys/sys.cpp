// Start-up of SDL and the display, and the hand-over to the menu program.
#include "sys/sys.h"

#include "sys/inheritance.h"
#include "sys/trace_deadline.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdio_ext.h>
#include <unistd.h>

SDL_Surface* screen = nullptr;

namespace {
const char* const menuDirectory = "/usr/gp2x";
const char* const menuProgram = "/usr/gp2x/gp2xmenu";
// Where SDL draws into a window, its title and its icon's name.
const char* const windowTitle = "Stopwatch";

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

// SDL's Linux joystick driver holds the device open while it opens it a
// second time to read its name, and crashes (on a null name) when that
// second open fails. With fewer than two descriptors left under the limit,
// the joystick is not opened at all.
bool twoDescriptorsFree() {
    const int first = fcntl(STDIN_FILENO, F_DUPFD, 0);
    const int second = first >= 0 ? fcntl(STDIN_FILENO, F_DUPFD, 0) : -1;
    for (int fd : {first, second}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return second >= 0;
}

// Failures that the person at the console must be told of, beside the
// trace: on standard error, under the program's name. Each comes just before
// the hand-over or just after a failed one, and standard error can block as
// standard output can (a full pipe, a terminal stopped with Ctrl-S): the
// line is written within the trace's bound, or, where no timer can bound it,
// not at all.
void complain(const char* what, const char* subject, int error) {
    const TraceDeadline deadline;
    if (deadline.bounded()) {
        std::fprintf(stderr, "stopwatch: %s %s: %s\n", what, subject, std::strerror(error));
    }
}

// The hand-over of sysShutdown and sysHandOver: the last trace line, if any,
// and the flush within the bound, then the exec.
void handOver(const char* lastTraceLine) {
    {
        // Every write from here to the exec is bounded: on a terminal a trace
        // line is written at once, and a stopped one would keep it waiting
        // for ever.
        const TraceDeadline deadline;
        if (deadline.bounded()) {
            if (lastTraceLine != nullptr) {
                sysLog("%s", lastTraceLine);
            }
            // The exec discards whatever standard output still buffers, and
            // to a file or a pipe that is the whole trace. Tracing never
            // flushes; this is the one place where it must.
            std::cout.flush();
        } else {
            // Nothing could break a blocked write off: the trace is dropped,
            // and with it whatever the exit would otherwise write out if the
            // exec fails.
            __fpurge(stdout);
        }
    }
    // The menu program expects its own directory as the working directory.
    // SDL is deliberately left running: the exec tears the whole process down,
    // and the menu program reinitialises the hardware itself.
    // A failed chdir is no reason to stay: the exec takes an absolute path.
    [[maybe_unused]] int ignored = chdir(menuDirectory);
    restoreInheritance();
    execl(menuProgram, menuProgram, static_cast<char*>(nullptr));
    // A machine without a menu program (a desktop) is no failure; one whose
    // menu program cannot be started leaves the console with no program.
    if (errno != ENOENT) {
        complain("cannot start", menuProgram, errno);
    }
    // No menu program took over, and the process is about to end: SDL's
    // framebuffer driver gives the console back (its terminal in text mode,
    // the keyboard as it was) only when shut down, and the next program to
    // start would otherwise find it stuck.
    SDL_Quit();
    screen = nullptr;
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

    // A program without buttons could not even be quit: better none at all.
    if (SDL_NumJoysticks() > 0 && !twoDescriptorsFree()) {
        complain("too few descriptors left to open", "the joystick", EMFILE);
        screen = nullptr;
        return false;
    }

    SDL_WM_SetCaption(windowTitle, windowTitle);
    SDL_ShowCursor(SDL_DISABLE);
    // The handle is never needed again: button events carry what we use, and
    // the joystick stays open for the life of the process.
    SDL_JoystickOpen(0);
    SDL_JoystickEventState(SDL_ENABLE);
    srand(SDL_GetTicks());
    return true;
}

void sysShutdown() {
    handOver("sysShutdown()\n");
}

void sysHandOver() {
    handOver(nullptr);
}
