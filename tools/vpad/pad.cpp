#include "pad.h"

#include "child.h"

#include <linux/joystick.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vpad {

bool Pad::run(const Command& command) {
    switch (command.kind) {
    case Command::Down:
        return set(command.buttons, true);
    case Command::Up:
        return set(command.buttons, false);
    case Command::Press:
        return set(command.buttons, true) && sleepMs(holdMs_) && set(command.buttons, false);
    case Command::Sleep:
        return closed_ || sleepMs(command.ms);
    }
    return false;
}

bool Pad::run(const std::vector<Command>& commands) {
    for (const Command& command : commands) {
        if (!run(command)) {
            return false;
        }
    }
    return true;
}

// All buttons in one write() of at most 19 records (under PIPE_BUF, so
// atomic): SDL's driver reads them in one go, in the same frame.
bool Pad::set(const std::vector<int>& buttons, bool down) {
    if (closed_) {
        // Releasing buttons of a program that has gone is not a failure:
        // it is what happens after pressing its quit button.
        return !down;
    }
    std::vector<js_event> events;
    const std::uint32_t time = nowMs();
    for (int button : buttons) {
        js_event e{};
        e.time = time;
        e.value = down ? 1 : 0;
        e.type = JS_EVENT_BUTTON;
        e.number = static_cast<std::uint8_t>(button);
        events.push_back(e);
    }
    return writeAll(events.data(), events.size() * sizeof(js_event)) || !down;
}

bool Pad::writeAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd_, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The pipe is full because the program is not reading; wait,
            // unless it is gone.
            if (!childRunning()) {
                return false;
            }
            pollfd pfd{fd_, POLLOUT, 0};
            poll(&pfd, 1, POLL_MS);
        } else if (n < 0 && errno == EPIPE) {
            closed_ = true;
            return false;
        } else if (n < 0 && errno != EINTR) {
            std::fprintf(stderr, "vpad: writing to the pad: %s\n", std::strerror(errno));
            closed_ = true;
            return false;
        }
    }
    return true;
}

} // namespace vpad
