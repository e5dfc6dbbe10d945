// The stopwatch counting, split, stopped and reset, as seen on its screen.
#include "e2e_fixture.h"

namespace {
using CountingTest = E2eTest;

// How long the tests wait between steps. The split is held long enough that
// a count that paused with it would miss the wall clock by more than the slack.
constexpr int RUN_MS = 1000;
constexpr int HOLD_MS = 700;
constexpr int STILL_MS = 300;
} // namespace

TEST_F(CountingTest, SplitHoldsWhileCountingGoesOnThenStopAndReset) {
    ASSERT_NO_FATAL_FAILURE(launch());
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(readFirst(shot));
    EXPECT_EQ(shot.time.text(), "00:00:00");

    Moment start, split;
    ASSERT_NO_FATAL_FAILURE(press("10", &start));
    sleepMs(RUN_MS);
    ASSERT_NO_FATAL_FAILURE(press("11", &split));
    Shot held, stillHeld;
    ASSERT_NO_FATAL_FAILURE(read(held));
    sleepMs(HOLD_MS);
    ASSERT_NO_FATAL_FAILURE(read(stillHeld));
    EXPECT_EQ(stillHeld.time.text(), held.time.text()) << "the split did not hold";
    expectCountAgrees(held.time, start, split);

    // Releasing the split shows the running total, which went on counting.
    ASSERT_NO_FATAL_FAILURE(press("11"));
    Shot released;
    ASSERT_NO_FATAL_FAILURE(read(released));
    EXPECT_GT(released.time.ms(), held.time.ms() + HOLD_MS) << released.time.text();
    expectCountAgrees(released.time, start, released.at);

    Moment stop;
    ASSERT_NO_FATAL_FAILURE(press("10", &stop));
    Shot stopped, stillStopped;
    ASSERT_NO_FATAL_FAILURE(read(stopped));
    sleepMs(STILL_MS);
    ASSERT_NO_FATAL_FAILURE(read(stillStopped));
    EXPECT_EQ(stillStopped.time.text(), stopped.time.text()) << "the stopped time moved";
    expectCountAgrees(stopped.time, start, stop);

    ASSERT_NO_FATAL_FAILURE(press("11"));
    Shot reset;
    ASSERT_NO_FATAL_FAILURE(read(reset));
    EXPECT_EQ(reset.time.text(), "00:00:00");

    ASSERT_NO_FATAL_FAILURE(quitWith("9"));
}

// Start/stop and split/reset have their second buttons too (13 and 12); a
// stopwatch button in the same frame as a quit button wins, and the program
// keeps running.
TEST_F(CountingTest, SplitButtonBeatsQuitButtonInTheSameFrame) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(press("13"));
    Shot counting; // 13 has arrived on its own, not in the frame of the next press
    ASSERT_NO_FATAL_FAILURE(readFirst(counting, true));
    ASSERT_NO_FATAL_FAILURE(press("12 8"));
    Shot held, stillHeld;
    ASSERT_NO_FATAL_FAILURE(read(held));
    sleepMs(STILL_MS);
    ASSERT_NO_FATAL_FAILURE(read(stillHeld));
    EXPECT_TRUE(session.running());
    EXPECT_GT(held.time.ms(), 0u);
    EXPECT_EQ(stillHeld.time.text(), held.time.text()) << "the split did not hold";
    ASSERT_NO_FATAL_FAILURE(quitWith("9"));
}
