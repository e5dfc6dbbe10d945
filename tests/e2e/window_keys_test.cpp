// Keys typed into the program's own window, as a person at a desktop clicks
// it and types: the virtual pad takes them as it takes the terminal's (the
// program itself reads no key). vpad looks for the window once the program
// runs; 'h', which only lists the keys, is typed until the list shows that
// the window's keys arrive.
#include "e2e_fixture.h"

#include <X11/keysym.h>

namespace {
using WindowKeysTest = E2eTest;
} // namespace

TEST_F(WindowKeysTest, SpaceStartsAndQQuitsFromTheWindow) {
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

    ASSERT_TRUE(session.typeKey(XK_space, error)) << error;
    Shot counting;
    ASSERT_NO_FATAL_FAILURE(readFirst(counting, true));
    EXPECT_NE(session.padLog().find("start/stop: button 10"), std::string::npos);

    ASSERT_TRUE(session.typeKey(XK_q, error)) << error;
    ASSERT_TRUE(session.waitForExit(HANG_MS)) << "still running after q";
    EXPECT_EQ(session.exitStatus(), 0) << session.logs();
    EXPECT_EQ(session.trace(), FULL_TRACE);
}
