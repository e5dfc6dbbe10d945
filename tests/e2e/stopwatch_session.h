// One run of the real stopwatch binary, driven as a person drives it: on a
// private X server, its buttons pressed on the virtual pad (tools/vpad), its
// screen captured, its debug trace collected in a file. Everything it leaves
// behind lives in a temporary directory, and whatever still runs is killed
// when the session ends.
#pragma once

#include "process.h"
#include "rgb_image.h"
#include "virtual_display.h"

#include <cstdint>
#include <string>
#include <vector>

// Bounds, on the monotonic clock (nowMs), of when something happened.
struct Moment {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct SessionOptions {
    std::string workDir;          // empty: the source tree, which holds data/numbers.png
    std::vector<std::string> env; // "NAME=value" added to the program's environment
    bool withMenu = false;        // under the menu stand-in (menu_namespace.h)
    // Command words the program is started through, under the pad: a shell
    // that changes what the program inherits, say. It must exec the program.
    std::vector<std::string> launcher;
};

class StopwatchSession {
  public:
    // Starts the X server and the program, and returns once the program
    // listens to its pad. False with a reason otherwise.
    bool start(const SessionOptions& options, std::string& error);
    // Presses the buttons together (one frame), e.g. "10" or "12 8", holds
    // them 100 ms and releases them; returns after the release.
    bool press(const std::string& buttons, Moment& when, std::string& error);
    bool capture(RgbImage& screen, Moment& when, std::string& error);
    // A key typed on the display's keyboard, into the program's window, with
    // a modifier held when given (VirtualDisplay::typeKey).
    bool typeKey(unsigned long keysym, std::string& error, unsigned long held = 0) {
        return display_.typeKey(keysym, error, held);
    }
    // The titles of the windows on the program's screen.
    std::vector<std::string> windowTitles() { return display_.windowTitles(); }
    // Waits up to timeoutMs for the program (or what it became) to end.
    bool waitForExit(int timeoutMs) { return pad_.wait(timeoutMs); }
    bool running() { return pad_.running(); }
    // The program's exit status (vpad passes it on); -1 while it runs.
    int exitStatus() const { return pad_.exitStatus(); }
    // The stopwatch process, found when it started listening.
    pid_t programPid() const { return program_; }
    // The virtual pad's process, the program's parent.
    pid_t padPid() const { return pad_.pid(); }
    // Everything the program wrote to standard output.
    std::string trace() const { return readFile(dir_ / "trace"); }
    // What vpad wrote: its echo of the keys, and its complaints.
    std::string padLog() const { return readFile(dir_ / "vpad.log"); }
    // The logs of the X server and of vpad, for failure messages.
    std::string logs() const;
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    VirtualDisplay display_;
    Child pad_;
    pid_t program_ = -1;
};

// The stopwatch binary, the virtual pad and the repository they were built
// from.
std::string stopwatchBinary();
std::string vpadBinary();
std::string sourceDir();
