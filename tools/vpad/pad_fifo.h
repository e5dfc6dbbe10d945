// The pad's named pipe under "vpad run": made (or taken over) before the
// program starts, given a public name for "vpad send" once the program
// listens, and removed at the end.
//
// vpad holds it open read-write for the whole run:
//  - SDL opens the device with a blocking O_RDONLY open (three times: when it
//    scans, for the name, and to read), which only returns while a writer
//    exists;
//  - between those opens SDL has it closed, and with no reader at all
//    anything written would fail with EPIPE; this reader keeps the buffer
//    alive (it never reads, so everything is left for SDL);
//  - SDL never reads end-of-file, even between two "vpad send" runs.
//
// A pipe vpad creates has two names: the one SDL is given exists from the
// start, since SDL opens it inside SDL_Init; the one "vpad send" looks for is
// added as a second link only once the program listens, so a sender that
// finds it cannot lose buttons to the program's start-up.
#pragma once

#include <string>

namespace vpad {

struct PadFifo {
    std::string sdlPath;    // absolute; what SDL_JOYSTICK_DEVICE names
    std::string publicPath; // absolute; where "vpad send" finds it
    bool created = false;   // vpad made it, and removes both names
    bool published = false; // publicPath was linked by vpad
    std::string tempDir;
    int fd = -1;
};

// requested: the --fifo path, or empty for one in a new temporary directory.
// Reports what went wrong on standard error and returns false.
bool openPadFifo(const std::string& requested, PadFifo& fifo);
// Gives the pipe its public name; does nothing the second time.
void publishPadFifo(PadFifo& fifo);
void closePadFifo(PadFifo& fifo);

// The absolute, resolved form of an existing path; empty if it does not exist.
std::string absolutePath(const std::string& path);

} // namespace vpad
