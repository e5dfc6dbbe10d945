// How the program ends, and what does not end it: quit buttons, signals,
// a missing glyph strip, a display that cannot be set up. With no menu
// program on the machine, quitting ends with status 0 after the trace, and a
// start that fails with status 1.
#include "e2e_fixture.h"
#include "menu_namespace.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {
using LifecycleTest = E2eTest;

class QuitButtonTest : public E2eTest, public ::testing::WithParamInterface<const char*> {};
} // namespace

TEST_P(QuitButtonTest, QuitsWithStatusZeroAfterTheWholeTrace) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quitWith(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Buttons, QuitButtonTest, ::testing::Values("9", "8"));

// On a desktop the window says what it is, for the person and for a window
// list.
TEST_F(LifecycleTest, TheWindowIsTitledStopwatch) {
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_EQ(session.windowTitles(), std::vector<std::string>{"Stopwatch"});
    ASSERT_NO_FATAL_FAILURE(quitWith("9"));
}

TEST_F(LifecycleTest, InterruptAndTerminationDoNotEndIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    Shot first; // the pad listens before the first frame is drawn
    ASSERT_NO_FATAL_FAILURE(readFirst(first));
    ASSERT_NO_FATAL_FAILURE(press("10"));
    for (int sig : {SIGINT, SIGTERM}) {
        ASSERT_EQ(kill(session.programPid(), sig), 0);
        Shot before, after;
        ASSERT_NO_FATAL_FAILURE(read(before));
        sleepMs(200);
        ASSERT_NO_FATAL_FAILURE(read(after));
        EXPECT_TRUE(session.running()) << strsignal(sig);
        EXPECT_GT(after.time.ms(), before.time.ms()) << "stopped counting after " << strsignal(sig);
    }
    ASSERT_NO_FATAL_FAILURE(quitWith("9"));
}

// Without its pad the program could never be quit, and it ignores the
// polite signals; the pad killed outright takes it along.
TEST_F(LifecycleTest, ThePadKilledOutrightTakesTheProgramAlong) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(press("10"));
    ASSERT_EQ(kill(session.padPid(), SIGKILL), 0);
    const std::int64_t end = nowMs() + HANG_MS;
    while (!processEnded(session.programPid()) && nowMs() < end) {
        sleepMs(10);
    }
    EXPECT_TRUE(processEnded(session.programPid())) << "the program outlived its pad";
}

TEST_F(LifecycleTest, WithoutTheGlyphStripTheScreenStaysBlackAndButtonsWork) {
    TempDir empty;
    SessionOptions options;
    options.workDir = empty.path();
    ASSERT_NO_FATAL_FAILURE(launch(options));
    ASSERT_NO_FATAL_FAILURE(press("10"));
    sleepMs(300);
    Shot counting;
    std::string error;
    ASSERT_TRUE(session.capture(counting.screen, counting.at, error)) << error;
    EXPECT_TRUE(isBlack(counting.screen));
    ASSERT_NO_FATAL_FAILURE(press("9"));
    ASSERT_TRUE(session.waitForExit(HANG_MS));
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(session.trace(), "sysInit()\ngfxLoadImage(data/numbers.png) ...FAILED\n"
                               "sysShutdown()\n");
}

namespace {
// A start whose display cannot be set up, where the console's menu program
// is there, is missing, or cannot be started. On the console the menu
// exec'd the program and is gone: without a hand-over the console would be
// left with no program at all. The menu, where there is one, is the stand-in
// in a namespace of the test's own; prepare runs there first.
struct FailedStart {
    const char* name;
    bool menu;           // the stand-in in its place
    const char* prepare; // shell words run before the program, within the namespace
    int status;
    const char* errors; // what the program must say on standard error
};

void PrintTo(const FailedStart& c, std::ostream* os) {
    *os << c.name;
}

class FailedStartTest : public E2eTest, public ::testing::WithParamInterface<FailedStart> {};
} // namespace

TEST_P(FailedStartTest, HandsOverToTheMenuWhereItCanAndExitsOneWhereNot) {
    const FailedStart& c = GetParam();
    TempDir dir;
    std::string why;
    const bool namespaced = menuNamespaceAvailable(why);
    if (!namespaced && (c.menu || access(MENU_PATH, F_OK) == 0)) {
        GTEST_SKIP() << why;
    }
    SpawnOptions run;
    if (namespaced) {
        ASSERT_EQ(mkdir((dir / "ns").c_str(), 0700), 0);
        run.argv = menuNamespacePrefix(dir / "ns");
        run.argv.insert(run.argv.end(),
                        {"sh", "-c", std::string(c.prepare) + "\nexec \"$@\"", "sh"});
        run.setEnv.push_back(std::string(MENU_RECORD_VARIABLE) + "=" + (dir / "menu-record"));
    }
    run.argv.push_back(stopwatchBinary());
    run.setEnv.insert(run.setEnv.end(),
                      {"SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=dummy"});
    run.workDir = sourceDir();
    run.stdoutPath = dir / "trace";
    run.stderrPath = dir / "errors";
    EXPECT_EQ(runToEnd(run, HANG_MS), c.status);
    EXPECT_EQ(readFile(dir / "trace"), "sysInit()\nsysInit() ... SDL_SetVideoMode FAILED\n");
    EXPECT_EQ(readFile(dir / "errors"), c.errors);
    const MenuRecord menu = readMenuRecord(dir / "menu-record");
    ASSERT_EQ(menu.found, c.status == MENU_STANDIN_STATUS) << "the menu program started, or not";
    if (menu.found) {
        EXPECT_EQ(menu.args, std::vector<std::string>{MENU_PATH});
        EXPECT_EQ(menu.cwd, "/usr/gp2x");
        // Nothing the program opened goes on to the menu: only what it was
        // started with, its three standard descriptors.
        std::vector<std::string> descriptors = menu.fds;
        std::sort(descriptors.begin(), descriptors.end());
        EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LifecycleTest, FailedStartTest,
    ::testing::Values(FailedStart{"WithTheMenu", true, ":", MENU_STANDIN_STATUS, ""},
                      FailedStart{"WithoutAMenu", false, "rm -f /usr/gp2x/gp2xmenu", 1, ""},
                      FailedStart{
                          "WithAMenuThatCannotStart", true, "chmod a-x /usr/gp2x/gp2xmenu", 1,
                          "stopwatch: cannot start /usr/gp2x/gp2xmenu: Permission denied\n"}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return std::string(info.param.name); });
