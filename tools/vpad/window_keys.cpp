#include "window_keys.h"

#include "child.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply: an answer, if it has come

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vpad {
namespace {

// How often the window is looked for until it is found.
constexpr std::uint32_t LOOK_EVERY_MS = 200;

constexpr std::uint32_t KEYSYM_RETURN = 0xff0d;
constexpr std::uint32_t KEYSYM_KP_ENTER = 0xff8d;
constexpr std::uint32_t KEYSYM_ESCAPE = 0xff1b;

// The character a terminal would send for the key, or 0 for none. Latin-1
// keysyms are their characters.
char terminalCharacter(std::uint32_t keysym, std::uint16_t state) {
    if (keysym == KEYSYM_RETURN || keysym == KEYSYM_KP_ENTER) {
        return '\r';
    }
    if (keysym == KEYSYM_ESCAPE) {
        return 27;
    }
    if (keysym < 0x20 || keysym > 0x7e) {
        return 0;
    }
    if ((state & XCB_MOD_MASK_CONTROL) != 0) {
        return keysym == 'c' ? 3 : 0;
    }
    return static_cast<char>(keysym);
}

} // namespace

// The connection, made on a thread of its own, and handed over once made.
// Whichever of the two threads is left holding the state frees it.
struct WindowKeys::Connecting {
    std::mutex lock;
    std::string display;
    bool done = false;
    bool abandoned = false; // the keys are no longer wanted
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

namespace {

// xcb_connect reads the server's setup and blocks until it has all of it.
void* connectAside(void* argument) {
    const std::unique_ptr<std::shared_ptr<WindowKeys::Connecting>> held(
        static_cast<std::shared_ptr<WindowKeys::Connecting>*>(argument));
    WindowKeys::Connecting& state = **held;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(state.display.c_str(), &screen);
    const std::lock_guard<std::mutex> hold(state.lock);
    if (state.abandoned) {
        xcb_disconnect(connection);
        return nullptr;
    }
    state.connection = connection;
    state.screen = screen;
    state.done = true;
    return nullptr;
}

} // namespace

WindowKeys::~WindowKeys() {
    if (connecting_ != nullptr) {
        const std::lock_guard<std::mutex> hold(connecting_->lock);
        connecting_->abandoned = true;
        connection_ = connecting_->connection;
    }
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

int WindowKeys::fd() const {
    return connection_ != nullptr && !gone_ ? xcb_get_file_descriptor(connection_) : -1;
}

void WindowKeys::connect() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        gone_ = true;
        return;
    }
    connecting_ = std::make_shared<Connecting>();
    connecting_->display = display;
    auto* argument = new std::shared_ptr<Connecting>(connecting_);
    // Signals stay with the key thread, whose waits they cut short.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &detached, connectAside, argument) != 0) {
        delete argument;
        gone_ = true;
    }
    pthread_attr_destroy(&detached);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Takes the connection once it is made, and asks what the keys need. xcb
// refuses a screen number its server does not have.
bool WindowKeys::adoptConnection() {
    int screenNumber = 0;
    {
        const std::lock_guard<std::mutex> hold(connecting_->lock);
        if (!connecting_->done) {
            return false;
        }
        connection_ = connecting_->connection;
        screenNumber = connecting_->screen;
    }
    connecting_.reset();
    if (xcb_connection_has_error(connection_) != 0) {
        gone_ = true;
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    const char name[] = "_NET_WM_PID";
    atomRequest_ = xcb_intern_atom(connection_, 0, sizeof name - 1, name).sequence;
    firstKeycode_ = setup->min_keycode;
    mapRequest_ = xcb_get_keyboard_mapping(
                      connection_, setup->min_keycode,
                      static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1))
                      .sequence;
    xcb_flush(connection_);
    nextLookMs_ = nowMs();
    return true;
}

// The answers to what adoptConnection asked, as they come; true once both
// are in.
bool WindowKeys::takeSetup() {
    void* reply = nullptr;
    if (atomRequest_ != 0) {
        if (xcb_poll_for_reply(connection_, atomRequest_, &reply, nullptr) == 0) {
            return false;
        }
        atomRequest_ = 0;
        if (reply == nullptr) {
            gone_ = true;
            return false;
        }
        pidAtom_ = static_cast<xcb_intern_atom_reply_t*>(reply)->atom;
        std::free(reply);
    }
    if (mapRequest_ != 0) {
        if (xcb_poll_for_reply(connection_, mapRequest_, &reply, nullptr) == 0) {
            return false;
        }
        mapRequest_ = 0;
        if (reply != nullptr) {
            auto* map = static_cast<xcb_get_keyboard_mapping_reply_t*>(reply);
            keysymsPerKeycode_ = map->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
            std::free(reply);
        }
    }
    return true;
}

// Asks about one level of the window tree at once: each window's
// _NET_WM_PID and children. The questions are small and go out without a
// wait for the server.
void WindowKeys::askLevel(std::vector<Asked> windows) {
    level_ = std::move(windows);
    answered_ = 0;
    for (Asked& asked : level_) {
        asked.pidRequest =
            xcb_get_property(connection_, 0, asked.window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1)
                .sequence;
        asked.childrenRequest = xcb_query_tree(connection_, asked.window).sequence;
    }
    xcb_flush(connection_);
}

// Walks the whole tree, as a window manager puts the program's window inside
// a frame of its own, level by level, taking the answers that have come.
// Once the program's window is in a level, only what lies inside it is walked
// further.
void WindowKeys::walk() {
    while (answered_ < 2 * level_.size()) {
        Asked& asked = level_[answered_ / 2];
        const bool pid = answered_ % 2 == 0;
        void* reply = nullptr;
        if (xcb_poll_for_reply(connection_, pid ? asked.pidRequest : asked.childrenRequest, &reply,
                               nullptr) == 0) {
            return;
        }
        takeAnswer(asked, pid, reply);
        std::free(reply);
        ++answered_;
    }
    std::vector<Asked> next;
    next.swap(next_);
    if (found_) {
        next.erase(std::remove_if(next.begin(), next.end(),
                                  [](const Asked& asked) { return !asked.program; }),
                   next.end());
    }
    if (next.empty()) {
        level_.clear();
        nextLookMs_ = nowMs() + LOOK_EVERY_MS;
        return;
    }
    askLevel(std::move(next));
}

void WindowKeys::takeAnswer(Asked& asked, bool pid, void* reply) {
    if (pid) {
        auto* property = static_cast<xcb_get_property_reply_t*>(reply);
        if (property != nullptr && property->format == 32 &&
            xcb_get_property_value_length(property) == 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(property), sizeof value);
            asked.program = asked.program || value == static_cast<std::uint32_t>(program_);
        }
        if (asked.program) {
            selectKeys(asked.window);
            found_ = true;
        }
        return;
    }
    if (auto* tree = static_cast<xcb_query_tree_reply_t*>(reply)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            next_.push_back(Asked{children[i], asked.program, 0, 0});
        }
    }
}

