// For tests whose statement runs in a child process of its own (death
// tests), where a hang or a stray signal must fail the test, not stall it.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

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
// descriptor sayOn (a test whose standard error takes nothing names another),
// unless it has ended by then.
inline void exitIfStillRunningAfter(int ms, int sayOn = STDERR_FILENO) {
    threadWithoutSigalrm([ms, sayOn] {
        sleepMsThroughSignals(ms);
        const char hung[] = "still running: hung\n";
        [[maybe_unused]] const ssize_t said = write(sayOn, hung, sizeof hung - 1);
        std::_Exit(3);
    }).detach();
}

// Makes the given system calls fail with ENOSYS for this thread (and the
// threads it starts) from now on, as on a kernel without them or under a
// strict seccomp filter. False when the filter cannot be set.
inline bool withoutSystemCalls(std::initializer_list<int> calls) {
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (int call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
