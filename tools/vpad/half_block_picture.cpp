#include "half_block_picture.h"

#include <cstdlib>
#include <cstring>

namespace vpad {
namespace {

constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr char UPPER_HALF_BLOCK[] = "\xe2\x96\x80";
constexpr char LOWER_HALF_BLOCK[] = "\xe2\x96\x84";
constexpr char FULL_BLOCK[] = "\xe2\x96\x88";

struct Cell {
    const char* glyph;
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

void appendColour(std::string& out, const char* layer, Rgb colour, ColourMode mode) {
    out += layer;
    if (mode == ColourMode::TrueColour) {
        out += "2;" + std::to_string(colour.r) + ';' + std::to_string(colour.g) + ';' +
               std::to_string(colour.b);
    } else {
        out += "5;" + std::to_string(xterm256Index(colour));
    }
}

} // namespace

bool isLit(Rgb colour) {
    return 299 * colour.r + 587 * colour.g + 114 * colour.b >= 1000 * LIT_LUMA;
}

ColourMode colourModeFromEnvironment() {
    const char* value = std::getenv("COLORTERM");
    if (value != nullptr &&
        (std::strcmp(value, "truecolor") == 0 || std::strcmp(value, "24bit") == 0)) {
        return ColourMode::TrueColour;
    }
    return ColourMode::Xterm256;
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
            picture.pixels.push_back(
                mode == ColourMode::TrueColour ? mean : xterm256Colour(xterm256Index(mean)));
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
        return Cell{upperLit ? FULL_BLOCK : " ", mean, mean};
    }
    return upperLit ? Cell{UPPER_HALF_BLOCK, upper, lower} : Cell{LOWER_HALF_BLOCK, lower, upper};
}

} // namespace

void drawPicture(const HalfBlockPicture& now, const HalfBlockPicture* before, int top, int left,
                 std::string& out) {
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
                out += "\x1b[" + std::to_string(top + row) + ';' + std::to_string(left + col) + 'H';
            }
            const Cell cell = cellFor(upper, lower);
            if (!coloured || fg != cell.fg || bg != cell.bg) {
                appendColour(out, "\x1b[38;", cell.fg, now.mode);
                appendColour(out, ";48;", cell.bg, now.mode);
                out += 'm';
                fg = cell.fg;
                bg = cell.bg;
                coloured = true;
            }
            out += cell.glyph;
            cursor = col + 1;
        }
    }
}

} // namespace vpad
