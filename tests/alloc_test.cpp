// Heap traffic of the per-frame path, counted through the allocation hook
// (tests/support/alloc_count.h), which sees SDL's mallocs as well as ours: steady
// frames of the real program allocate nothing, and neither does any piece a
// frame is made of, except a blended rectangle's temporary surface.
#include "app/frame.h"
#include "gfx/gfx.h"
#include "program_frame.h"
#include "stopwatch/render_task.h"
#include "test_support.h"
#include "tests/support/alloc_count.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace {
using AllocTest = SdlTest;

void expectNone(const AllocCounts& counts) {
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
}

void pushEvent(Uint8 type) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// What arrives before every tenth frame, in turn: presses that command the
// watch (a quit press only together with a watch button, which wins), presses
// and releases that mean nothing, and events the program ignores. True when
// the arrival commands the watch.
bool pushArrival(int turn) {
    switch (turn % 8) {
    case 0:
        pushButton(10);
        return true;
    case 1:
        pushButton(10, false);
        return false;
    case 2:
        pushButton(11);
        return true;
    case 3:
        pushButton(12);
        pushButton(8);
        return true;
    case 4:
        pushButton(3);
        return false;
    case 5:
        pushEvent(SDL_QUIT);
        return false;
    case 6:
        pushButton(13);
        return true;
    default:
        pushEvent(SDL_KEYDOWN);
        return false;
    }
}
} // namespace

// Without this the other tests could pass with a hook that sees nothing.
TEST_F(AllocTest, HookSeesOurOperatorNewAndSdlsMalloc) {
    TimerTask task;
    TaskSet set;
    const AllocCounts added = allocationsOf([&] { addTask(set, &task); });
    EXPECT_EQ(added.allocations, 1u); // the set's node
    const AllocCounts cleared = allocationsOf([&] { clearTasks(set); });
    EXPECT_EQ(cleared.releases, 1u);

    const AllocCounts surface = allocationsOf(
        [] { SDL_FreeSurface(SDL_CreateRGBSurface(0, 8, 8, 16, 0xF800, 0x07E0, 0x001F, 0)); });
    EXPECT_GT(surface.allocations, 0u);
    EXPECT_EQ(surface.releases, surface.allocations);
}

TEST_F(AllocTest, ThousandSteadyFramesWithPressesAllocateNothing) {
    ProgramFrame program;
    ASSERT_TRUE(program.ready());
    program.run(); // the first frame sets the strip's alpha

    int commands = 0, expectedCommands = 0, allocatingFrames = 0;
    AllocCounts total{0, 0};
    for (int frame = 0; frame < 1000; ++frame) {
        if (frame % 10 == 0) {
            expectedCommands += pushArrival(frame / 10);
        }
        const AllocCounts counts = allocationsOf([&] { program.run(); });
        total.allocations += counts.allocations;
        total.releases += counts.releases;
        allocatingFrames += counts.allocations + counts.releases > 0;
        commands += program.stopwatch.command != CMD_NONE;
    }
    expectNone(total);
    EXPECT_EQ(allocatingFrames, 0);
    // The presses really went through the frames that were counted.
    EXPECT_EQ(commands, expectedCommands);
    EXPECT_TRUE(hasTasks(program.tasks));
}

// Each piece twice: on its first call, and once it has run before.
TEST_F(AllocTest, FramePiecesAllocateNothing) {
    TimerTask watch;
    watch.state = TIMER_RUNNING;
    watch.elapsed = 61234;
    RenderTask display(&watch);
    ASSERT_NE(display.digits, nullptr);
    TaskSet tasks;
    addTask(tasks, &watch);
    addTask(tasks, &display);
    FrameTimer clock;
    clock.start();
    std::uint8_t buttons[BUTTON_COUNT];
    const DrawItem cell{11, 92, GLYPH_WIDTH, GLYPH_HEIGHT, 0, 0, 0, 255, display.digits, 33, 0};
    const DrawItem opaque{11, 92, GLYPH_WIDTH, GLYPH_HEIGHT, 200, 100, 50, 255, nullptr, 0, 0};

    const struct {
        const char* name;
        std::function<void()> work;
    } pieces[] = {
        {"sysPollButtons", [&] { EXPECT_TRUE(sysPollButtons(buttons)); }},
        {"FrameTimer::tick", [&] { clock.tick(); }},
        {"sysLog", [] { sysLog("alloc_test: %s %d\n", "sysLog probe", 42); }},
        {"RenderTask::update", [&] { display.update(16); }},
        {"gfxDraw, image cell", [&] { gfxDraw(&cell, 1); }},
        {"gfxDraw, opaque rectangle", [&] { gfxDraw(&opaque, 1); }},
        {"runTasks, no task finishing", [&] { runTasks(tasks, 16); }},
    };
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.name);
        for (int call = 0; call < 2; ++call) {
            pushButton(12); // something for the poll to drain
            pushButton(12, false);
            expectNone(allocationsOf(piece.work));
        }
    }
}

TEST_F(AllocTest, BlendedRectangleAllocatesJustOneTemporarySurface) {
    const SDL_PixelFormat* format = screen->format;
    const AllocCounts surface = allocationsOf([&] {
        SDL_FreeSurface(SDL_CreateRGBSurface(SDL_SRCALPHA, 33, 55, format->BitsPerPixel,
                                             format->Rmask, format->Gmask, format->Bmask,
                                             format->Amask));
    });
    ASSERT_GT(surface.allocations, 0u);
    const DrawItem blended{11, 92, 33, 55, 200, 100, 50, 128, nullptr, 0, 0};
    for (int call = 0; call < 2; ++call) {
        const AllocCounts drawn = allocationsOf([&] { gfxDraw(&blended, 1); });
        EXPECT_EQ(drawn.allocations, surface.allocations);
        EXPECT_EQ(drawn.releases, surface.releases);
    }
}
