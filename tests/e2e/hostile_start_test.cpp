// Starts that a careless parent or a busy machine hands the program: a first
// connection to the X server that fails, standard descriptors left closed.
// The program must still count on its buttons and quit on 9. With too few
// descriptors to open its buttons at all, it must refuse to start.
#include "e2e_fixture.h"

#include <unistd.h>

namespace {
class HostileStartTest : public E2eTest {
  protected:
    // Button 10 must start the count that the screen shows.
    void expectCountingOnButton10() {
        Shot start, later;
        ASSERT_NO_FATAL_FAILURE(press("10"));
        ASSERT_NO_FATAL_FAILURE(readFirst(start));
        sleepMs(200);
        ASSERT_NO_FATAL_FAILURE(read(later));
        EXPECT_GT(later.time.ms(), start.time.ms()) << "button 10 did not start the count";
    }
};

std::string descriptorTarget(pid_t pid, int fd) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "(closed)";
}
} // namespace

// SDL_Init gives up at the video subsystem, having started only the timer;
// SDL_SetVideoMode then starts video by itself, but nothing would start the
// joystick, and no button, the quit buttons included, would ever arrive.
TEST_F(HostileStartTest, AFailedFirstDisplayConnectionStillLeavesTheButtons) {
    TempDir scratch;
    const std::string refused = scratch / "refused";
    SessionOptions options;
    // Into the program alone: the pad, an X client too, must not be the one
    // whose connection the record shows refused.
    options.env = {"SDL_VIDEODRIVER=x11", "CONNECT_RESET_RECORD=" + refused};
    // By a link of its own: ld.so splits LD_PRELOAD at the spaces and colons a
    // checkout's path may hold.
    const std::string library = scratch / "libconnect_reset_preload.so";
    ASSERT_EQ(symlink(E2E_CONNECT_RESET_PRELOAD, library.c_str()), 0);
    options.launcher = {"sh", "-c", "LD_PRELOAD=\"$LD_PRELOAD:" + library + "\" exec \"$@\"", "sh"};
    ASSERT_NO_FATAL_FAILURE(launch(options));
    EXPECT_NE(readFile(refused).find("/.X11-unix/X"), std::string::npos)
        << "no X connection was refused, so SDL_Init did not fail";
    ASSERT_NO_FATAL_FAILURE(expectCountingOnButton10());
    ASSERT_NO_FATAL_FAILURE(quitWith("9"));
}

// A closed standard descriptor would be taken by the first file the program
// opens (the X socket here, the pad's device under SDL's dummy driver), and
// the trace or SDL's messages written into it. Descriptors left open stay as
// they were: with standard output open, the whole trace arrives there.
struct Closing {
    const char* redirections;
    std::vector<int> closed;
    const char* trace;
};

void PrintTo(const Closing& closing, std::ostream* out) {
    *out << closing.redirections;
}

class ClosedStandardDescriptorsTest : public HostileStartTest,
                                      public ::testing::WithParamInterface<Closing> {};

TEST_P(ClosedStandardDescriptorsTest, AreNotTakenOver) {
    const Closing& c = GetParam();
    SessionOptions options;
    options.launcher = {"sh", "-c", std::string("exec \"$@\" ") + c.redirections, "sh"};
    ASSERT_NO_FATAL_FAILURE(launch(options));
    for (int fd : c.closed) {
        EXPECT_EQ(descriptorTarget(session.programPid(), fd), "/dev/null") << "descriptor " << fd;
    }
    ASSERT_NO_FATAL_FAILURE(expectCountingOnButton10());
    ASSERT_NO_FATAL_FAILURE(press("9"));
    ASSERT_TRUE(session.waitForExit(HANG_MS)) << "still running after button 9";
    EXPECT_EQ(session.exitStatus(), 0) << session.logs();
    EXPECT_EQ(session.trace(), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    HostileStartTest, ClosedStandardDescriptorsTest,
    ::testing::Values(Closing{"<&- >&- 2>&-", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, ""},
                      Closing{"<&- 2>&-", {STDIN_FILENO, STDERR_FILENO}, FULL_TRACE}),
    [](const ::testing::TestParamInfo<Closing>& info) {
        return info.param.trace[0] == '\0' ? std::string("AllThree") : "AllButStandardOutput";
    });

// Under a limit of 4 descriptors, with 0-2 taken, SDL's joystick driver
// opens the pad in the last free one and then fails to open it again for its
// name, on which it crashed. A program that cannot have its buttons cannot
// be quit: it refuses to start, saying why, and with no menu program to hand
// over to, exits with status 1.
TEST_F(HostileStartTest, TooFewDescriptorsForTheButtonsRefuseTheStart) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own at this limit: its "
                    "probe of memory for the vptr check opens a pipe, and reports an error when "
                    "it cannot";
#endif
#endif
    TempDir dir;
    SpawnOptions run;
    run.argv = {vpadBinary(),     "run", "--", "sh", "-c", "ulimit -n 4\nexec \"$@\"", "sh",
                stopwatchBinary()};
    run.setEnv = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    run.workDir = sourceDir();
    run.stdoutPath = dir / "trace";
    run.stderrPath = dir / "errors";
    EXPECT_EQ(runToEnd(run, HANG_MS), 1) << readFile(dir / "errors");
    EXPECT_EQ(readFile(dir / "trace"), "sysInit()\n");
    EXPECT_NE(readFile(dir / "errors")
                  .find("stopwatch: too few descriptors left to open the joystick: Too many open "
                        "files\n"),
              std::string::npos)
        << readFile(dir / "errors");
}
