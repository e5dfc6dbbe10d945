// Commands from a file or a stream: "vpad run --script" loads a file whole
// before the program starts; "vpad run --script -" and "vpad send FIFO -" run
// standard input line by line as it arrives, so a test can feed a running
// program step by step through a pipe.
#pragma once

#include "command.h"
#include "pad.h"

#include <string>
#include <vector>

namespace vpad {

// Appends the commands of every line of file; reports the first bad line on
// standard error and returns false.
bool loadScript(const std::string& file, std::vector<Command>& commands);

// Runs the commands read from fd until end of file, without blocking past the
// program's exit. A bad line is reported, skipped and flagged in hadErrors.
// Returns false if a button could not be pressed.
bool runCommandStream(Pad& pad, int fd, bool& hadErrors);

} // namespace vpad
