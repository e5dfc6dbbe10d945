// The stopwatch program: start the platform, schedule the stopwatch and its
// display, run frames until a quit button, then hand over to the menu; and
// hand over at once when the platform cannot start.
#include "app/frame.h"
#include "stopwatch/render_task.h"
#include "stopwatch/timer_task.h"

int main(int, char**) {
    if (!sysInit()) {
        sysHandOver();
        return 1;
    }
    TimerTask stopwatch;
    RenderTask display(&stopwatch);
    TaskSet tasks;
    addTask(tasks, &stopwatch);
    addTask(tasks, &display);

    std::uint8_t buttons[BUTTON_COUNT];
    FrameTimer clock;
    clock.start();
    while (hasTasks(tasks)) {
        runFrame(clock, stopwatch, tasks, buttons);
    }

    sysShutdown();
    return 0;
}
