// Knowing when the program listens to the pad. The preload library writes one
// byte to this pipe after the program's SDL_JoystickEventState(SDL_ENABLE)
// returns (see vpad_preload.c for why buttons sent earlier are lost); "vpad
// run" opens it before starting the program and holds buttons back until then.
#pragma once

namespace vpad {

struct ReadyPipe {
    int readFd = -1;
    int writeFd = -1;
    unsigned long long inode = 0; // lets the preload library check its fd
};

bool openReadyPipe(ReadyPipe& ready);

enum class Listening { Yes, NotYet, Exited };

// One look at the pipe, waiting at most POLL_MS.
Listening checkListening(int readyFd);

// Waits until the program listens. Returns false if it exited first.
bool waitUntilListening(int readyFd);

} // namespace vpad
