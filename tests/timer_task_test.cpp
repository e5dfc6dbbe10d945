/*
 * Drives a stopwatch task directly, without a task set, by giving it a command and a frame's delta
 * and reading back its state, elapsed time and lap. The watch is stopped, running or split; time
 * counts in the last two, and a split holds a lap while the total goes on.
 */
#include "stopwatch/timer_task.h"

#include <gtest/gtest.h>

namespace {
// Puts a watch straight into a state, including values no command leads to, such as 3 or -1.
TimerTask watchIn(std::int32_t state, std::uint32_t elapsed, std::uint32_t lap) {
    TimerTask watch;
    watch.state = state;
    watch.elapsed = elapsed;
    watch.lap = lap;
    return watch;
}

// Sets the command anew for each frame: update leaves it in place, so an old one would act again.
void step(TimerTask& watch, std::int32_t command, std::uint32_t delta) {
    watch.command = command;
    watch.update(delta);
}
} // namespace

TEST(TimerTaskTest, StartsStoppedAtZeroWithPriorityOne) {
    TimerTask watch;
    EXPECT_EQ(watch.status, TASK_FINISHED);
    EXPECT_EQ(watch.priority, 1);
    EXPECT_EQ(watch.next, nullptr);
    EXPECT_EQ(watch.state, TIMER_STOPPED);
    EXPECT_EQ(watch.command, CMD_NONE);
    EXPECT_EQ(watch.elapsed, 0u);
    EXPECT_EQ(watch.lap, 0u);
}

// Every state by every command, from elapsed 1000 and lap 400, with a delta of 7.
TEST(TimerTaskTest, TransitionTable) {
    struct Row {
        std::int32_t state, command;
        std::int32_t newState;
        std::uint32_t elapsed, lap;
    };
    // A frame that begins running or split adds its 7 whatever the command, so a split stores
    // 1007, not 1000. Starting adds nothing, an unknown command acts like none, and an unknown
    // state changes nothing.
    const Row rows[] = {
        {TIMER_STOPPED, CMD_NONE, TIMER_STOPPED, 1000, 400},
        {TIMER_STOPPED, CMD_START_STOP, TIMER_RUNNING, 1000, 400},
        {TIMER_STOPPED, CMD_SPLIT_RESET, TIMER_STOPPED, 0, 0},
        {TIMER_STOPPED, 3, TIMER_STOPPED, 1000, 400},
        {TIMER_STOPPED, -1, TIMER_STOPPED, 1000, 400},
        {TIMER_RUNNING, CMD_NONE, TIMER_RUNNING, 1007, 400},
        {TIMER_RUNNING, CMD_START_STOP, TIMER_STOPPED, 1007, 400},
        {TIMER_RUNNING, CMD_SPLIT_RESET, TIMER_SPLIT, 1007, 1007},
        {TIMER_RUNNING, 3, TIMER_RUNNING, 1007, 400},
        {TIMER_SPLIT, CMD_NONE, TIMER_SPLIT, 1007, 400},
        {TIMER_SPLIT, CMD_START_STOP, TIMER_STOPPED, 1007, 400},
        {TIMER_SPLIT, CMD_SPLIT_RESET, TIMER_RUNNING, 1007, 400},
        {TIMER_SPLIT, 99, TIMER_SPLIT, 1007, 400},
        {3, CMD_START_STOP, 3, 1000, 400},
        {3, CMD_SPLIT_RESET, 3, 1000, 400},
        {-1, CMD_NONE, -1, 1000, 400},
    };
    for (const Row& row : rows) {
        // A fresh watch for each row, so no row depends on the one before.
        TimerTask watch = watchIn(row.state, 1000, 400);
        step(watch, row.command, 7);
        SCOPED_TRACE(testing::Message() << "state " << row.state << " command " << row.command);
        EXPECT_EQ(watch.state, row.newState);
        EXPECT_EQ(watch.elapsed, row.elapsed);
        EXPECT_EQ(watch.lap, row.lap);
        EXPECT_EQ(watch.command, row.command); // update never clears the command
        EXPECT_EQ(watch.status, TASK_FINISHED);
        EXPECT_EQ(watch.priority, 1);
        EXPECT_EQ(watch.next, nullptr);
    }
}

// The lap is 16 + 17 = 33. The total at the stop is 33 + 100000 + 1 + 2 = 100036, and the single
// counted frame after resuming makes it 100040.
TEST(TimerTaskTest, ElapsedIsTheSumOfRunningFrames) {
    TimerTask watch;
    step(watch, CMD_START_STOP, 50); // the starting frame adds nothing
    step(watch, CMD_NONE, 0);        // a frame under a millisecond adds nothing
    step(watch, CMD_NONE, 16);
    step(watch, CMD_SPLIT_RESET, 17); // the split includes its own frame
    EXPECT_EQ(watch.lap, 33u);
    step(watch, CMD_NONE, 100000); // a long stall is added whole
    EXPECT_EQ(watch.lap, 33u);
    step(watch, CMD_SPLIT_RESET, 1); // release: counting never paused
    EXPECT_EQ(watch.state, TIMER_RUNNING);
    step(watch, CMD_START_STOP, 2); // the stopping frame adds its delta
    EXPECT_EQ(watch.elapsed, 100036u);
    step(watch, CMD_NONE, 500);
    step(watch, CMD_START_STOP, 500); // resume from the held time
    step(watch, CMD_NONE, 4);
    EXPECT_EQ(watch.elapsed, 100040u);
}

// The total is 10 + 90 + 5 = 105 while the lap stays at 10; only the reset, given once stopped,
// clears both.
TEST(TimerTaskTest, StopDuringSplitShowsRunningTotalAndKeepsLap) {
    TimerTask watch = watchIn(TIMER_RUNNING, 0, 0);
    step(watch, CMD_SPLIT_RESET, 10);
    step(watch, CMD_NONE, 90);
    step(watch, CMD_START_STOP, 5);
    EXPECT_EQ(watch.state, TIMER_STOPPED);
    EXPECT_EQ(watch.elapsed, 105u);
    EXPECT_EQ(watch.lap, 10u);
    step(watch, CMD_SPLIT_RESET, 5);
    EXPECT_EQ(watch.elapsed, 0u);
    EXPECT_EQ(watch.lap, 0u);
}

// Unsigned addition wraps modulo 2^32: 4294967295 + 5 gives 4, and so does 4294967290 + 10, which
// the lap then copies.
TEST(TimerTaskTest, ElapsedWrapsAt32Bits) {
    TimerTask watch = watchIn(TIMER_RUNNING, 4294967295u, 0);
    step(watch, CMD_NONE, 5);
    EXPECT_EQ(watch.elapsed, 4u);
    TimerTask split = watchIn(TIMER_RUNNING, 4294967290u, 0);
    step(split, CMD_SPLIT_RESET, 10);
    EXPECT_EQ(split.lap, 4u);
}
