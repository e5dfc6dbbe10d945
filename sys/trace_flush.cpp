// A blocking write to a full pipe, a stopped terminal or a stalled file
// system waits for as long as the other side wants. Non-blocking writes are
// no way out: standard output's buffer drops what a failed write did not
// take, so a reader that is merely slow would lose the trace. Instead the
// write blocks as usual and a timer signal aimed at this thread interrupts
// it once the deadline has passed, and again every few milliseconds after
// that, until the buffer gives up.
#include "sys/trace_flush.h"

#include <csignal>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

namespace {
constexpr int deadlineSignal = SIGALRM;
constexpr long deadlineNs = 500L * 1000 * 1000;
constexpr long repeatNs = 10L * 1000 * 1000;

// Only there so that the signal interrupts the write instead of being ignored
// or ending the process; no SA_RESTART, so the write is not resumed.
void interruptWrite(int) {}

void drain(const sigset_t& signals) {
    const timespec noWait{0, 0};
    while (sigtimedwait(&signals, nullptr, &noWait) > 0) {
    }
}

bool startDeadline(timer_t& timer) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = deadlineSignal;
    // glibc names no field for the target thread; this is it.
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return false;
    }
    itimerspec when{};
    when.it_value.tv_nsec = deadlineNs;
    when.it_interval.tv_nsec = repeatNs;
    timer_settime(timer, 0, &when, nullptr);
    return true;
}
} // namespace

void flushTraceBeforeExec() {
    // A pipe whose reader has gone answers with SIGPIPE, which would end the
    // process here and leave the console without its menu: it is held back
    // and dropped.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    sigaddset(&held, deadlineSignal);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &held, &saved);

    struct sigaction interrupt {};
    interrupt.sa_handler = interruptWrite;
    sigemptyset(&interrupt.sa_mask);
    struct sigaction previous {};
    sigaction(deadlineSignal, &interrupt, &previous);

    timer_t timer;
    const bool bounded = startDeadline(timer);
    sigset_t deadline;
    sigemptyset(&deadline);
    sigaddset(&deadline, deadlineSignal);
    pthread_sigmask(SIG_UNBLOCK, &deadline, nullptr);
    std::cout.flush();
    pthread_sigmask(SIG_BLOCK, &deadline, nullptr);
    if (bounded) {
        timer_delete(timer);
    }
    drain(held);
    sigaction(deadlineSignal, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}
