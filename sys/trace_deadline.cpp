// A blocking write to a full pipe, a stopped terminal or a stalled file
// system waits for as long as the other side wants. Non-blocking writes are
// no way out: standard output's buffer drops what a failed write did not
// take, so a reader that is merely slow would lose the trace. Instead the
// write blocks as usual and a timer signal interrupts it once the deadline
// has passed, and again every few milliseconds after that: a write that was
// partly taken returns its count, and the buffer writes the rest in a new
// write, which the next signal interrupts in turn, until the buffer gives up.
#include "sys/trace_deadline.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
constexpr int deadlineSignal = SIGALRM;
constexpr long deadlineUs = 500L * 1000;
constexpr long repeatUs = 10L * 1000;

// Only there so that the signal interrupts the write instead of being ignored
// or ending the process; no SA_RESTART, so the write is not resumed.
void interruptWrite(int) {}

sigset_t heldSignals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    sigaddset(&held, deadlineSignal);
    return held;
}

sigset_t onlyDeadlineSignal() {
    sigset_t deadline;
    sigemptyset(&deadline);
    sigaddset(&deadline, deadlineSignal);
    return deadline;
}

timespec fromUs(long us) {
    return {us / 1000000, us % 1000000 * 1000};
}

bool startThreadTimer(timer_t& timer) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = deadlineSignal;
#ifdef sigev_notify_thread_id
    event.sigev_notify_thread_id = gettid(); // musl's name, and newer glibc's
#else
    event._sigev_un._tid = gettid(); // glibc before it named the field
#endif
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return false;
    }
    // A timer created but refused its time (a seccomp filter may allow the
    // one call and not the other) would never fire.
    const itimerspec when{fromUs(repeatUs), fromUs(deadlineUs)};
    if (timer_settime(timer, 0, &when, nullptr) != 0) {
        timer_delete(timer);
        return false;
    }
    return true;
}

// Process-directed: it reaches this thread because every other thread keeps
// the signal blocked. Nothing else in the program arms this timer.
bool setIntervalTimer(long firstUs, long repeatEveryUs) {
    itimerval when{};
    when.it_value.tv_usec = firstUs;
    when.it_interval.tv_usec = repeatEveryUs;
    return setitimer(ITIMER_REAL, &when, nullptr) == 0;
}

void drain(const sigset_t& signals) {
    const timespec noWait{0, 0};
    while (sigtimedwait(&signals, nullptr, &noWait) > 0) {
    }
}
} // namespace

TraceDeadline::TraceDeadline() {
    const sigset_t held = heldSignals();
    pthread_sigmask(SIG_BLOCK, &held, &savedMask_);

    struct sigaction interrupt {};
    interrupt.sa_handler = interruptWrite;
    sigemptyset(&interrupt.sa_mask);
    sigaction(deadlineSignal, &interrupt, &savedAction_);

    clock_ = startThreadTimer(timer_)                 ? Clock::ThreadTimer
             : setIntervalTimer(deadlineUs, repeatUs) ? Clock::IntervalTimer
                                                      : Clock::None;
    const sigset_t deadline = onlyDeadlineSignal();
    pthread_sigmask(SIG_UNBLOCK, &deadline, nullptr);
}

TraceDeadline::~TraceDeadline() {
    const sigset_t deadline = onlyDeadlineSignal();
    pthread_sigmask(SIG_BLOCK, &deadline, nullptr);
    if (clock_ == Clock::ThreadTimer) {
        timer_delete(timer_);
    } else if (clock_ == Clock::IntervalTimer) {
        setIntervalTimer(0, 0);
    }
    drain(heldSignals());
    sigaction(deadlineSignal, &savedAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}
