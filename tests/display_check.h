// Reads the time display back off the screen, cell by cell, against the glyph
// strip it was drawn from.
#pragma once

#include "stopwatch/render_task.h"
#include "stopwatch/time_digits.h"
#include "test_support.h"

#include <gtest/gtest.h>

// Checks the whole screen: black everywhere except the eight cells, each of
// which shows its glyph's pixels where the glyph is not keyed and black where
// it is. With no strip, every cell is black too.
inline void expectScreenShows(SDL_Surface* strip, std::uint32_t ms) {
    const TimeDigits time = timeDigits(ms);
    const int glyphs[TIME_CELLS] = {time.cell[0], time.cell[1], SEPARATOR_GLYPH, time.cell[2],
                                    time.cell[3], SEPARATOR_GLYPH, time.cell[4], time.cell[5]};
    // Expected screen, starting black.
    std::vector<Uint16> expected(320 * 240, 0);
    for (int c = 0; c < TIME_CELLS && strip != nullptr; ++c) {
        if (glyphs[c] == TimeDigits::NO_DIGIT) {
            continue;
        }
        const DrawItem& cell = timeDisplayLayout[c];
        for (int y = 0; y < GLYPH_HEIGHT; ++y) {
            for (int x = 0; x < GLYPH_WIDTH; ++x) {
                const Uint16 glyph = pixel16(strip, glyphs[c] * GLYPH_WIDTH + x, y);
                if (glyph != strip->format->colorkey) {
                    expected[(cell.y + y) * 320 + cell.x + x] = glyph;
                }
            }
        }
    }
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (pixel16(screen, x, y) != expected[y * 320 + x]) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels differ from a display of " << ms << " ms";
}
