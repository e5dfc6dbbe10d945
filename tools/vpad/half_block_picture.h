// A screen shrunk to terminal cells and written as the terminal's sequences.
// Each cell shows two pixels stacked (near square on most terminals) with a
// half or full block character (or its ASCII stand-in) in the one colour on
// the other. The terminal view makes one per frame and sends only the cells
// that differ from the last one sent.
#pragma once

#include "terminal_caps.h"
#include "xwd_screen.h"

#include <string>
#include <vector>

namespace vpad {

// The nearest of the 240 fixed colours of a 256-colour terminal (the 6x6x6
// cube and the grey ramp), as its index and as the colour it stands for.
int xterm256Index(Rgb colour);
Rgb xterm256Colour(int index);

struct HalfBlockPicture {
    int cols = 0;
    int rows = 0;            // terminal rows; the picture has twice as many pixels down
    std::vector<Rgb> pixels; // cols x (2 * rows), row by row
    ColourMode mode = ColourMode::TrueColour;

    bool operator==(const HalfBlockPicture& o) const {
        return cols == o.cols && rows == o.rows && mode == o.mode && pixels == o.pixels;
    }
};

// Each picture pixel is the mean of the screen's pixels under it, already in
// the colours the mode can show. cols <= screen width, 2 * rows <= height.
HalfBlockPicture shrinkScreen(const XwdScreen& screen, int cols, int rows, ColourMode mode);

// Whether a pixel is bright enough to be drawn by a block character rather
// than by the background: what the picture looks like as plain text.
bool isLit(Rgb colour);

// Appends to out what draws now on the terminal of caps with its top left
// cell at the 1-based terminal row top and column left: every cell when
// before is null or of another size, else only the cells that differ. Leaves
// the colours set; the caller resets them before writing text.
void drawPicture(const HalfBlockPicture& now, const HalfBlockPicture* before,
                 const TerminalCaps& caps, int top, int left, std::string& out);

} // namespace vpad
