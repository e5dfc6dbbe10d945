// Reads the time display back off the screen against the glyph strip it was
// drawn from.
#pragma once

#include "display_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

// Checks the whole screen against a display of ms drawn from the given
// strip pixels (see displayedScreen).
inline void expectScreenShows(const GlyphPixels& glyph, std::uint32_t ms) {
    EXPECT_EQ(pixelsDiffering(screen, displayedScreen(glyph, ms)), 0)
        << "pixels differ from a display of " << ms << " ms";
}

// The same, drawn from a loaded strip; with no strip, every cell is black.
inline void expectScreenShows(const SDL_Surface* strip, std::uint32_t ms) {
    expectScreenShows(stripPixels(strip), ms);
}
