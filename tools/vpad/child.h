// The program "vpad run" drives: starting it with the pad, watching it, passing
// on the signals meant for it, and waits that give up once it has exited.
// Every other part of vpad asks childRunning() before it waits on anything;
// under "vpad send" there is no program and the answer is always yes.
#pragma once

#include "ready_pipe.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vpad {

// How often waits look at whether the program is still running.
constexpr int POLL_MS = 50;

// Forks and executes argv with SDL_JOYSTICK_DEVICE naming padDevice, preload
// in LD_PRELOAD and, when ready is given, the pipe on which it tells when it
// listens. outputFd, unless -1, becomes its standard output and error.
// Returns the child's pid, or -1 when fork fails; from then on the functions
// below watch that child.
pid_t startProgram(char** argv, const std::string& padDevice, const std::string& preload,
                   const ReadyPipe* ready, int outputFd);

bool childRunning();
void waitForChild();
// The program's status as a shell would report it (128 + signal when killed).
int childExitCode();
// Sends sig to the program, if there is one.
void signalChild(int sig);

// Someone stopping vpad (kill, a test harness's timeout) means stopping the
// program: SIGINT, SIGTERM, SIGHUP and SIGQUIT are passed on to it.
void installSignalForwarding();

std::uint32_t nowMs();
// Sleeps, but gives up early (returning false) once the program has exited.
bool sleepMs(int ms);

} // namespace vpad
