// Quitting hands the console to the menu program: the process becomes
// /usr/gp2x/gp2xmenu, here the stand-in inside a private mount namespace.
#include "e2e_fixture.h"
#include "menu_namespace.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {
std::vector<std::string> environmentOf(pid_t pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
        entries.push_back(text.substr(at, end - at));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

class HandOverTest : public E2eTest {
  protected:
    // Skips where no stand-in menu program can be put in place (not root).
    void SetUp() override {
        E2eTest::SetUp();
        std::string why;
        if (!menuNamespaceAvailable(why)) {
            GTEST_SKIP() << why;
        }
    }
    // Starts the program, then quits it with button 9: it must become the
    // stand-in menu program, in the same process.
    void launchAndQuit(SessionOptions options, std::vector<std::string>* environment = nullptr) {
        options.withMenu = true;
        ASSERT_NO_FATAL_FAILURE(launch(options));
        if (environment != nullptr) {
            *environment = environmentOf(session.programPid());
        }
        ASSERT_NO_FATAL_FAILURE(quitToMenu());
    }
    // Whatever standard output is, the menu program starts within about a
    // second of the quit button: a frame, at most half a second of trying to
    // write the trace, then the exec (the bound leaves room for a busy
    // machine).
    void quitToMenu() {
        Moment pressed;
        ASSERT_NO_FATAL_FAILURE(press("9", &pressed));
        ASSERT_TRUE(session.waitForExit(HANG_MS));
        EXPECT_LT(nowMs() - pressed.to, MENU_START_MS) << "the menu program started late";
        EXPECT_EQ(session.exitStatus(), MENU_STANDIN_STATUS) << session.logs();
        menu = readMenuRecord(session.dir() / "menu-record");
        ASSERT_TRUE(menu.found) << "the menu program did not run, or did not get the environment";
        EXPECT_EQ(menu.pid, session.programPid());
    }

    static constexpr std::int64_t MENU_START_MS = 5000;

    MenuRecord menu;
};

} // namespace

TEST_F(HandOverTest, TheProcessBecomesTheMenuInItsDirectoryWithItsEnvironment) {
    SessionOptions options;
    options.env = {"STOPWATCH_E2E_MARKER=handed over"};
    std::vector<std::string> environment;
    ASSERT_NO_FATAL_FAILURE(launchAndQuit(options, &environment));
    ASSERT_FALSE(environment.empty());
    EXPECT_EQ(menu.args, std::vector<std::string>{MENU_PATH});
    EXPECT_EQ(menu.cwd, "/usr/gp2x");
    std::vector<std::string> inherited = menu.env;
    std::sort(inherited.begin(), inherited.end());
    EXPECT_EQ(inherited, environment);
    EXPECT_NE(std::find(inherited.begin(), inherited.end(), "STOPWATCH_E2E_MARKER=handed over"),
              inherited.end());
    // Standard output is a file here, written in blocks: the three lines
    // were still buffered when the exec came, and are flushed just before it.
    EXPECT_EQ(session.trace(), FULL_TRACE);
}

// Whoever read the trace may be gone by the time the program quits; the
// flush before the exec then meets a broken pipe, which must not keep the
// menu program from starting.
TEST_F(HandOverTest, ABrokenTracePipeDoesNotStopTheHandOver) {
    SessionOptions options;
    // Standard output a pipe whose reader ends at once.
    options.launcher = {"bash", "-c", "exec \"$@\" > >(exec true)", "bash"};
    ASSERT_NO_FATAL_FAILURE(launchAndQuit(options));
}

// A reader that is alive but reads nothing, behind a pipe that is already
// full: the flush before the exec would wait for it for ever, and the console
// would never get its menu. The trace is given up after a short wait. (The
// pipe is filled through a description of its own, so that the program's
// standard output stays blocking.)
TEST_F(HandOverTest, AFullTracePipeDoesNotStopTheHandOver) {
    SessionOptions options;
    options.launcher = {
        "bash", "-c",
        "exec > >(exec sleep 300)\n"
        "dd if=/dev/zero of=/proc/self/fd/1 bs=4096 count=1024 oflag=nonblock status=none "
        "2>/dev/null\n"
        "exec \"$@\"",
        "bash"};
    ASSERT_NO_FATAL_FAILURE(launchAndQuit(options));
}

