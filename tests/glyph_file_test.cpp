// Glyph strips good, odd and broken, each made here and put in the place of
// data/numbers.png. Whatever the file holds, the trace line must tell the
// truth, the display must show exactly what the strip holds (whole glyphs,
// parts of glyphs, or black cells), and the real program must keep running
// and quit on button 9.
#include "display_check.h"
#include "glyph_files.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What this process has read from files so far, as the kernel counts it.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t count = 0;
    while (io >> field >> count && field != "rchar:") {
    }
    return count;
}

// Between them these times show every digit, both separators and the blank
// tens-of-minutes cell from 100 minutes on.
constexpr std::uint32_t shownTimes[] = {0, 754560, 4739090, 6000000};

class GlyphFile : public SdlTest, public testing::WithParamInterface<GlyphFileCase> {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        dir = makeTempDirectory();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0700), 0);
        GetParam().make(dir + "/" + GLYPH_STRIP_PATH);
    }
    void TearDown() override {
        removeDirectory(dir);
        SdlTest::TearDown();
    }

    std::string dir;
};

} // namespace

TEST_P(GlyphFile, DisplayShowsWhatTheStripHolds) {
    const std::optional<Strip>& strip = GetParam().strip;
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const long memoryBefore = peakMemoryKiB();
    CoutCapture trace;
    const std::uint64_t readBefore = bytesReadSoFar();
    TimerTask watch;
    RenderTask display(&watch);
    const std::uint64_t bytesRead = bytesReadSoFar() - readBefore;
    const long memoryGrowth = peakMemoryKiB() - memoryBefore;
    ASSERT_EQ(chdir(home), 0);

    EXPECT_EQ(trace.text(), std::string("gfxLoadImage(data/numbers.png) ...") +
                                (strip ? "SUCCESS" : "FAILED") + "\n");
    ASSERT_EQ(display.digits != nullptr, strip.has_value());
    EXPECT_EQ(loadedImages.size(), strip ? 1u : 0u);
    if (strip) {
        EXPECT_EQ(display.digits->w, strip->width);
        EXPECT_EQ(display.digits->h, strip->height);
    }
    // Whatever a header claims, loading may not eat the machine's memory: a
    // picture beyond the loader's bound is refused before any decoding.
    EXPECT_LT(memoryGrowth, 512 * 1024) << "KiB";
    // Nor may a file that fails keep it reading: the large files here are
    // refused from their size, their header or their chunks' lengths, before
    // more than a few blocks of them are read.
    if (!strip) {
        EXPECT_LT(bytesRead, 64u * 1024) << "bytes read";
    }

    for (std::uint32_t ms : shownTimes) {
        watch.elapsed = ms;
        SDL_FillRect(screen, nullptr, 0xFFFF); // a stale frame must not show through
        display.update(0);
        expectScreenShows(strip ? strip->shown() : stripPixels(nullptr), ms);
    }
}

TEST_P(GlyphFile, ProgramKeepsRunningAndQuitsOnButton9) {
    const ProgramRun run = runProgram(dir, {"press 10 sleep 100 press 11 sleep 50 press 12 13"});
    EXPECT_EQ(run.delivered, 1) << run.errors;
    EXPECT_GE(run.quitPresses, 1) << "the program did not wait for its quit button";
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.trace, std::string("sysInit()\ngfxLoadImage(data/numbers.png) ...") +
                             (GetParam().strip ? "SUCCESS" : "FAILED") + "\nsysShutdown()\n");
    EXPECT_GT(run.frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, GlyphFile, testing::ValuesIn(glyphFileCases()),
                         [](const testing::TestParamInfo<GlyphFileCase>& info) {
                             return std::string(info.param.name);
                         });
