// Fifty days of frames in a few seconds, through the real frame loop code:
// both the tick counter and the stopwatch's count wrap around 2^32 ms.
#include "app/frame.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {
using LongRunTest = SdlTest;

constexpr std::uint64_t FIFTY_DAYS = 50ull * 24 * 60 * 60 * 1000;
constexpr std::uint64_t WRAP = 1ull << 32;
} // namespace

TEST_F(LongRunTest, FiftyDaysWrapTheTickCounterAndTheCount) {
    TimerTask stopwatch;
    TaskSet tasks;
    addTask(tasks, &stopwatch);
    FrameTimer clock;
    clock.start();
    std::uint8_t buttons[BUTTON_COUNT];
    pushButton(10);
    runFrame(clock, stopwatch, tasks, buttons);
    ASSERT_EQ(stopwatch.state, TIMER_RUNNING);

    // Frames of every kind: none at all, display rates, slow ones, stalls
    // of minutes. The clock is made to see each one by moving its previous
    // reading back by the frame's length before it ticks, as if that tick had
    // come so much earlier; the readings then wrap around 2^32 as a tick
    // counter does after 49.7 days, and the real milliseconds that pass on
    // top are counted too.
    const std::uint32_t lengths[] = {16, 17, 0, 1, 999, 33, 65535, 20000};
    std::uint64_t running = 0; // the true running time
    std::uint64_t frames = 0;
    bool splitAtTheWrap = false;
    while (running < FIFTY_DAYS) {
        const std::uint32_t length = lengths[frames++ % std::size(lengths)];
        const std::uint32_t previous = clock.now;
        clock.now = previous - length;
        // The frame in which the count wraps takes a split; the next releases it.
        const bool wraps = running < WRAP && running + length >= WRAP;
        if (wraps || splitAtTheWrap) {
            pushButton(11);
        }
        runFrame(clock, stopwatch, tasks, buttons);

        ASSERT_EQ(clock.delta, length + (clock.now - previous)) << "frame " << frames;
        running += clock.delta;
        ASSERT_EQ(stopwatch.elapsed, static_cast<std::uint32_t>(running)) << "frame " << frames;
        if (wraps) {
            ASSERT_EQ(stopwatch.state, TIMER_SPLIT);
            EXPECT_EQ(stopwatch.lap, stopwatch.elapsed); // the wrapped value, held
            EXPECT_LT(stopwatch.lap, clock.delta);
            splitAtTheWrap = true;
        } else if (splitAtTheWrap) {
            EXPECT_EQ(stopwatch.state, TIMER_RUNNING);
            splitAtTheWrap = false;
        }
    }
    EXPECT_GT(running, WRAP);
    EXPECT_EQ(stopwatch.state, TIMER_RUNNING);
    std::cout << frames << " frames, " << running << " ms\n";
}
