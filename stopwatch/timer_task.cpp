#include "stopwatch/timer_task.h"

void TimerTask::update(std::uint32_t delta) {
    // Both steps look at the state the frame began in: the frame that starts
    // the watch adds nothing, the frame that stops or splits it adds its delta.
    const std::int32_t entryState = state;
    if (entryState == TIMER_RUNNING || entryState == TIMER_SPLIT) {
        elapsed += delta;
    }

    switch (entryState) {
    case TIMER_STOPPED:
        if (command == CMD_START_STOP) {
            state = TIMER_RUNNING;
        } else if (command == CMD_SPLIT_RESET) {
            elapsed = 0;
            lap = 0;
        }
        break;
    case TIMER_RUNNING:
        if (command == CMD_START_STOP) {
            state = TIMER_STOPPED;
        } else if (command == CMD_SPLIT_RESET) {
            state = TIMER_SPLIT;
            lap = elapsed;
        }
        break;
    case TIMER_SPLIT:
        if (command == CMD_START_STOP) {
            state = TIMER_STOPPED;
        } else if (command == CMD_SPLIT_RESET) {
            state = TIMER_RUNNING;
        }
        break;
    default:
        break;
    }
}
