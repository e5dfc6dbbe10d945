// The stopwatch: state, accumulated running time and the last split. The frame
// loop writes command each pass; the time display reads state, elapsed and lap.
// Needs no SDL.
#pragma once

#include "app/task.h"

#include <cstdint>

enum : std::int32_t { TIMER_STOPPED = 0, TIMER_RUNNING = 1, TIMER_SPLIT = 2 };
enum : std::int32_t { CMD_NONE = 0, CMD_START_STOP = 1, CMD_SPLIT_RESET = 2 };

class TimerTask : public Task {
  public:
    TimerTask() { priority = 1; }

    // Counts delta while running (a split keeps counting), then applies command.
    void update(std::uint32_t delta) override;

    std::int32_t state = TIMER_STOPPED;
    std::int32_t command = CMD_NONE;
    std::uint32_t elapsed = 0; // running time since the last reset, ms, wraps at 2^32
    std::uint32_t lap = 0;     // elapsed when the last split was taken; 0 after a reset
};
