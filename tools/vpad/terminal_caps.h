// What the terminal the view draws on can do, as terminfo (for TERM) and the
// locale say, and the sequences that do it. The view needs cursor addressing
// and an alternate screen, so that the terminal comes back as it was; colours
// and the block characters it uses when the terminal and locale have them.
#pragma once

#include <string>

namespace vpad {

// TrueColour: 24-bit colour sequences; Xterm256: terminfo's colour sequences
// for the 240 fixed colours; Plain: none, the characters alone.
enum class ColourMode { TrueColour, Xterm256, Plain };
// Utf8: half and full blocks; Ascii: '"', ',' and '#' in their places.
enum class GlyphSet { Utf8, Ascii };

struct TerminalCaps {
    std::string enterScreen, leaveScreen; // the alternate screen
    std::string hideCursor, showCursor;   // empty when the terminal cannot
    std::string clearScreen, clearToEndOfLine, resetAttributes, reverse;
    std::string cursorAt;               // parametrised; see moveTo
    std::string foreground, background; // parametrised by a colour index
    ColourMode colours = ColourMode::Plain;
    GlyphSet glyphs = GlyphSet::Ascii;

    // Append the sequence that moves the cursor to the 1-based row and column,
    // or that sets the foreground or background to a 256-colour index.
    void moveTo(int row, int col, std::string& out) const;
    void colour(const std::string& which, int index, std::string& out) const;
};

// Asks terminfo about the terminal called term (TERM when null) on fd, and
// the locale (as set by setlocale) whether it writes UTF-8; COLORTERM tells
// 24-bit colours, and NO_COLOR (not empty) takes every colour away. False, with what
// is missing in whyNot, when the view cannot draw there.
bool loadTerminalCaps(const char* term, int fd, TerminalCaps& caps, std::string& whyNot);

} // namespace vpad
