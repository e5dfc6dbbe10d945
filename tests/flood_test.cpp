// More input than a frame can take: SDL's event queue filled to the brim,
// every button at once, and thousands of presses pouring through the
// joystick device while the real program runs.
#include "app/frame.h"
#include "program_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

#ifndef STOPWATCH_SOURCE_DIR
#error "define STOPWATCH_SOURCE_DIR as the repository root, to find data/numbers.png"
#endif

namespace {
using FloodTest = SdlTest;

// SDL 1.2 keeps pending events in a ring of 128 slots, one of which always
// stays free.
constexpr int QUEUE_CAPACITY = 127;

bool pushEvent(Uint8 type, Uint8 button) {
    SDL_Event event{};
    event.type = type;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&event) == 0;
}

std::string allButtons() {
    std::string buttons;
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        buttons += " " + std::to_string(b);
    }
    return buttons;
}
} // namespace

TEST_F(FloodTest, AFullQueueIsTakenInOnePass) {
    // Presses of every button first, then releases, quit requests and
    // unknown buttons until SDL refuses more.
    int queued = 0;
    for (Uint8 b = 0; b < BUTTON_COUNT; ++b) {
        ASSERT_TRUE(pushEvent(SDL_JOYBUTTONDOWN, b));
        ++queued;
    }
    const Uint8 others[][2] = {{SDL_JOYBUTTONUP, 3}, {SDL_QUIT, 0}, {SDL_JOYBUTTONDOWN, 200}};
    while (pushEvent(others[queued % 3][0], others[queued % 3][1])) {
        ASSERT_LT(++queued, 10000) << "SDL never refused an event";
    }
    EXPECT_EQ(queued, QUEUE_CAPACITY);

    std::uint8_t flags[BUTTON_COUNT];
    EXPECT_TRUE(sysPollButtons(flags));
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        EXPECT_EQ(flags[b], 1) << "button " << b;
    }
    SDL_Event event;
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS), 0) << "queue not empty";
    EXPECT_TRUE(pushEvent(SDL_JOYBUTTONDOWN, 9)) << "queue not usable again";
}

TEST_F(FloodTest, EveryButtonInOneFrameGivesOneCommandAndNoQuit) {
    TimerTask stopwatch;
    TaskSet tasks;
    addTask(tasks, &stopwatch);
    FrameTimer clock;
    clock.start();
    std::uint8_t buttons[BUTTON_COUNT];
    for (Uint8 b = 0; b < BUTTON_COUNT; ++b) {
        pushButton(b);
    }
    runFrame(clock, stopwatch, tasks, buttons);
    EXPECT_EQ(stopwatch.command, CMD_SPLIT_RESET);
    EXPECT_EQ(stopwatch.state, TIMER_STOPPED);
    EXPECT_TRUE(hasTasks(tasks));
}

TEST(ProgramFloodTest, EveryButtonAtOnceLeavesItRunning) {
    const ProgramRun run =
        runProgram(STOPWATCH_SOURCE_DIR, {"press" + allButtons() + " sleep 300"});
    EXPECT_EQ(run.delivered, 1) << run.errors;
    EXPECT_GE(run.quitPresses, 1) << "the program quit on the press of every button";
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.trace, "sysInit()\ngfxLoadImage(data/numbers.png) ...SUCCESS\nsysShutdown()\n");
}

TEST(ProgramFloodTest, ThousandsOfPressesPouringInAreSurvived) {
    // 5000 presses, each a down and an up record written as fast as the pad
    // can, on every button but the quit buttons; then the quit button.
    std::string flood;
    for (int i = 0; i < 5000; ++i) {
        int b = i % (BUTTON_COUNT - 2);
        b += b >= 8 ? 2 : 0;
        flood += "down " + std::to_string(b) + " up " + std::to_string(b) + "\n";
    }
    const ProgramRun run = runProgram(STOPWATCH_SOURCE_DIR, {flood});
    EXPECT_EQ(run.delivered, 1) << run.errors;
    EXPECT_GE(run.quitPresses, 1) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.trace, "sysInit()\ngfxLoadImage(data/numbers.png) ...SUCCESS\nsysShutdown()\n");
    EXPECT_GT(run.frames, 0);
    std::cout << "frames during the flood run: " << run.frames << "\n";
}
