// For tests whose statement runs in a child process of its own (death
// tests), where a hang or a stray signal must fail the test, not stall it.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <pthread.h>
#include <thread>
#include <time.h>

// Sleeps through signals that a handler takes; one that ends the process
// still ends it.
inline void sleepMsThroughSignals(int ms) {
    timespec wait{ms / 1000, ms % 1000 * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

// A thread that keeps SIGALRM blocked, as SDL's own threads do: a
// process-directed SIGALRM then goes to the main thread alone.
inline std::thread threadWithoutSigalrm(std::function<void()> body) {
    sigset_t alarm, saved;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, &saved);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return thread;
}

// Ends the process with status 3 after ms milliseconds, saying so on
// standard error, unless it has ended by then.
inline void exitIfStillRunningAfter(int ms) {
    threadWithoutSigalrm([ms] {
        sleepMsThroughSignals(ms);
        std::fputs("still running: hung\n", stderr);
        std::_Exit(3);
    }).detach();
}
