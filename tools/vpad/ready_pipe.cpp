/*
 * Learns over a pipe when the child program is ready for buttons. A byte on the read end means it
 * listens; checkListening() makes one bounded check, and waitUntilListening() repeats it until the
 * answer is final.
 */
#include "ready_pipe.h"

#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace vpad {

bool openReadyPipe(ReadyPipe& ready) {
    int fds[2];
    struct stat st {};
    if (pipe2(fds, O_CLOEXEC) != 0 || fstat(fds[1], &st) != 0) {
        std::perror("vpad: pipe");
        return false;
    }
    ready.readFd = fds[0];
    ready.writeFd = fds[1];
    ready.inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

// Waits at most POLL_MS, so it can be called from a loop. The byte is consumed, so a caller must
// remember a Yes and not ask again.
Listening checkListening(int readyFd) {
    pollfd pfd{readyFd, POLLIN, 0};
    if (poll(&pfd, 1, POLL_MS) > 0) {
        char byte = 0;
        ssize_t n = read(readyFd, &byte, 1);
        if (n == 1) {
            return Listening::Yes;
        }
        // End-of-file can come only after vpad's own copy of the write end is closed too. If the
        // child has exited, this falls through to Exited.
        if (n == 0 && childRunning()) {
            // Every copy of the write end was closed without a word: the
            // program closed descriptors it inherited, and will never tell.
            std::fprintf(stderr, "vpad: cannot tell when the program listens; "
                                 "sending buttons from now on\n");
            return Listening::Yes;
        }
    }
    return childRunning() ? Listening::NotYet : Listening::Exited;
}

bool waitUntilListening(int readyFd) {
    const std::uint32_t start = nowMs();
    bool hinted = false;
    for (;;) {
        const Listening state = checkListening(readyFd);
        if (state != Listening::NotYet) {
            return state == Listening::Yes;
        }
        if (!hinted && nowMs() - start > 10000) {
            std::fprintf(stderr, "vpad: still waiting for the program to call "
                                 "SDL_JoystickEventState(SDL_ENABLE) (use --no-wait if it "
                                 "never does)\n");
            hinted = true;
        }
    }
}

} // namespace vpad
