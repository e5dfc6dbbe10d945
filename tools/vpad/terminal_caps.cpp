/*
 * Looks up one terminal's capabilities and turns them into plain strings and two modes that
 * drawing code can use later. loadTerminalCaps makes the named terminal current, copies the
 * sequences through capability, picks colours from terminfo and the environment and glyphs from
 * the locale, then frees the terminfo entry. moveTo and colour fill numbers into the copied
 * strings, so they need a successful load first.
 */
#include "terminal_caps.h"

#include <curses.h>
#include <term.h>

#include <langinfo.h>

#include <cstdlib>
#include <cstring>

namespace vpad {
namespace {

// terminfo marks a capability the terminal lacks with null or (char*)-1.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<const char*>(-1) ? std::string()
                                                                          : std::string(value);
}

// NO_COLOR set and not empty: the common convention for "no colours at all",
// which the characters alone then show.
bool colourRefused() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

bool colourTermSaysTrueColour() {
    const char* value = std::getenv("COLORTERM");
    return value != nullptr &&
           (std::strcmp(value, "truecolor") == 0 || std::strcmp(value, "24bit") == 0);
}

} // namespace

void TerminalCaps::moveTo(int row, int col, std::string& out) const {
    // terminfo's cup counts from 0, so the 1-based position is lowered: moveTo(3, 5) passes 2 and
    // 4, which xterm's entry turns back into 3;5.
    out += tiparm(cursorAt.c_str(), row - 1, col - 1);
}

void TerminalCaps::colour(const std::string& which, int index, std::string& out) const {
    out += tiparm(which.c_str(), index);
}

bool loadTerminalCaps(const char* term, int fd, TerminalCaps& caps, std::string& whyNot) {
    const char* name = term != nullptr ? term : std::getenv("TERM");
    const std::string shown = name != nullptr && *name != '\0' ? name : "(not set)";
    int status = 0;
    // Given a status pointer, setupterm returns an error; given null it would print a message and
    // exit the program.
    if (name == nullptr || *name == '\0' || setupterm(name, fd, &status) != OK) {
        whyNot = "terminfo knows no terminal TERM=" + shown + ", and the picture needs one";
        return false;
    }
    // Everything needed is copied out; the sequences are made without it.
    struct Release {
        // Runs on both returns below, so the current terminal does not outlive this call.
        ~Release() { del_curterm(cur_term); }
    } release;
    caps.enterScreen = capability("smcup");
    caps.leaveScreen = capability("rmcup");
    caps.cursorAt = capability("cup");
    caps.clearScreen = capability("clear");
    caps.clearToEndOfLine = capability("el");
    if (caps.cursorAt.empty() || caps.clearScreen.empty() || caps.clearToEndOfLine.empty() ||
        caps.enterScreen.empty() || caps.leaveScreen.empty()) {
        whyNot = "the picture needs a terminal with cursor addressing and an alternate "
                 "screen, and TERM=" +
                 shown + " lacks them";
        return false;
    }
    caps.hideCursor = capability("civis");
    caps.showCursor = capability("cnorm");
    caps.resetAttributes = capability("sgr0");
    caps.reverse = capability("rev");
    caps.foreground = capability("setaf");
    caps.background = capability("setab");
    const bool colours = !caps.foreground.empty() && !caps.background.empty() && !colourRefused();
    if (colours && colourTermSaysTrueColour()) {
        caps.colours = ColourMode::TrueColour;
    } else if (colours && tigetnum("colors") >= 256) {
        caps.colours = ColourMode::Xterm256;
    } else {
        caps.colours = ColourMode::Plain;
    }
    // Before any setlocale a program is in the "C" locale, which ends in Ascii.
    caps.glyphs =
        std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? GlyphSet::Utf8 : GlyphSet::Ascii;
    return true;
}

} // namespace vpad
