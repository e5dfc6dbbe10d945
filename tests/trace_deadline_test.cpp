// The hand-over's bound on writes to standard output, on its own: standard
// output a pipe whose reader is slow, takes nothing or has gone, under the
// thread timer and under the interval timer that stands in for it where the
// kernel has no timer_create or the thread timer cannot be set. Each case
// runs in a child process whose standard output it takes.
#include "child_process.h"
#include "sys/sys.h"
#include "sys/trace_deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int PIPE_BYTES = 64 * 1024;

enum class Reader {
    Slow, // reads everything, from 100 ms after the deadline began
    None, // alive, reads nothing
    Gone, // closed its end before the flush
};

struct FlushCase {
    const char* name;
    int room;     // bytes the pipe can still take when the deadline begins
    int buffered; // bytes of trace: held by standard output, then a last line
    Reader reader;
    // A system call that fails, or 0: timer_create, as on a kernel without
    // it; timer_settime, as under a filter that allows the one and not the
    // other.
    long refused;
};

void PrintTo(const FlushCase& c, std::ostream* os) {
    *os << c.name;
}

// In reads of a whole pipe's worth: the writer then needs few turns at the
// processor, even on a busy machine, to get its trace through in time.
std::string readAll(int fd) {
    std::string text;
    std::vector<char> chunk(PIPE_BYTES);
    for (ssize_t n; (n = read(fd, chunk.data(), chunk.size())) != 0;) {
        if (n > 0) {
            text.append(chunk.data(), static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    return text;
}

// A pipe of PIPE_BYTES filled with dots up to room bytes from full.
bool pipeWithRoom(int room, int ends[2]) {
    if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, PIPE_BYTES) != PIPE_BYTES) {
        return false;
    }
    const int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const std::string dots(4096, '.');
    while (write(ends[1], dots.data(), dots.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, flags);
    char taken[4096];
    for (int left = room; left > 0;) {
        const ssize_t n =
            read(ends[0], taken, std::min<size_t>(sizeof taken, static_cast<size_t>(left)));
        if (n <= 0) {
            return false;
        }
        left -= static_cast<int>(n);
    }
    return true;
}

// What the child process does: says on standard error whether a slow reader
// got the whole trace, and that the deadline was unbounded if it says so
// (every case leaves it a timer), and ends with status 0 once the flush has
// returned and the process has lived on 0.7 s after it (no signal of the
// deadline may come).
[[noreturn]] void flushInChild(const FlushCase& c) {
    int ends[2];
    if (!pipeWithRoom(c.room, ends) ||
        (c.refused != 0 && !withoutSystemCalls({static_cast<int>(c.refused)}))) {
        std::fputs("cannot set up\n", stderr);
        std::_Exit(2);
    }
    std::fflush(stdout);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    static char buffer[2 * PIPE_BYTES];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const std::string lastLine = "last line\n";
    const std::string earlier(static_cast<size_t>(c.buffered) - lastLine.size() - 1, 'x');
    std::cout << earlier << '\n';
    if (c.reader == Reader::Gone) {
        close(ends[0]);
    }
    std::string received;
    std::thread reader;
    exitIfStillRunningAfter(5000);
    {
        const TraceDeadline deadline;
        if (!deadline.bounded()) {
            std::fputs("unbounded\n", stderr);
        }
        if (c.reader == Reader::Slow) {
            reader = threadWithoutSigalrm([&received, &ends] {
                sleepMsThroughSignals(100);
                received = readAll(ends[0]);
            });
        }
        sysLog("%s", lastLine.c_str());
        std::cout.flush();
    }
    close(STDOUT_FILENO);
    if (reader.joinable()) {
        reader.join();
        const std::string trace = earlier + "\n" + lastLine;
        const bool whole =
            received.size() >= trace.size() &&
            received.compare(received.size() - trace.size(), trace.size(), trace) == 0;
        std::fputs(whole ? "whole trace\n" : "trace lost\n", stderr);
    }
    sleepMsThroughSignals(700);
    std::_Exit(0);
}

class TraceDeadlineTest : public testing::TestWithParam<FlushCase> {};
} // namespace

TEST_P(TraceDeadlineTest, TheFlushReturnsAndASlowReaderGetsTheWholeTrace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FlushCase& c = GetParam();
    EXPECT_EXIT(flushInChild(c), testing::ExitedWithCode(0),
                c.reader == Reader::Slow ? "^whole trace\n$" : "^$");
}

// In the partly taken write the pipe takes half of the trace, then nothing
// more; the rest, written anew, blocks again, and must be cut short again.
INSTANTIATE_TEST_SUITE_P(
    Pipes, TraceDeadlineTest,
    testing::Values(
        FlushCase{"SlowReader", 0, 100, Reader::Slow, 0},
        FlushCase{"SlowReaderOfAFullBuffer", 0, PIPE_BYTES, Reader::Slow, 0},
        FlushCase{"NoReader", 0, 100, Reader::None, 0},
        FlushCase{"NoReaderAndAPartlyTakenWrite", PIPE_BYTES / 2, PIPE_BYTES, Reader::None, 0},
        FlushCase{"ReaderGone", 0, 100, Reader::Gone, 0},
        FlushCase{"SlowReaderWithoutTimerCreate", 0, 100, Reader::Slow, SYS_timer_create},
        FlushCase{"NoReaderAndAPartlyTakenWriteWithoutTimerCreate", PIPE_BYTES / 2, PIPE_BYTES,
                  Reader::None, SYS_timer_create},
        FlushCase{"NoReaderWithoutTimerSettime", 0, 100, Reader::None, SYS_timer_settime}),
    [](const testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

namespace {
void ownHandler(int) {}

// What SIGALRM does before the deadline: its handler and flags. Another
// signal is blocked and another is in the action's mask, so that a mask
// put back wrongly shows.
struct ActionCase {
    const char* name;
    void (*handler)(int);
    int flags;
};

void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<int> members(const sigset_t& set) {
    std::vector<int> found;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) == 1) {
            found.push_back(signal);
        }
    }
    return found;
}

// SIGALRM's action and this thread's signal mask.
struct SignalState {
    struct sigaction alarm;
    sigset_t mask;
};

SignalState signalState() {
    SignalState state{};
    sigaction(SIGALRM, nullptr, &state.alarm);
    pthread_sigmask(SIG_BLOCK, nullptr, &state.mask);
    return state;
}

// The flags a program gives an action: the C library adds one of its own
// whenever it installs one, so an action put back as it was found may still
// differ from one never installed at all.
constexpr int programFlags =
    SA_NOCLDSTOP | SA_NOCLDWAIT | SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND;

void expectSame(const SignalState& now, const SignalState& before) {
    EXPECT_EQ(now.alarm.sa_handler, before.alarm.sa_handler);
    EXPECT_EQ(now.alarm.sa_flags & programFlags, before.alarm.sa_flags & programFlags);
    EXPECT_EQ(members(now.alarm.sa_mask), members(before.alarm.sa_mask));
    EXPECT_EQ(members(now.mask), members(before.mask));
}

// The tests of this program run one after another in one process when it is
// run by hand: each must leave SIGALRM's action and the signal mask as it
// found them, or a later one would start from another state than its own.
class SignalStateKept : public testing::Environment {
  public:
    void SetUp() override { atStart_ = signalState(); }
    void TearDown() override { expectSame(signalState(), atStart_); }

  private:
    SignalState atStart_{};
};
testing::Environment* const signalStateKept =
    testing::AddGlobalTestEnvironment(new SignalStateKept);

// Each case sets SIGALRM's action and blocks SIGUSR1 for the deadline to find;
// both go back to what they were after it.
class TraceDeadlineRestoreTest : public testing::TestWithParam<ActionCase> {
  protected:
    void SetUp() override { found_ = signalState(); }
    void TearDown() override {
        sigaction(SIGALRM, &found_.alarm, nullptr);
        pthread_sigmask(SIG_SETMASK, &found_.mask, nullptr);
    }

  private:
    SignalState found_{};
};
} // namespace

TEST_P(TraceDeadlineRestoreTest, LeavesSigalrmsActionAndTheMaskAsTheyWere) {
    const ActionCase& c = GetParam();
    struct sigaction action {};
    action.sa_handler = c.handler;
    action.sa_flags = c.flags;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGUSR2);
    ASSERT_EQ(sigaction(SIGALRM, &action, nullptr), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, nullptr), 0);

    const SignalState before = signalState();
    { const TraceDeadline deadline; }
    const SignalState after = signalState();
    expectSame(after, before);
    EXPECT_EQ(members(after.mask), std::vector<int>{SIGUSR1});
}

INSTANTIATE_TEST_SUITE_P(Actions, TraceDeadlineRestoreTest,
                         testing::Values(ActionCase{"Ignored", SIG_IGN, 0},
                                         ActionCase{"Default", SIG_DFL, 0},
                                         ActionCase{"OwnHandler", ownHandler, SA_RESTART}),
                         [](const testing::TestParamInfo<ActionCase>& info) {
                             return std::string(info.param.name);
                         });
