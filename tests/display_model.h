// What the time display must leave on the screen, worked out pixel by pixel
// from the layout table and the glyph strip's pixels, without the drawing
// code. Needs no test framework, so the fuzz targets share it with the tests.
#pragma once

#include "stopwatch/render_task.h"
#include "stopwatch/time_digits.h"
#include "surface_pixels.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The strip's pixel at (x, y) as the screen shows it, or nothing where the
// strip shows no pixel: beyond its edges, or keyed.
using GlyphPixels = std::function<std::optional<Uint16>(int x, int y)>;

// The pixels of a strip as gfxLoadImage made it; a null strip has none.
inline GlyphPixels stripPixels(const SDL_Surface* strip) {
    return [strip](int x, int y) -> std::optional<Uint16> {
        if (strip == nullptr || x < 0 || y < 0 || x >= strip->w || y >= strip->h) {
            return std::nullopt;
        }
        const Uint16 value = pixel16(strip, x, y);
        if (value == strip->format->colorkey) {
            return std::nullopt;
        }
        return value;
    };
}

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// The whole screen, row by row, for a display of ms: black everywhere but in
// the eight cells, each of which shows its glyph's pixels where the strip has
// them and stays black elsewhere (a missing tens digit shows no glyph at all).
inline std::vector<Uint16> displayedScreen(const GlyphPixels& glyph, std::uint32_t ms) {
    const TimeDigits time = timeDigits(ms);
    const int glyphs[TIME_CELLS] = {time.cell[0], time.cell[1],    SEPARATOR_GLYPH, time.cell[2],
                                    time.cell[3], SEPARATOR_GLYPH, time.cell[4],    time.cell[5]};
    std::vector<Uint16> screen(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    for (int c = 0; c < TIME_CELLS; ++c) {
        if (glyphs[c] == TimeDigits::NO_DIGIT) {
            continue;
        }
        const DrawItem& cell = timeDisplayLayout[c];
        for (int y = 0; y < GLYPH_HEIGHT; ++y) {
            for (int x = 0; x < GLYPH_WIDTH; ++x) {
                if (const auto value = glyph(glyphs[c] * GLYPH_WIDTH + x, y)) {
                    screen[(cell.y + y) * SCREEN_WIDTH + cell.x + x] = *value;
                }
            }
        }
    }
    return screen;
}

// How many pixels of the display surface differ from an expected screen.
inline int pixelsDiffering(const SDL_Surface* display, const std::vector<Uint16>& expected) {
    int differing = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            differing += pixel16(display, x, y) != expected[y * SCREEN_WIDTH + x];
        }
    }
    return differing;
}
