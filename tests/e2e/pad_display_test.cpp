// The virtual pad beside an X server that misbehaves. vpad connects to
// DISPLAY for the keys typed into the program's window, on the same thread
// that reads the terminal's keys and passes signals and Ctrl-C on: a server
// that takes the connection and then answers nothing (here a stopped Xvfb),
// one that dies, or a DISPLAY naming a screen the server lacks must leave the
// pad free to end with its program, or at a signal. The program is `sleep`,
// which never opens the pad (hence --no-wait) nor a window, so vpad looks for
// its window all along.
#include "process.h"
#include "stopwatch_session.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace {

constexpr int SIGNALLED = 128;

struct PadRun {
    TempDir dir;
    VirtualDisplay display;
    Child pad;

    void startServer() {
        std::string error;
        ASSERT_TRUE(display.start(dir / "xvfb.log", error)) << error;
    }
    // Starts vpad on `displayName` (the server's own name when empty) with
    // the program `sleep seconds`.
    void startPad(int seconds, const std::string& displayName = "") {
        SpawnOptions run;
        run.argv = {vpadBinary(), "run", "--no-wait", "--", "sleep", std::to_string(seconds)};
        run.setEnv = {"DISPLAY=" + (displayName.empty() ? display.name() : displayName)};
        run.stderrPath = dir / "vpad.log";
        ASSERT_TRUE(pad.start(run));
    }
    // Waits until vpad holds a socket, its connection to the server.
    void waitForConnection() {
        const std::int64_t end = nowMs() + HANG_MS;
        while (!holdsSocket() && pad.running() && nowMs() < end) {
            sleepMs(10);
        }
        ASSERT_TRUE(holdsSocket()) << "vpad made no connection to " << display.name()
                                   << (pad.running() ? ", still running"
                                                     : ", ended with status " +
                                                           std::to_string(pad.exitStatus()))
                                   << "\n"
                                   << readFile(dir / "vpad.log");
    }
    // Until the process forked for vpad has become vpad, it holds copies of
    // this test's descriptors, its own connection to the server among them.
    bool holdsSocket() const {
        const std::string proc = "/proc/" + std::to_string(pad.pid());
        std::error_code error;
        const std::filesystem::path running = std::filesystem::read_symlink(proc + "/exe", error);
        if (error || running != std::filesystem::canonical(vpadBinary())) {
            return false;
        }
        const std::string fds = proc + "/fd/";
        for (int fd = 0; fd < 64; ++fd) {
            char target[PATH_MAX];
            const ssize_t n = readlink((fds + std::to_string(fd)).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind("socket:", 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // How long vpad's main thread has been running or ready to run, in
    // nanoseconds: a spin is ready all the time, however busy the machine.
    std::int64_t runnableNs() const {
        std::ifstream stat("/proc/" + std::to_string(pad.pid()) + "/schedstat");
        std::int64_t running = -1, waiting = -1;
        stat >> running >> waiting;
        return running < 0 || waiting < 0 ? -1 : running + waiting;
    }
};

struct SilentCase {
    const char* name;
    bool stopBeforePad; // else once vpad has connected
    bool terminate;     // SIGTERM to vpad, else the program ends by itself
};

// The case's name in ctest's list, not its bytes.
void PrintTo(const SilentCase& c, std::ostream* out) {
    *out << c.name;
}

class SilentServerTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentServerTest, PadEndsWithItsProgram) {
    const SilentCase& c = GetParam();
    PadRun run;
    ASSERT_NO_FATAL_FAILURE(run.startServer());
    if (c.stopBeforePad) {
        run.display.stopServer();
    }
    ASSERT_NO_FATAL_FAILURE(run.startPad(c.terminate ? 600 : 3));
    ASSERT_NO_FATAL_FAILURE(run.waitForConnection());
    // Past the socket's connect, which a signal would cut short: the setup
    // is read (or, from a stopped server, awaited), and the window's search
    // goes on every 200 ms.
    sleepMs(500);
    if (!c.stopBeforePad) {
        run.display.stopServer();
    }
    if (c.terminate) {
        kill(run.pad.pid(), SIGTERM);
    }
    ASSERT_TRUE(run.pad.wait(HANG_MS)) << "vpad hangs on a server that does not answer\n"
                                       << readFile(run.dir / "vpad.log");
    EXPECT_EQ(run.pad.exitStatus(), c.terminate ? SIGNALLED + SIGTERM : 0)
        << readFile(run.dir / "vpad.log");
}

INSTANTIATE_TEST_SUITE_P(
    Pad, SilentServerTest,
    ::testing::Values(SilentCase{"StoppedBeforeThePad", true, false},
                      SilentCase{"StoppedOnceConnected", false, false},
                      SilentCase{"StoppedBeforeThePadWhichIsTerminated", true, true}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return info.param.name; });

// xcb refuses the connection; the pad goes on without the window's keys.
TEST(PadDisplayTest, ScreenTheServerLacks) {
    PadRun run;
    ASSERT_NO_FATAL_FAILURE(run.startServer());
    ASSERT_NO_FATAL_FAILURE(run.startPad(1, run.display.name() + ".7"));
    ASSERT_TRUE(run.pad.wait(HANG_MS)) << readFile(run.dir / "vpad.log");
    EXPECT_EQ(run.pad.exitStatus(), 0) << readFile(run.dir / "vpad.log");
}

// A connection whose server died reads as ready for ever: vpad must stop
// waiting on it, not wake at once for it again and again. Its processor time
// alone would depend on how busy the machine is; the time it is running or
// ready to run does not: a spin is ready the whole 2 s, a wait a few
// milliseconds of them.
TEST(PadDisplayTest, KilledServerLeavesNoSpin) {
    PadRun run;
    ASSERT_NO_FATAL_FAILURE(run.startServer());
    ASSERT_NO_FATAL_FAILURE(run.startPad(6));
    ASSERT_NO_FATAL_FAILURE(run.waitForConnection());
    sleepMs(500);
    run.display.killServer();
    const std::int64_t before = run.runnableNs();
    const std::int64_t from = nowMs();
    sleepMs(2000);
    const std::int64_t after = run.runnableNs();
    const std::int64_t spanNs = (nowMs() - from) * 1000000;
    ASSERT_TRUE(run.pad.running()) << "the program ended too early for the measure";
    ASSERT_GE(before, 0) << "no /proc/PID/schedstat";
    EXPECT_LT(after - before, spanNs / 2) << "ns running or ready to run, of " << spanNs;
    ASSERT_TRUE(run.pad.wait(HANG_MS));
    EXPECT_EQ(run.pad.exitStatus(), 0) << readFile(run.dir / "vpad.log");
}

} // namespace
