/*
 * Drives the program through one session per test and turns captured screens into times to compare
 * with the wall clock. SetUp loads the digit strip that each reading is matched against, so it
 * runs before a session is launched. Presses and captures also yield the moments from which the
 * expected count is bounded.
 */
#include "e2e_fixture.h"

#include <sys/stat.h>

#include <algorithm>

void E2eTest::SetUp() {
    std::string error;
    ASSERT_TRUE(glyphs.load(sourceDir() + "/data/numbers.png", error)) << error;
}

void E2eTest::launch(const SessionOptions& options) {
    std::string error;
    ASSERT_TRUE(session.start(options, error)) << error;
}

void E2eTest::press(const std::string& buttons, Moment* when) {
    std::string error;
    Moment ignored;
    ASSERT_TRUE(session.press(buttons, when != nullptr ? *when : ignored, error)) << error << "\n"
                                                                                  << session.logs();
}

void E2eTest::read(Shot& shot) {
    std::string error;
    ASSERT_TRUE(session.capture(shot.screen, shot.at, error)) << error;
    shot.time = readTime(shot.screen, glyphs);
    ASSERT_TRUE(shot.time.readable)
        << shot.time.text() << "; capture kept in " << keep(shot.screen) << "\n"
        << session.logs();
}

void E2eTest::readFirst(Shot& shot, bool counting) {
    const std::int64_t end = nowMs() + HANG_MS;
    std::string error;
    // Retries an unreadable or, with counting, still zero display, but a failed capture ends the
    // wait at once. The deadline can end the loop too, hence the assertions after it.
    do {
        ASSERT_TRUE(session.capture(shot.screen, shot.at, error)) << error;
        shot.time = readTime(shot.screen, glyphs);
    } while (!(shot.time.readable && (!counting || shot.time.ms() > 0)) && nowMs() < end);
    ASSERT_TRUE(shot.time.readable)
        << "no readable frame within " << HANG_MS / 1000 << " s: " << shot.time.text()
        << "; capture kept in " << keep(shot.screen);
    ASSERT_TRUE(!counting || shot.time.ms() > 0) << "no count within " << HANG_MS / 1000 << " s";
}

void E2eTest::quitWith(const std::string& button) {
    ASSERT_NO_FATAL_FAILURE(press(button));
    // Status and trace are compared only after the exit, when the trace can be complete.
    ASSERT_TRUE(session.waitForExit(HANG_MS)) << "still running after button " << button;
    EXPECT_EQ(session.exitStatus(), 0) << session.logs();
    EXPECT_EQ(session.trace(), FULL_TRACE);
}

void E2eTest::expectCountAgrees(const ShownTime& shown, const Moment& start, const Moment& until) {
    // The count began somewhere within the start press and stopped growing
    // somewhere within `until`; the bounds widen by the slack on both sides.
    const std::int64_t least = until.from - start.to - CLOCK_SLACK_MS;
    // With start 1000 to 1040 and until 2050 to 2090, the count must lie within 710 and 1390.
    const std::int64_t most = until.to - start.from + CLOCK_SLACK_MS;
    // Signed 64 bits, because a short run can make the lower bound negative.
    EXPECT_GE(std::int64_t{shown.ms()}, least) << shown.text();
    EXPECT_LE(std::int64_t{shown.ms()}, most) << shown.text();
}

std::string E2eTest::keep(const RgbImage& screen) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = E2E_FAILURE_DIR;
    mkdir(dir.c_str(), 0755);
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterized test names contain slashes, which would otherwise act as directory separators
    // in the path.
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string path = dir + "/" + name + "-" + std::to_string(++kept_) + ".png";
    return writePng(path, screen) ? path : "(nowhere: cannot write " + path + ")";
}
