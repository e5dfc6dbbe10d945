// A private X server (Xvfb) the size of the console's screen, 320x240 at
// depth 16, on a display number it picks itself, so that tests can run side
// by side; screen captures read from it over the X protocol, and keys typed
// on its keyboard (XTEST), which go where the pointer is (the middle of the
// screen, in the program's window). For the tests of clients that must
// outlive a server that misbehaves, the server can be stopped (it still takes
// connections, and answers nothing), continued, or killed.
#pragma once

#include "process.h"
#include "rgb_image.h"

#include <string>
#include <vector>

struct _XDisplay;

class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // Lets the server remove its socket and lock files.
    ~VirtualDisplay();

    // Starts the server with its log in logPath; false with a reason when it
    // does not come up (HANG_MS).
    bool start(const std::string& logPath, std::string& error);
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // The whole screen as it is now.
    bool capture(RgbImage& image, std::string& error);
    // Presses and releases the key that types keysym (X11/keysymdef.h), with
    // the key of `held` (a modifier's keysym, XK_Control_L say) held down
    // around it when given.
    bool typeKey(unsigned long keysym, std::string& error, unsigned long held = 0);
    // The titles of the windows on the screen (those that have one).
    std::vector<std::string> windowTitles();

    void stopServer();
    void continueServer();
    // This client's own connection is closed first: Xlib ends a program
    // whose server went away.
    void killServer();

  private:
    Child server_;
    std::string name_;
    _XDisplay* connection_ = nullptr; // the test's own client, for captures
};
