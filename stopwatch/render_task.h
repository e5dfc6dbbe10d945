// The time display: every frame it clears the screen to black, draws the
// stopwatch's time as eight glyph cells (mm:ss:hh) and presents the frame.
// Built after sysInit, since it loads the glyph strip while it is built.
#pragma once

#include "app/task.h"
#include "gfx/gfx.h"
#include "stopwatch/timer_task.h"

struct SDL_Surface;

// The glyph strip: eleven 33x55 cells in a row, digits 0 to 9 then the separator.
constexpr const char* GLYPH_STRIP_PATH = "data/numbers.png";
constexpr int GLYPH_WIDTH = 33;
constexpr int GLYPH_HEIGHT = 55;
constexpr int SEPARATOR_GLYPH = 10;

// The eight cells in drawing order: tens and ones of minutes, separator, tens
// and ones of seconds, separator, tens and ones of hundredths.
constexpr int TIME_CELLS = 8;
extern const DrawItem timeDisplayLayout[TIME_CELLS];

class RenderTask : public Task {
  public:
    explicit RenderTask(TimerTask* timer);

    // Shows lap during a split and elapsed otherwise; delta is not used.
    void update(std::uint32_t delta) override;

    TimerTask* timer;    // the stopwatch shown; not owned
    SDL_Surface* digits; // the glyph strip, or null when it failed to load; the
                         // image registry owns it
};
