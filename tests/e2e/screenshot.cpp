// Makes the README's picture from the real program: started on a private X
// server with the virtual pad, counting, and split at about 3.47 s so that
// the time holds while the screen is captured.
//   e2e_screenshot OUTPUT.png
#include "screen_reading.h"
#include "stopwatch_session.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int SPLIT_AT_MS = 3470;

bool fail(const std::string& why) {
    std::fprintf(stderr, "screenshot: %s\n", why.c_str());
    return false;
}

bool makeScreenshot(const std::string& output) {
    std::string error;
    GlyphStrip glyphs;
    StopwatchSession session;
    Moment start, split, captured;
    RgbImage screen;
    if (!glyphs.load(sourceDir() + "/data/numbers.png", error) || !session.start({}, error) ||
        !session.press("10", start, error)) {
        return fail(error);
    }
    sleepMs(static_cast<int>(std::max<std::int64_t>(0, SPLIT_AT_MS - (nowMs() - start.from))));
    if (!session.press("11", split, error) || !session.capture(screen, captured, error)) {
        return fail(error);
    }
    const ShownTime shown = readTime(screen, glyphs);
    if (!shown.readable) {
        return fail(shown.text());
    }
    if (!writePng(output, screen)) {
        return fail("cannot write " + output);
    }
    std::printf("%s: the stopwatch showing %s\n", output.c_str(), shown.text().c_str());
    session.press("9", split, error);
    session.waitForExit(5000);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    return makeScreenshot(argv[1]) ? 0 : 1;
}