// Key presses go to the window the keyboard's focus or the pointer is in,
// else up to the first of its ancestors some client selects them on: SDL
// selects them on its drawing window inside the top-level one, so the pad
// selects them on all of the program's windows.
void WindowKeys::selectKeys(std::uint32_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

void WindowKeys::take(std::string& keys) {
    if (gone_) {
        return;
    }
    if (connection_ == nullptr) {
        if (connecting_ == nullptr) {
            connect();
        }
        if (gone_ || !adoptConnection()) {
            return;
        }
    }
    // Whatever came is read, so that a wait on fd() does not wake for it
    // again; key presses come only once the window is found.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            takePress(*reinterpret_cast<const xcb_key_press_event_t*>(event), keys);
        }
        std::free(event);
    }
    gone_ = xcb_connection_has_error(connection_) != 0;
    if (gone_ || !takeSetup()) {
        return;
    }
    if (level_.empty()) {
        if (found_ || static_cast<std::int32_t>(nowMs() - nextLookMs_) < 0) {
            return;
        }
        askLevel({Asked{root_, false, 0, 0}});
    }
    walk();
}

void WindowKeys::takePress(const xcb_key_press_event_t& press, std::string& keys) const {
    // The shifted keysym, where the key has one, with Shift.
    const size_t column = (press.state & XCB_MOD_MASK_SHIFT) != 0 ? 1 : 0;
    const size_t at = static_cast<size_t>(press.detail - firstKeycode_) * keysymsPerKeycode_;
    if (keysymsPerKeycode_ == 0 || press.detail < firstKeycode_ || at + column >= keysyms_.size()) {
        return;
    }
    const std::uint32_t keysym = keysyms_[at + column] != 0 ? keysyms_[at + column] : keysyms_[at];
    if (const char key = terminalCharacter(keysym, press.state)) {
        keys.push_back(key);
    }
}

} // namespace vpad
