#include "stopwatch/render_task.h"
#include "stopwatch/time_digits.h"

namespace {
// Opaque black, so that without a glyph strip each cell is a black rectangle.
constexpr DrawItem cell(std::int32_t x, std::int32_t srcX) {
    return DrawItem{x, 92, GLYPH_WIDTH, GLYPH_HEIGHT, 0, 0, 0, 255, nullptr, srcX, 0};
}
constexpr std::int32_t separatorX = SEPARATOR_GLYPH * GLYPH_WIDTH;

// The layout entries that show digits, in the order timeDigits returns them.
constexpr int digitCells[6] = {0, 1, 3, 4, 6, 7};
} // namespace

const DrawItem timeDisplayLayout[TIME_CELLS] = {
    cell(11, 0),  cell(55, 0),           cell(88, separatorX), cell(121, 0),
    cell(165, 0), cell(198, separatorX), cell(231, 0),         cell(275, 0),
};

RenderTask::RenderTask(TimerTask* timer) : timer(timer), digits(gfxLoadImage(GLYPH_STRIP_PATH)) {
    priority = 0;
}

void RenderTask::update(std::uint32_t) {
    const std::uint32_t shown = timer->state == TIMER_SPLIT ? timer->lap : timer->elapsed;
    const TimeDigits time = timeDigits(shown);

    gfxClear(0, 0, 0);
    DrawItem items[TIME_CELLS];
    for (int i = 0; i < TIME_CELLS; ++i) {
        items[i] = timeDisplayLayout[i];
        items[i].image = digits;
    }
    // A missing digit picks the cell just left of the strip, which the blit
    // clips away entirely: the cell stays black.
    for (int i = 0; i < 6; ++i) {
        items[digitCells[i]].srcX = time.cell[i] * GLYPH_WIDTH;
    }
    gfxDraw(items, TIME_CELLS);
    gfxFlip();
}
