// Quitting hands the console to the menu program: the process becomes
// /usr/gp2x/gp2xmenu, here the stand-in inside a private mount namespace.
#include "e2e_fixture.h"
#include "menu_namespace.h"

#include <algorithm>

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
        ASSERT_NO_FATAL_FAILURE(press("9"));
        ASSERT_TRUE(session.waitForExit(HANG_MS));
        EXPECT_EQ(session.exitStatus(), MENU_STANDIN_STATUS) << session.logs();
        menu = readMenuRecord(session.dir() / "menu-record");
        ASSERT_TRUE(menu.found) << "the menu program did not run, or did not get the environment";
        EXPECT_EQ(menu.pid, session.programPid());
    }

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
