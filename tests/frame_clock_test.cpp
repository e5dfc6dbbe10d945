// The frame loop against a scripted tick counter. This binary supplies
// SDL_GetTicks itself, which takes precedence over SDL's, so that hours of
// frames, most of them shorter than a millisecond, and a wrap of the 32-bit
// counter take no real time; it also counts the reads, and the polls that
// find SDL's queue empty.
#include "app/frame.h"
#include "stopwatch/timer_task.h"
#include "test_support.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {
std::atomic<Uint32> scriptedTicks{0};
std::atomic<unsigned long> tickReads{0};
std::atomic<unsigned long> emptyPolls{0};
} // namespace

extern "C" Uint32 SDL_GetTicks(void) {
    ++tickReads;
    return scriptedTicks;
}

// SDL's own poll, counted: each call that finds the queue empty ends one drain.
extern "C" int SDL_PollEvent(SDL_Event* event) {
    using Poll = int (*)(SDL_Event*);
    static const Poll sdlPoll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    const int found = sdlPoll(event);
    if (found == 0) {
        ++emptyPolls;
    }
    return found;
}

namespace {
// Real time in microseconds since the clock was made, and SDL's reading of
// it: whole milliseconds, truncated, counted from the first tick and wrapping
// at 2^32. ticks() is the same reading without the wrap.
class ScriptedClock {
  public:
    explicit ScriptedClock(std::uint64_t firstTick) : firstTick(firstTick) { advance(0); }
    void advance(std::uint64_t us) {
        micros += us;
        scriptedTicks = static_cast<Uint32>(ticks());
    }
    std::uint64_t ticks() const { return firstTick + micros / 1000; }
    std::uint64_t micros = 0;

  private:
    std::uint64_t firstTick;
};

// Frame lengths from a fixed pseudo-random sequence: seven in ten under a
// millisecond, most others up to 40 ms, one in a hundred a two-second stall.
class FrameLengths {
  public:
    std::uint64_t next() {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t r = state >> 8;
        if (r % 100 < 70) {
            return 40 + r % 911;
        }
        return r % 100 < 99 ? 1000 + r % 39000 : 2000000;
    }

  private:
    std::uint32_t state = 12345;
};

// Counts its updates; scheduled after the stopwatch.
class PassCounter : public Task {
  public:
    PassCounter() { priority = 2; }
    void update(std::uint32_t) override { ++passes; }
    unsigned long passes = 0;
};

class FrameClockTest : public SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        addTask(tasks, &stopwatch);
    }
    TimerTask stopwatch;
    TaskSet tasks;
    FrameTimer clock;
    std::uint8_t buttons[BUTTON_COUNT];
};
} // namespace

// The reference is the tick counter itself: from the frame that starts the
// watch to the frame that stops it, elapsed must grow by exactly the
// difference of the two readings, however the time between was cut into frames.
TEST_F(FrameClockTest, ElapsedIsExactlyTheTicksCountedWhileRunning) {
    // Ten minutes before the counter wraps; the run lasts about seven hours.
    ScriptedClock time(0xFFFFFFFFu - 600000);
    FrameLengths lengths;
    clock.start();
    std::uint64_t expected = 0, startTick = 0, runningMicros = 0, startMicros = 0;
    int intervals = 0, splitFrames = 0, zeroDeltaFrames = 0;
    auto closeInterval = [&] {
        expected += time.ticks() - startTick;
        runningMicros += time.micros - startMicros;
        ++intervals;
    };
    for (int frame = 0; frame < 1000000; ++frame) {
        time.advance(lengths.next());
        const bool startStop = frame % 4999 == 0;
        if (startStop) {
            pushButton(10);
        } else if (frame % 1301 == 0 && stopwatch.state != TIMER_STOPPED) {
            pushButton(11); // take or release a split: counting goes on
        }
        const std::int32_t before = stopwatch.state;
        runFrame(clock, stopwatch, tasks, buttons);
        splitFrames += stopwatch.state == TIMER_SPLIT;
        zeroDeltaFrames += clock.delta == 0;
        if (startStop && before == TIMER_STOPPED) {
            startTick = time.ticks();
            startMicros = time.micros;
        } else if (startStop) {
            closeInterval();
        }
    }
    if (stopwatch.state != TIMER_STOPPED) {
        closeInterval();
    }
    ASSERT_GT(time.ticks(), 0xFFFFFFFFu) << "the run must cross the wrap";
    ASSERT_GT(splitFrames, 0);
    ASSERT_GT(zeroDeltaFrames, 100000);
    ASSERT_LT(expected, 1ull << 32);
    EXPECT_EQ(stopwatch.elapsed, expected);
    // Each interval loses less than a millisecond to truncation at its ends,
    // and nothing in between: the frames under a millisecond are all counted.
    EXPECT_LT(
        std::llabs(static_cast<long long>(expected * 1000) - static_cast<long long>(runningMicros)),
        1000LL * intervals);
}

TEST_F(FrameClockTest, EachPassReadsTheClockOnceDrainsOnceAndRunsTheTasksOnce) {
    PassCounter counter;
    addTask(tasks, &counter);
    ScriptedClock time(1000);
    clock.start();
    int wrongReads = 0, wrongDrains = 0, wrongRuns = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        for (int event = 0; event < frame % 4; ++event) {
            pushButton(static_cast<Uint8>(frame % 8)); // buttons that mean nothing
        }
        time.advance(frame % 3 * 700);
        const unsigned long reads = tickReads, drains = emptyPolls, passes = counter.passes;
        runFrame(clock, stopwatch, tasks, buttons);
        wrongReads += tickReads - reads != 1;
        wrongDrains += emptyPolls - drains != 1;
        wrongRuns += counter.passes - passes != 1;
    }
    EXPECT_EQ(wrongReads, 0);
    EXPECT_EQ(wrongDrains, 0);
    EXPECT_EQ(wrongRuns, 0);
}
