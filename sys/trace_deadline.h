// A half-second bound on the hand-over's writes to standard output.
// sysShutdown holds one from its first trace line to the flush just before
// the exec (which would otherwise discard what standard output still
// buffers), so that no reader can keep the console from its menu: while it
// lives, a write that blocks (a full pipe, a terminal stopped with Ctrl-S, a
// stalled file system) is given up once half a second has passed since the
// deadline began, and the trace with it; a reader that is merely slow still
// gets the whole trace within that time. A reader that has gone costs the
// trace, not the process (SIGPIPE is held back and dropped). Main thread
// only, one at a time; other threads must keep SIGALRM blocked, as SDL's do.
#pragma once

#include <csignal>
#include <ctime>

class TraceDeadline {
  public:
    TraceDeadline();
    // Afterwards no signal of the deadline is pending or still to come, and
    // the signal mask and SIGALRM's action are as they were before.
    ~TraceDeadline();
    TraceDeadline(const TraceDeadline&) = delete;
    TraceDeadline& operator=(const TraceDeadline&) = delete;

  private:
    // Which clock raises the signal: a timer aimed at this thread, or, on a
    // kernel without per-thread timers (timer_create fails there), the
    // process's real-time interval timer.
    enum class Clock { ThreadTimer, IntervalTimer };

    Clock clock_;
    timer_t timer_{};
    sigset_t savedMask_;
    struct sigaction savedAction_;
};
