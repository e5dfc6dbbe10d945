/*
 * Checks the stopwatch display from glyph loading to finished pixels. Each RenderTask is built on
 * the fixture's watch, whose fields a test sets directly before calling update, so no real time
 * has to pass. The screen is then compared with the expected milliseconds. The layout test stands
 * apart and needs no SDL fixture.
 */
#include "display_check.h"
#include "stopwatch/render_task.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
class RenderTest : public SdlTest {
  protected:
    TimerTask watch;
};
} // namespace

TEST_F(RenderTest, IsBuiltWithTheGlyphStripAtPriorityZero) {
    CoutCapture trace;
    RenderTask display(&watch);
    EXPECT_EQ(trace.text(), "gfxLoadImage(data/numbers.png) ...SUCCESS\n");
    ASSERT_NE(display.digits, nullptr);
    // The separator glyph starts at x 330 and is 33 wide, so the strip must reach 363.
    EXPECT_GE(display.digits->w, 363);
    EXPECT_GE(display.digits->h, 55);
    EXPECT_EQ(display.timer, &watch);
    EXPECT_EQ(display.priority, 0);
    EXPECT_EQ(display.status, TASK_FINISHED);
    EXPECT_EQ(display.next, nullptr);
}

// The screen checks take the cells' places from the layout itself, so the
// places are pinned here by their numbers: mm:ss:hh across the middle of the
// 320x240 screen, separators touching their neighbours.
TEST(TimeDisplayLayoutTest, CellsStandAtTheirPlaces) {
    // Digits of a pair start 44 apart, leaving an 11-pixel gap (11 + 33 = 44, next at 55);
    // separators follow at 33.
    const int columns[TIME_CELLS] = {11, 55, 88, 121, 165, 198, 231, 275};
    for (int c = 0; c < TIME_CELLS; ++c) {
        const DrawItem& cell = timeDisplayLayout[c];
        EXPECT_EQ(cell.x, columns[c]) << "cell " << c;
        EXPECT_EQ(cell.y, 92) << "cell " << c;
        EXPECT_EQ(cell.w, 33) << "cell " << c;
        EXPECT_EQ(cell.h, 55) << "cell " << c;
        EXPECT_EQ(cell.srcX, c == 2 || c == 5 ? 330 : 0) << "cell " << c;
    }
}

TEST_F(RenderTest, ShowsMinutesSecondsAndHundredths) {
    RenderTask display(&watch);
    ASSERT_NE(display.digits, nullptr);
    // Values sit on either side of carries: 59999 is 00:59:99 and 60000 is 01:00:00. The last is
    // the largest 32-bit count.
    for (std::uint32_t ms : {0u, 59999u, 60000u, 754321u, 5999999u, 6000000u, 4294967295u}) {
        watch.elapsed = ms;
        SDL_FillRect(screen, nullptr, 0xFFFF); // a stale frame must not show through
        display.update(123);
        expectScreenShows(display.digits, ms);
    }
}

TEST_F(RenderTest, SplitHoldsTheLapWhileOtherStatesShowElapsed) {
    RenderTask display(&watch);
    watch.elapsed = 83456;
    watch.lap = 1230;
    // The two times differ in their digits, 00:01:23 for the lap and 01:23:45 elapsed, so showing
    // the wrong one fails.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {TIMER_SPLIT, 1230}, {TIMER_RUNNING, 83456}, {TIMER_STOPPED, 83456}, {7, 83456}};
    for (const auto& [state, shown] : cases) {
        watch.state = state;
        display.update(0);
        expectScreenShows(display.digits, shown);
    }
}

TEST_F(RenderTest, WithoutTheGlyphStripCellsStayBlack) {
    char dir[] = "/tmp/stopwatch-noglyphs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    CoutCapture trace;
    RenderTask display(&watch);
    // The strip's path is relative and loaded during construction, so the old directory must be
    // back before later tests load it.
    ASSERT_EQ(chdir(home), 0);
    rmdir(dir);
    EXPECT_EQ(trace.text(), "gfxLoadImage(data/numbers.png) ...FAILED\n");
    EXPECT_EQ(display.digits, nullptr);

    watch.elapsed = 61230;
    // Starting from white proves that update itself blackens the screen.
    SDL_FillRect(screen, nullptr, 0xFFFF);
    display.update(0);
    expectScreenShows(nullptr, 61230);
}
