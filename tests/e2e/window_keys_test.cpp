// Keys typed into the program's own window, as a person at a desktop clicks
// it and types: the virtual pad takes them as it takes the terminal's (the
// program itself reads no key). vpad looks for the window once the program
// runs; 'h', which only lists the keys, is typed until the list shows that
// the window's keys arrive.
#include "e2e_fixture.h"

#include <X11/keysym.h>

#include <signal.h>

namespace {

class WindowKeysTest : public E2eTest {
  protected:
    // Launches the program and returns once vpad takes its window's keys.
    void launchUntilKeysArrive() {
        ASSERT_NO_FATAL_FAILURE(launch());
        Shot first;
        ASSERT_NO_FATAL_FAILURE(readFirst(first));
        std::string error;
        const std::int64_t end = nowMs() + HANG_MS;
        while (session.padLog().find("Space or s") == std::string::npos && nowMs() < end) {
            ASSERT_TRUE(session.typeKey(XK_h, error)) << error;
            sleepMs(100);
        }
        ASSERT_NE(session.padLog().find("Space or s"), std::string::npos)
            << "'h' typed into the window did not list the keys\n"
            << session.logs();
    }
};

} // namespace

TEST_F(WindowKeysTest, SpaceStartsAndQQuitsFromTheWindow) {
    ASSERT_NO_FATAL_FAILURE(launchUntilKeysArrive());
    std::string error;
    ASSERT_TRUE(session.typeKey(XK_space, error)) << error;
    Shot counting;
    ASSERT_NO_FATAL_FAILURE(readFirst(counting, true));
    EXPECT_NE(session.padLog().find("start/stop: button 10"), std::string::npos);

    ASSERT_TRUE(session.typeKey(XK_q, error)) << error;
    ASSERT_TRUE(session.waitForExit(HANG_MS)) << "still running after q";
    EXPECT_EQ(session.exitStatus(), 0) << session.logs();
    EXPECT_EQ(session.trace(), FULL_TRACE);
}

// As in the terminal: the first Ctrl+c interrupts (which the program
// outlives), the second kills.
TEST_F(WindowKeysTest, CtrlCInterruptsThenKillsFromTheWindow) {
    ASSERT_NO_FATAL_FAILURE(launchUntilKeysArrive());
    std::string error;
    ASSERT_TRUE(session.typeKey(XK_c, error, XK_Control_L)) << error;
    const std::int64_t end = nowMs() + HANG_MS;
    while (session.padLog().find("sending SIGINT") == std::string::npos && nowMs() < end) {
        sleepMs(50);
    }
    ASSERT_NE(session.padLog().find("sending SIGINT"), std::string::npos)
        << "Ctrl+c typed into the window did not interrupt\n"
        << session.logs();
    EXPECT_TRUE(session.running());

    ASSERT_TRUE(session.typeKey(XK_c, error, XK_Control_L)) << error;
    ASSERT_TRUE(session.waitForExit(HANG_MS)) << "still running after Ctrl+c twice";
    EXPECT_EQ(session.exitStatus(), 128 + SIGKILL) << session.logs();
}
