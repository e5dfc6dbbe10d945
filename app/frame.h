// One pass of the frame loop. main calls runFrame while hasTasks(tasks); tests
// drive whole frames through it.
#pragma once

#include "app/task.h"
#include "stopwatch/timer_task.h"
#include "sys/sys.h"

// Ticks the clock, turns this frame's button presses into the stopwatch's
// command or into quitting (which empties tasks), then runs the tasks.
// buttons is the caller's array of BUTTON_COUNT flags.
void runFrame(FrameTimer& clock, TimerTask& stopwatch, TaskSet& tasks, std::uint8_t* buttons);
