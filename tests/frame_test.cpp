// Whole frames through the real frame loop code, with button presses pushed
// into SDL's queue, checked on the screen they leave behind.
#include "app/frame.h"
#include "display_check.h"
#include "program_frame.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {
class FrameTest : public SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        program = std::make_unique<ProgramFrame>();
    }

    // One frame with the given buttons pressed during it. The screen must show
    // the stopwatch as it stood before the frame: commands reach it one frame late.
    void frame(std::initializer_list<Uint8> pressed = {}) {
        for (Uint8 button : pressed) {
            pushButton(button);
        }
        const std::uint32_t before = program->stopwatch.state == TIMER_SPLIT
                                         ? program->stopwatch.lap
                                         : program->stopwatch.elapsed;
        program->run();
        if (hasTasks(program->tasks)) {
            expectScreenShows(program->display.digits, before);
        }
    }

    std::unique_ptr<ProgramFrame> program;
};
} // namespace

TEST_F(FrameTest, StartSplitReleaseStopResetQuit) {
    frame();
    EXPECT_EQ(program->stopwatch.state, TIMER_STOPPED);
    frame({10});
    EXPECT_EQ(program->stopwatch.state, TIMER_RUNNING);
    EXPECT_EQ(program->stopwatch.elapsed, 0u); // the starting frame adds nothing
    SDL_Delay(25);
    frame();
    // SDL's tick count rounds the sub-second part of its clock toward zero,
    // downwards or upwards depending on where in the second the two readings
    // fall: 25 ms of sleep may read as 24 ticks, and 20 as 19.
    EXPECT_GE(program->stopwatch.elapsed, 24u);

    SDL_Delay(10);
    frame({11});
    ASSERT_EQ(program->stopwatch.state, TIMER_SPLIT);
    const std::uint32_t lap = program->stopwatch.lap;
    EXPECT_EQ(lap, program->stopwatch.elapsed);
    SDL_Delay(20);
    frame();
    frame();
    EXPECT_EQ(program->stopwatch.lap, lap); // the display holds while counting goes on
    EXPECT_GE(program->stopwatch.elapsed, lap + 19);

    frame({12});
    EXPECT_EQ(program->stopwatch.state, TIMER_RUNNING);
    frame({13});
    EXPECT_EQ(program->stopwatch.state, TIMER_STOPPED);
    const std::uint32_t stopped = program->stopwatch.elapsed;
    SDL_Delay(15);
    frame();
    EXPECT_EQ(program->stopwatch.elapsed, stopped);

    frame({11});
    EXPECT_EQ(program->stopwatch.elapsed, 0u);
    frame();
    expectScreenShows(program->display.digits, 0);

    // The quitting frame runs no task: nothing is drawn, nothing counted.
    frame({10});
    SDL_Delay(5);
    SDL_FillRect(screen, nullptr, 0x1234);
    const std::uint32_t elapsed = program->stopwatch.elapsed;
    frame({9});
    EXPECT_FALSE(hasTasks(program->tasks));
    EXPECT_EQ(program->stopwatch.elapsed, elapsed);
    EXPECT_EQ(pixel16(screen, 0, 0), 0x1234);
}

TEST_F(FrameTest, AWatchButtonKeepsAQuitFromEndingTheRun) {
    frame({12, 8});
    EXPECT_TRUE(hasTasks(program->tasks));
    EXPECT_EQ(program->stopwatch.command, CMD_SPLIT_RESET);
    frame({13, 11});
    EXPECT_EQ(program->stopwatch.command, CMD_SPLIT_RESET);
    frame({10, 10});
    EXPECT_EQ(program->stopwatch.state, TIMER_RUNNING); // one command, not two
    frame({8});
    EXPECT_FALSE(hasTasks(program->tasks));
}

TEST_F(FrameTest, CommandLastsOneFrame) {
    frame({10});
    EXPECT_EQ(program->stopwatch.command, CMD_START_STOP);
    frame({3, 17});
    EXPECT_EQ(program->stopwatch.command, CMD_NONE);
    EXPECT_EQ(program->stopwatch.state, TIMER_RUNNING);
}
