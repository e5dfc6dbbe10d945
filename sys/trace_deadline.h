// A half-second bound on the writes around the hand-over. The hand-over to
// the menu holds one from its trace line to the flush just before the exec
// (which would otherwise discard what standard output still buffers), and
// each line on standard error just before or after it holds its own, so
// that no reader can keep the console from its menu: while it lives, a write
// that blocks (a full pipe, a terminal stopped with Ctrl-S, a stalled file
// system) is given up once half a second has passed since the deadline
// began, and the trace (or the line) with it; a reader that is merely slow
// still gets the whole trace within that time. A reader that has gone costs
// the trace, not the process (SIGPIPE is held back and dropped). Where no timer
// can be had at all (a strict seccomp filter may refuse both kinds), nothing
// bounds a write: bounded() says so, and the caller must then write nothing.
// Main thread only, one at a time; other threads must keep SIGALRM blocked,
// as SDL's do.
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

    // False when no timer could be started: a write may then block for ever.
    bool bounded() const { return clock_ != Clock::None; }

  private:
    // Which clock raises the signal: a timer aimed at this thread, or, on a
    // kernel without per-thread timers (timer_create fails there) or where
    // the timer cannot be set, the process's real-time interval timer; or
    // none, when both were refused.
    enum class Clock { ThreadTimer, IntervalTimer, None };

    Clock clock_;
    timer_t timer_{};
    sigset_t savedMask_;
    struct sigaction savedAction_;
};
