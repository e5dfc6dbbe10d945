// Runs the real stopwatch program in a process of its own, the way its user
// would: from a working directory of the caller's choosing, with the virtual
// pad (tools/vpad) pressing its buttons.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    // The program's exit status; 128 + n when signal n ended it, and 137 when
    // it was killed for running past the time limit.
    int status = -1;
    std::string trace;   // standard output
    std::string errors;  // standard error of the program and the pad
    long frames = 0;     // frames presented, counted by frame_count_preload
    int delivered = 0;   // how many of the sends reached the running program
    int quitPresses = 0; // presses of the quit button that reached it
};

// sends: commands for "vpad send" (see tools/vpad/README.md), one string per
// send, sent one after another while the program runs. The first send waits
// for the program to listen; each later one finds the pad only while the
// program still runs, and sending stops at the first that does not. Then the
// quit button (9) is pressed, alone, every 100 ms until the program has gone:
// a quit press that reaches the program in the same frame as a stopwatch
// button does not quit, by design, and a slow start can gather earlier
// presses into one frame. The whole run is killed after limitSeconds, so a
// program that hangs fails the test instead of blocking the suite.
// launcher, if given, is a command that the program runs under (valgrind).
// With minFrames, the quit presses wait until the program has presented that
// many frames (or the time limit has passed). preload, if given, is one more
// library for LD_PRELOAD, after the frame counter.
ProgramRun runProgram(const std::string& directory, const std::vector<std::string>& sends,
                      int limitSeconds = 120, const std::string& launcher = "", long minFrames = 0,
                      const std::string& preload = "");

// A fresh temporary directory, and its removal with everything in it.
std::string makeTempDirectory();
void removeDirectory(const std::string& path);
