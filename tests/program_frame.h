// The program's frame loop as main sets it up: the stopwatch and its display
// scheduled, the frame clock started, then one runFrame per run(). Built after
// sysInit, from the repository root (the display loads data/numbers.png).
// Tests and benchmarks drive whole frames through it and read its parts.
#pragma once

#include "app/frame.h"
#include "stopwatch/render_task.h"
#include "stopwatch/timer_task.h"

class ProgramFrame {
  public:
    ProgramFrame() {
        addTask(tasks, &stopwatch);
        addTask(tasks, &display);
        clock.start();
    }
    ProgramFrame(const ProgramFrame&) = delete;
    ProgramFrame& operator=(const ProgramFrame&) = delete;

    // False when the glyph strip did not load: frames would then draw black
    // rectangles instead of cells and measure something else.
    bool ready() const { return display.digits != nullptr; }
    void run() { runFrame(clock, stopwatch, tasks, buttons); }

    TimerTask stopwatch;
    RenderTask display{&stopwatch};
    TaskSet tasks;
    FrameTimer clock;
    std::uint8_t buttons[BUTTON_COUNT];
};
