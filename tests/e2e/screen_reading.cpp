/*
 * Reads a time off a captured screen by exact pixel comparison. GlyphStrip::load brings the strip
 * image to the colours of a 5-6-5 display; readTime then compares the screen with it, checking
 * size, black surroundings, separators and digits in that order, and returns at the first mismatch
 * with the reason in problem. The strip must be loaded before readTime uses it, because pixel
 * lookups index the vector without a bounds check.
 */
#include "screen_reading.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace {
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr int CELL_Y = 92;
// Left edges of the eight cells; the separators are cells 2 and 5.
constexpr int CELL_X[8] = {11, 55, 88, 121, 165, 198, 231, 275};
// digits[i] is read from cell DIGIT_CELLS[i]: the tens of seconds, digits[2], come from cell 3,
// whose left edge is x = 121.
constexpr int DIGIT_CELLS[6] = {0, 1, 3, 4, 6, 7};
constexpr int SEPARATOR_CELLS[2] = {2, 5};

// A single differing pixel rejects the glyph. The screen must already be known to be 320x240,
// since at() does not check its coordinates.
bool cellShows(const RgbImage& screen, int cell, const GlyphStrip& strip, int glyph) {
    for (int y = 0; y < GlyphStrip::HEIGHT; ++y) {
        for (int x = 0; x < GlyphStrip::WIDTH; ++x) {
            if (screen.at(CELL_X[cell] + x, CELL_Y + y) != strip.pixel(glyph, x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Both ranges exclude their end: cell 0 covers columns 11 to 43 and rows 92 to 146, so columns 44
// to 54, the gap before cell 1, count as outside.
bool insideACell(int x, int y) {
    if (y < CELL_Y || y >= CELL_Y + GlyphStrip::HEIGHT) {
        return false;
    }
    for (int left : CELL_X) {
        if (x >= left && x < left + GlyphStrip::WIDTH) {
            return true;
        }
    }
    return false;
}
} // namespace

bool GlyphStrip::load(const std::string& path, std::string& error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        error = "cannot load " + path + ": " + SDL_GetError();
        return false;
    }
    // The 1x1 surface is there only to supply its pixel format, 5-6-5 without alpha, to
    // SDL_ConvertSurface.
    SDL_Surface* display = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* reduced =
        display != nullptr ? SDL_ConvertSurface(loaded, display->format, SDL_SWSURFACE) : nullptr;
    SDL_FreeSurface(loaded);
    if (display != nullptr) {
        SDL_FreeSurface(display);
    }
    // A failed conversion ends here too. The strip may be larger than the 363x55 needed, but not
    // smaller.
    if (reduced == nullptr || reduced->w < WIDTH * (SEPARATOR + 1) || reduced->h < HEIGHT) {
        error = path + " is not a glyph strip of 11 cells of 33x55";
        if (reduced != nullptr) {
            SDL_FreeSurface(reduced);
        }
        return false;
    }
    // Nothing in strip_ changes before this point, so a failed load keeps the strip loaded
    // earlier.
    strip_.width = reduced->w;
    strip_.height = reduced->h;
    strip_.pixels.assign(static_cast<size_t>(reduced->w) * reduced->h, Rgb{});
    // Compared after the reduction, so every source colour that reduces to 0xF81F is keyed. An
    // unkeyed 0xFFFF becomes (248, 252, 248).
    constexpr Uint16 MAGENTA = 0xF81F;
    for (int y = 0; y < reduced->h; ++y) {
        for (int x = 0; x < reduced->w; ++x) {
            Uint16 p = 0;
            // Rows are pitch bytes apart, which may be more than width * 2.
            std::memcpy(&p, static_cast<Uint8*>(reduced->pixels) + y * reduced->pitch + x * 2, 2);
            // The colour key shows the black background; every other pixel
            // is widened back to 8 bits as the display does.
            strip_.at(x, y) = p == MAGENTA ? Rgb{}
                                           : Rgb{static_cast<std::uint8_t>((p >> 11) << 3),
                                                 static_cast<std::uint8_t>(((p >> 5) & 0x3F) << 2),
                                                 static_cast<std::uint8_t>((p & 0x1F) << 3)};
        }
    }
    SDL_FreeSurface(reduced);
    return true;
}

Rgb GlyphStrip::pixel(int glyph, int x, int y) const {
    return strip_.at(glyph * WIDTH + x, y);
}

// Digits 0 0 0 3 4 7 give 3470. Check readable first: after a failed reading the digits not
// reached are still 0.
std::uint32_t ShownTime::ms() const {
    const std::uint32_t minutes = digits[0] * 10 + digits[1];
    const std::uint32_t seconds = digits[2] * 10 + digits[3];
    const std::uint32_t hundredths = digits[4] * 10 + digits[5];
    return minutes * 60000 + seconds * 1000 + hundredths * 10;
}

std::string ShownTime::text() const {
    if (!readable) {
        return "unreadable screen (" + problem + ")";
    }
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += static_cast<char>('0' + digits[i]);
        if (i == 1 || i == 3) {
            text += ':';
        }
    }
    return text;
}

ShownTime readTime(const RgbImage& screen, const GlyphStrip& strip) {
    ShownTime shown;
    if (screen.width != SCREEN_WIDTH || screen.height != SCREEN_HEIGHT) {
        shown.problem = "screen is " + std::to_string(screen.width) + "x" +
                        std::to_string(screen.height) + ", not 320x240";
        return shown;
    }
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (!insideACell(x, y) && screen.at(x, y) != Rgb{}) {
                shown.problem = "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") outside the cells is not black";
                return shown;
            }
        }
    }
    for (int cell : SEPARATOR_CELLS) {
        if (!cellShows(screen, cell, strip, GlyphStrip::SEPARATOR)) {
            shown.problem = "cell " + std::to_string(cell) + " is not the separator";
            return shown;
        }
    }
    // Tries glyphs 0 to 9 and takes the first match; reaching 10, the separator's index, means
    // that no digit fits.
    for (int i = 0; i < 6; ++i) {
        int glyph = 0;
        while (glyph < 10 && !cellShows(screen, DIGIT_CELLS[i], strip, glyph)) {
            ++glyph;
        }
        if (glyph == 10) {
            shown.problem = "cell " + std::to_string(DIGIT_CELLS[i]) + " shows no digit";
            return shown;
        }
        shown.digits[i] = glyph;
    }
    shown.readable = true;
    return shown;
}

// An image without pixels is not black, so an empty capture cannot pass for a blank screen.
bool isBlack(const RgbImage& screen) {
    for (const Rgb& p : screen.pixels) {
        if (p != Rgb{}) {
            return false;
        }
    }
    return !screen.pixels.empty();
}
