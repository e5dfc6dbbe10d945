// How the program ends, and what does not end it: quit buttons, signals,
// a missing glyph strip, a display that cannot be set up. With no menu
// program on the machine, quitting ends with status 0 after the trace.
#include "e2e_fixture.h"
#include "menu_namespace.h"

#include <signal.h>
#include <sys/stat.h>

namespace {
using LifecycleTest = E2eTest;

class QuitButtonTest : public E2eTest, public ::testing::WithParamInterface<const char*> {};
} // namespace

TEST_P(QuitButtonTest, QuitsWithStatusZeroAfterTheWholeTrace) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quitWith(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Buttons, QuitButtonTest, ::testing::Values("9", "8"));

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

// Where the menu stand-in can be had, it is there to be started by mistake.
TEST_F(LifecycleTest, WithoutAVideoModeItExitsWithStatusOneAndNoHandOver) {
    TempDir dir;
    std::string why;
    const bool withMenu = menuNamespaceAvailable(why);
    SpawnOptions run;
    if (withMenu) {
        ASSERT_EQ(mkdir((dir / "ns").c_str(), 0700), 0);
        run.argv = menuNamespacePrefix(dir / "ns");
        run.setEnv.push_back(std::string(MENU_RECORD_VARIABLE) + "=" + (dir / "menu-record"));
    }
    run.argv.push_back(stopwatchBinary());
    run.setEnv.insert(run.setEnv.end(),
                      {"SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=dummy"});
    run.workDir = sourceDir();
    run.stdoutPath = dir / "trace";
    EXPECT_EQ(runToEnd(run, HANG_MS), 1);
    EXPECT_EQ(readFile(dir / "trace"), "sysInit()\nsysInit() ... SDL_SetVideoMode FAILED\n");
    EXPECT_FALSE(readMenuRecord(dir / "menu-record").found) << "the menu program was started";
    if (!withMenu) {
        std::cout << "menu stand-in not used: " << why << "\n";
    }
}