// A terminal stopped with Ctrl-S before quit is pressed: there standard
// output is line-buffered, so the hand-over's own trace line is written at
// once, into a terminal that takes nothing. The trace may be lost; the menu
// program must start all the same.
TEST_F(HandOverTest, AStoppedTerminalDoesNotStopTheHandOver) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    SessionOptions options;
    options.withMenu = true;
    options.launcher = {"sh", "-c", "exec \"$@\" >\"$0\"", terminal};
    ASSERT_NO_FATAL_FAILURE(launch(options));
    // Stopped once the start's lines are through, as a person would stop it
    // while the stopwatch runs.
    std::string shown;
    const std::int64_t end = nowMs() + HANG_MS;
    while (shown.find("SUCCESS") == std::string::npos && nowMs() < end) {
        pollfd ready{master, POLLIN, 0};
        char chunk[256];
        if (poll(&ready, 1, 100) > 0) {
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            shown.append(chunk, n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    ASSERT_NE(shown.find("SUCCESS"), std::string::npos) << shown;
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcflow(slave, TCOOFF), 0); // what the terminal does on Ctrl-S
    ASSERT_NO_FATAL_FAILURE(quitToMenu());
    close(slave);
    close(master);
}

// A menu program that is there but cannot be started (here: not executable)
// leaves the console with no program: the program then ends as where there
// is none, with status 0 after the whole trace, and says why on standard
// error.
TEST_F(HandOverTest, AMenuThatCannotStartIsToldOfOnStandardError) {
    SessionOptions options;
    options.withMenu = true;
    options.launcher = {"sh", "-c", "chmod a-x " + std::string(MENU_PATH) + "\nexec \"$@\"", "sh"};
    ASSERT_NO_FATAL_FAILURE(launch(options));
    ASSERT_NO_FATAL_FAILURE(quitWith("9"));
    EXPECT_NE(readFile(session.dir() / "vpad.log")
                  .find("stopwatch: cannot start /usr/gp2x/gp2xmenu: Permission denied\n"),
              std::string::npos)
        << session.logs();
}

// The menu program starts with what whoever started the program handed down
// and with nothing that the program and SDL opened (the X connection, the
// joystick) or changed (ignored signals, the signal mask while the trace is
// flushed). The pad's readiness pipe, also handed down, is closed by the
// pad's glue once used. The launcher notes what it hands down, then starts
// the program.
struct Inheritance {
    const char* name;
    const char* handDown; // shell lines that set up what the program inherits
    const char* closing;  // redirections on the program's exec
    size_t descriptors;   // how many the menu program must get
    std::vector<std::string> env;
};

void PrintTo(const Inheritance& c, std::ostream* os) {
    *os << c.name;
}

class InheritanceTest : public HandOverTest, public testing::WithParamInterface<Inheritance> {};

std::vector<int> numbers(const std::string& text) {
    std::vector<int> found;
    std::istringstream in(text);
    for (int number; in >> number;) {
        found.push_back(number);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Those of the sorted numbers that the sorted others lack.
std::vector<int> notIn(const std::vector<int>& numbers, const std::vector<int>& others) {
    std::vector<int> missing;
    std::set_difference(numbers.begin(), numbers.end(), others.begin(), others.end(),
                        std::back_inserter(missing));
    return missing;
}

TEST_P(InheritanceTest, TheMenuInheritsWhatTheProgramWasStartedWith) {
    const Inheritance& c = GetParam();
    TempDir scratch;
    const std::string start = scratch / "start";
    SessionOptions options;
    options.env = c.env;
    options.launcher = {"bash", "-c",
                        std::string(c.handDown) +
                            "\ngrep -E '^Sig(Blk|Ign):' /proc/self/status >\"$0.signals\"\n"
                            "ls /proc/$$/fd >\"$0.fds\"\n"
                            "echo \"${VPAD_READY%%:*}\" >\"$0.ready\"\n"
                            "exec \"$@\" " +
                            c.closing,
                        start};
    ASSERT_NO_FATAL_FAILURE(launchAndQuit(options));
    std::vector<int> handedDown = numbers(readFile(start + ".fds"));
    const std::vector<int> ready = numbers(readFile(start + ".ready"));
    ASSERT_EQ(ready.size(), 1u);
    handedDown.erase(std::remove(handedDown.begin(), handedDown.end(), ready[0]), handedDown.end());
    ASSERT_EQ(handedDown.size(), c.descriptors);
    std::vector<int> descriptors;
    for (const std::string& fd : menu.fds) {
        descriptors.push_back(std::atoi(fd.c_str()));
    }
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(notIn(descriptors, handedDown), std::vector<int>{}) << "the menu got these too";
    EXPECT_EQ(notIn(handedDown, descriptors), std::vector<int>{}) << "the menu lost these";
    const std::vector<std::string> startSignals = lines(readFile(start + ".signals"));
    ASSERT_EQ(startSignals.size(), 2u);
    EXPECT_EQ(menu.signals, startSignals);
}

INSTANTIATE_TEST_SUITE_P(
    HandOverTest, InheritanceTest,
    testing::Values(
        // As nohup and a launcher's pipe would: a descriptor 7, SIGHUP ignored.
        Inheritance{"ADescriptorAndAnIgnoredSignal", "trap '' HUP\nexec 7</dev/null", "", 4, {}},
        // 1,100 descriptors: what the program opens lands above 1023. (The
        // dummy video driver: SDL's X11 driver cannot take a connection there.)
        Inheritance{
            "OverAThousandDescriptors",
            "ulimit -n 2048\n"
            "for ((fd = 3, opened = 0; opened < 1100; fd++)); do\n"
            "    [[ -e /proc/$$/fd/$fd ]] || { eval \"exec $fd</dev/null\"; ((++opened)); }\n"
            "done",
            "",
            1103,
            {"SDL_VIDEODRIVER=dummy"}},
        // Standard descriptors left closed: the program fills them, and the
        // menu program gets them filled.
        Inheritance{"StandardDescriptorsClosed", "", "<&- >&- 2>&-", 3, {}}),
    [](const testing::TestParamInfo<Inheritance>& info) { return std::string(info.param.name); });
