// Keys typed into the program's own window. A person on a desktop clicks the
// window and types there; the program reads only its joystick, so vpad, as an
// X client of its own beside the program, selects key presses on the
// program's windows (X gives them to every client that selects them) and
// takes them as the terminal's keys. The program is not changed: its window
// is the one whose _NET_WM_PID (set by SDL) is the program's process id,
// looked for now and then until it appears. Without a display, or before the
// window is there, no key comes; an X server that goes away ends the keys,
// not vpad.
//
// The thread that calls take() also reads the terminal and passes Ctrl-C on,
// so nothing here waits for the X server: the connection is made on a thread
// of its own (a server that accepts and never answers holds only that
// thread), and every answer is taken when it has come, on a later call.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_key_press_event_t;

namespace vpad {

class WindowKeys {
  public:
    explicit WindowKeys(pid_t program) : program_(program) {}
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;
    ~WindowKeys();

    // The X connection's descriptor, to wait on beside others; -1 while there
    // is none.
    int fd() const;
    // Appends the keys typed into the window since the last call as a
    // terminal sends them: characters, '\r' for Enter, 27 for Esc, 3 for
    // Ctrl-C. Never waits.
    void take(std::string& keys);

    struct Connecting; // shared with the thread that connects

  private:
    // One window of the walk over the window tree, with the sequence numbers
    // of the two questions asked about it.
    struct Asked {
        std::uint32_t window;
        bool program;            // the program's, or inside the program's
        unsigned pidRequest;     // its _NET_WM_PID
        unsigned childrenRequest;
    };

    void connect();
    bool adoptConnection();
    bool takeSetup();
    void askLevel(std::vector<Asked> windows);
    void walk();
    void takeAnswer(Asked& asked, bool pid, void* reply);
    void selectKeys(std::uint32_t window);
    void takePress(const xcb_key_press_event_t& press, std::string& keys) const;

    pid_t program_;
    std::shared_ptr<Connecting> connecting_;
    xcb_connection_t* connection_ = nullptr;
    bool gone_ = false; // no display, or it went away
    bool found_ = false;
    std::uint32_t nextLookMs_ = 0;
    std::uint32_t root_ = 0;
    // The setup's questions, asked once connected; 0 once answered.
    unsigned atomRequest_ = 0;
    unsigned mapRequest_ = 0;
    std::uint32_t pidAtom_ = 0;
    // The level of the walk asked about (empty between walks), how many of
    // its answers were taken (two a window), and the windows of the next.
    std::vector<Asked> level_;
    size_t answered_ = 0;
    std::vector<Asked> next_;
    // The keyboard's map: keysyms per keycode, from the first keycode.
    std::uint8_t firstKeycode_ = 0;
    std::uint8_t keysymsPerKeycode_ = 0;
    std::vector<std::uint32_t> keysyms_;
};

} // namespace vpad
