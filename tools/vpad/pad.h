// Writing button events into the pad's pipe, where SDL's joystick driver reads
// them as struct js_event records. Both "vpad run" (script, keyboard) and
// "vpad send" press buttons only through a Pad.
#pragma once

#include "command.h"

#include <cstddef>
#include <vector>

namespace vpad {

class Pad {
  public:
    // fd: the pad's pipe, opened non-blocking for writing.
    Pad(int fd, int holdMs) : fd_(fd), holdMs_(holdMs) {}

    // False when a button could not be pressed: the program exited, or the pad
    // closed under "vpad send" because "vpad run" ended.
    bool run(const Command& command);
    bool run(const std::vector<Command>& commands);

    bool closed() const { return closed_; }

  private:
    bool set(const std::vector<int>& buttons, bool down);
    bool writeAll(const void* data, size_t size);

    int fd_;
    int holdMs_;
    bool closed_ = false;
};

} // namespace vpad
