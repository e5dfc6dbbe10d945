#include "app/frame.h"
#include "app/buttons.h"

void runFrame(FrameTimer& clock, TimerTask& stopwatch, TaskSet& tasks, std::uint8_t* buttons) {
    clock.tick();
    // A command lasts exactly one frame.
    stopwatch.command = CMD_NONE;
    if (sysPollButtons(buttons)) {
        switch (buttonAction(buttons)) {
        case ACTION_SPLIT_RESET:
            stopwatch.command = CMD_SPLIT_RESET;
            break;
        case ACTION_START_STOP:
            stopwatch.command = CMD_START_STOP;
            break;
        case ACTION_QUIT:
            clearTasks(tasks);
            break;
        case ACTION_NONE:
            break;
        }
    }
    // Runs even when the set was just emptied, and then does nothing: the
    // quitting frame is neither drawn nor counted.
    runTasks(tasks, clock.delta);
}
