#include "half_block_picture.h"

#include <cstdlib>

namespace vpad {
namespace {

constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
// The characters for: neither pixel lit, the upper, the lower, both.
enum Glyph { NONE_LIT, UPPER_LIT, LOWER_LIT, BOTH_LIT };
constexpr const char* UTF8_GLYPHS[] = {" ", "\xe2\x96\x80", "\xe2\x96\x84", "\xe2\x96\x88"};
constexpr const char* ASCII_GLYPHS[] = {" ", "\"", ",", "#"};

struct Cell {
    Glyph glyph;
    Rgb fg, bg;
};

int nearestCubeStep(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(CUBE_LEVELS[i] - value) < std::abs(CUBE_LEVELS[best] - value)) {
            best = i;
        }
    }
    return best;
}

// Brighter than this (of 255) counts as lit.
constexpr int LIT_LUMA = 64;

int distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// terminfo has no sequence for 24-bit colours (COLORTERM is how terminals
// tell they take them), so those are written as the terminals know them.
void appendColours(const TerminalCaps& caps, ColourMode mode, Rgb fg, Rgb bg, std::string& out) {
    if (mode == ColourMode::TrueColour) {
        out += "\x1b[38;2;" + std::to_string(fg.r) + ';' + std::to_string(fg.g) + ';' +
               std::to_string(fg.b) + ";48;2;" + std::to_string(bg.r) + ';' + std::to_string(bg.g) +
               ';' + std::to_string(bg.b) + 'm';
    } else {
        caps.colour(caps.foreground, xterm256Index(fg), out);
        caps.colour(caps.background, xterm256Index(bg), out);
    }
}

} // namespace

bool isLit(Rgb colour) {
    return 299 * colour.r + 587 * colour.g + 114 * colour.b >= 1000 * LIT_LUMA;
}

int xterm256Index(Rgb colour) {
    const int r = nearestCubeStep(colour.r), g = nearestCubeStep(colour.g),
              b = nearestCubeStep(colour.b);
    const int cube = 16 + 36 * r + 6 * g + b;
    // Greys 232..255 run from 8 to 238 in steps of 10.
    const int mean = (colour.r + colour.g + colour.b) / 3;
    const int step = mean < 8 ? 0 : (mean > 238 ? 23 : (mean - 3) / 10);
    const int grey = 232 + step;
    return distance(colour, xterm256Colour(grey)) < distance(colour, xterm256Colour(cube)) ? grey
                                                                                           : cube;
}

Rgb xterm256Colour(int index) {
    if (index >= 232) {
        const auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return Rgb{level, level, level};
    }
    const int i = index - 16;
    return Rgb{static_cast<std::uint8_t>(CUBE_LEVELS[i / 36]),
               static_cast<std::uint8_t>(CUBE_LEVELS[i / 6 % 6]),
               static_cast<std::uint8_t>(CUBE_LEVELS[i % 6])};
}

namespace {

// What a pixel looks like in the mode, so that pictures that look the same
// compare equal: without colours, only whether it is lit shows.
Rgb inMode(Rgb colour, ColourMode mode) {
    switch (mode) {
    case ColourMode::TrueColour:
        return colour;
    case ColourMode::Xterm256:
        return xterm256Colour(xterm256Index(colour));
    case ColourMode::Plain:
        break;
    }
    return isLit(colour) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

} // namespace

HalfBlockPicture shrinkScreen(const XwdScreen& screen, int cols, int rows, ColourMode mode) {
    HalfBlockPicture picture;
    picture.cols = cols;
    picture.rows = rows;
    picture.mode = mode;
    picture.pixels.reserve(static_cast<size_t>(cols) * static_cast<size_t>(2 * rows));
    const int w = screen.width(), h = screen.height();
    for (int y = 0; y < 2 * rows; ++y) {
        const int y0 = y * h / (2 * rows), y1 = (y + 1) * h / (2 * rows);
        for (int x = 0; x < cols; ++x) {
            const int x0 = x * w / cols, x1 = (x + 1) * w / cols;
            const Rgb mean = screen.average(x0, y0, x1, y1);
            picture.pixels.push_back(inMode(mean, mode));
        }
    }
    return picture;
}

namespace {

Rgb meanOf(Rgb a, Rgb b) {
    return Rgb{static_cast<std::uint8_t>((a.r + b.r + 1) / 2),
               static_cast<std::uint8_t>((a.g + b.g + 1) / 2),
               static_cast<std::uint8_t>((a.b + b.b + 1) / 2)};
}

// The character follows which of the two pixels are lit, so that as plain
// text (a terminal without colours, a captured pane) the picture still reads;
// the colours give the shades. Two pixels on the same side of the line become
// one cell in their mean colour: a little vertical blur within bright and
// within dark areas, in exchange for solid strokes and clean gaps in the text.
Cell cellFor(Rgb upper, Rgb lower) {
    const bool upperLit = isLit(upper), lowerLit = isLit(lower);
    if (upperLit == lowerLit) {
        const Rgb mean = meanOf(upper, lower);
        return Cell{upperLit ? BOTH_LIT : NONE_LIT, mean, mean};
    }
    return upperLit ? Cell{UPPER_LIT, upper, lower} : Cell{LOWER_LIT, lower, upper};
}

} // namespace

void drawPicture(const HalfBlockPicture& now, const HalfBlockPicture* before,
                 const TerminalCaps& caps, int top, int left, std::string& out) {
    const char* const* glyphs = caps.glyphs == GlyphSet::Utf8 ? UTF8_GLYPHS : ASCII_GLYPHS;
    const bool whole = before == nullptr || before->cols != now.cols || before->rows != now.rows ||
                       before->mode != now.mode;
    const auto at = [&](const HalfBlockPicture& p, int x, int y) {
        return p
            .pixels[static_cast<size_t>(y) * static_cast<size_t>(p.cols) + static_cast<size_t>(x)];
    };
    bool coloured = false;
    Rgb fg, bg;
    for (int row = 0; row < now.rows; ++row) {
        int cursor = -1; // the column the terminal's cursor is at, if known
        for (int col = 0; col < now.cols; ++col) {
            const Rgb upper = at(now, col, 2 * row), lower = at(now, col, 2 * row + 1);
            if (!whole && upper == at(*before, col, 2 * row) &&
                lower == at(*before, col, 2 * row + 1)) {
                continue;
            }
            if (cursor != col) {
                caps.moveTo(top + row, left + col, out);
            }
            const Cell cell = cellFor(upper, lower);
            if (now.mode != ColourMode::Plain && (!coloured || fg != cell.fg || bg != cell.bg)) {
                appendColours(caps, now.mode, cell.fg, cell.bg, out);
                fg = cell.fg;
                bg = cell.bg;
                coloured = true;
            }
            out += glyphs[cell.glyph];
            cursor = col + 1;
        }
    }
}

} // namespace vpad
