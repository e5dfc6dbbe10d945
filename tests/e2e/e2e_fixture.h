// Steps shared by the end-to-end tests: each test drives one StopwatchSession
// and reads the time off the captured screen. The steps fail the test
// fatally, so callers wrap them in ASSERT_NO_FATAL_FAILURE.
#pragma once

#include "screen_reading.h"
#include "stopwatch_session.h"

#include <gtest/gtest.h>

#include <string>

// The whole trace of a run that quit, whether it then handed over to the
// menu program or, with none on the machine, exited.
constexpr const char* FULL_TRACE =
    "sysInit()\ngfxLoadImage(data/numbers.png) ...SUCCESS\nsysShutdown()\n";

// Timing slack between the wall clock around a press or a capture and the
// program's own count: process start-up of vpad, scheduling on a
// busy machine, one frame. Generous, since the tests share their cores.
constexpr int CLOCK_SLACK_MS = 300;

class E2eTest : public ::testing::Test {
  protected:
    struct Shot {
        RgbImage screen;
        ShownTime time;
        Moment at;
    };

    void SetUp() override;
    void launch(const SessionOptions& options = {});
    void press(const std::string& buttons, Moment* when = nullptr);
    // A capture whose time must be readable.
    void read(Shot& shot);
    // The first readable capture, waiting for the program's first frame; with
    // counting, the first that shows a count above zero.
    void readFirst(Shot& shot, bool counting = false);
    // Quits with the button and expects status 0 and the full trace.
    void quitWith(const std::string& button);
    // Expects the time shown to be the count since the start press, as the
    // wall clock measured it up to `until` (a press or a capture).
    void expectCountAgrees(const ShownTime& shown, const Moment& start, const Moment& until);

    StopwatchSession session;
    GlyphStrip glyphs;

  private:
    // Saves a capture for the failure message and returns where.
    std::string keep(const RgbImage& screen);
    int kept_ = 0;
};
