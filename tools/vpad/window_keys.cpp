#include "window_keys.h"

#include "child.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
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

WindowKeys::~WindowKeys() {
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
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        gone_ = true;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;

    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
    if (atom == nullptr) {
        gone_ = true;
        return;
    }
    pidAtom_ = atom->atom;
    std::free(atom);

    const xcb_setup_t* setup = xcb_get_setup(connection_);
    firstKeycode_ = setup->min_keycode;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(
            connection_, setup->min_keycode,
            static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (map != nullptr) {
        keysymsPerKeycode_ = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }
}

// Walks the whole tree, as a window manager puts the program's window inside
// a frame of its own. Each level's queries go out together.
void WindowKeys::findWindow() {
    std::vector<xcb_window_t> level{root_};
    while (!level.empty() && !found_) {
        std::vector<xcb_get_property_cookie_t> pids;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t window : level) {
            pids.push_back(
                xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1));
            trees.push_back(xcb_query_tree(connection_, window));
        }
        std::vector<xcb_window_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            xcb_get_property_reply_t* pid = xcb_get_property_reply(connection_, pids[i], nullptr);
            if (pid != nullptr && pid->format == 32 && xcb_get_property_value_length(pid) == 4) {
                std::uint32_t value = 0;
                std::memcpy(&value, xcb_get_property_value(pid), sizeof value);
                if (value == static_cast<std::uint32_t>(program_)) {
                    selectKeys(level[i]);
                    found_ = true;
                }
            }
            std::free(pid);
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, trees[i], nullptr);
            if (tree != nullptr) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
                std::free(tree);
            }
        }
        level.swap(next);
    }
}

// Key presses go to the window the keyboard's focus or the pointer is in,
// else up to the first of its ancestors some client selects them on: SDL
// selects them on its drawing window inside the top-level one, so the pad
// selects them on all of the program's windows.
void WindowKeys::selectKeys(std::uint32_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            selectKeys(children[i]);
        }
        std::free(tree);
    }
    xcb_flush(connection_);
}

void WindowKeys::take(std::string& keys) {
    if (gone_) {
        return;
    }
    // Whatever came is read, so that a wait on fd() does not wake for it
    // again; key presses come only once the window is found.
    if (connection_ != nullptr) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                takePress(*reinterpret_cast<const xcb_key_press_event_t*>(event), keys);
            }
            std::free(event);
        }
        gone_ = xcb_connection_has_error(connection_) != 0;
    }
    const std::uint32_t now = nowMs();
    if (found_ || gone_ || static_cast<std::int32_t>(now - nextLookMs_) < 0) {
        return;
    }
    nextLookMs_ = now + LOOK_EVERY_MS;
    if (connection_ == nullptr) {
        connect();
    }
    if (!gone_) {
        findWindow();
    }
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
