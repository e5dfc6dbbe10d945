// The real program under valgrind's memcheck, driven by the virtual pad: a
// short run and one of many times more frames, both ending on button 9.
// Neither may touch memory it should not or use uninitialised values, and
// memory may not grow with the frames: both runs end with as many blocks in
// use, after as many allocations and frees, having lost nothing but the glyph
// strip, which the program keeps to the very end by design. The same verdict
// is shown to hold when the strip is "possibly" rather than "indirectly"
// lost, and to fail on a per-frame leak, on a block lost in the picture's
// load, on a second surface kept beside the strip and on a bad read, each put
// into the program by a preloaded library.
#include "memcheck_report.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#if !defined(STOPWATCH_SOURCE_DIR) || !defined(VALGRIND_PROGRAM) ||                                \
    !defined(VALGRIND_SUPPRESSIONS) || !defined(MEMCHECK_PROVOKE_PRELOAD)
#error                                                                                             \
    "define STOPWATCH_SOURCE_DIR, VALGRIND_PROGRAM, VALGRIND_SUPPRESSIONS and MEMCHECK_PROVOKE_PRELOAD"
#endif

namespace {
struct Checked {
    ProgramRun run;
    MemcheckReport report;
    std::string log;
};

// provoke: what memcheck_provoke_preload puts into the program, or "".
Checked runUnderMemcheck(const std::string& provoke, const std::vector<std::string>& sends,
                         long minFrames = 0) {
    const std::string dir = makeTempDirectory();
    // The pad puts its own library into LD_PRELOAD: the launcher leaves it be.
    const std::string launcher =
        "env STOPWATCH_PROVOKE='" + provoke + "' '" + VALGRIND_PROGRAM +
        "' --tool=memcheck --leak-check=full"
        " --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=none"
        " --track-origins=yes --num-callers=40 --suppressions='" +
        VALGRIND_SUPPRESSIONS + "' --log-file='" + dir + "/memcheck.log'";
    Checked checked;
    checked.run = runProgram(STOPWATCH_SOURCE_DIR, sends, 120, launcher, minFrames,
                             provoke.empty() ? "" : MEMCHECK_PROVOKE_PRELOAD);
    std::ifstream in(dir + "/memcheck.log");
    std::ostringstream log;
    log << in.rdbuf();
    checked.log = log.str();
    checked.report = parseMemcheckLog(checked.log);
    removeDirectory(dir);
    return checked;
}

// The bytes of the strip's pixels once converted to the screen's 16-bit
// format, whose rows SDL pads to 4 bytes, from the glyph file's header (its
// width and height, big-endian, 16 bytes in); 0 if it cannot be read.
long stripPixelBytes() {
    std::ifstream png(STOPWATCH_SOURCE_DIR "/data/numbers.png", std::ios::binary);
    unsigned char header[24];
    if (!png.read(reinterpret_cast<char*>(header), sizeof header)) {
        return 0;
    }
    auto bigEndian = [&header](int at) {
        return long{header[at]} << 24 | long{header[at + 1]} << 16 | long{header[at + 2]} << 8 |
               long{header[at + 3]};
    };
    return (bigEndian(16) * 2 + 3) / 4 * 4 * bigEndian(20);
}

struct Pair {
    Checked brief;
    Checked longer;
    std::vector<std::string> faults; // memcheck's, and the runs' own
};

// A short run, then one that quits no sooner than many more frames than it
// drew, however busy the machine: equal heaps mean something only then.
Pair runPair(const std::string& provoke) {
    Pair pair;
    pair.brief = runUnderMemcheck(provoke, {"press 10 sleep 300"});
    const long manyMore = 3 * pair.brief.run.frames + 2000;
    pair.longer =
        runUnderMemcheck(provoke,
                         {"press 10 sleep 1500 press 11 sleep 200 press 11 sleep 200 press 13 "
                          "sleep 200 press 12 sleep 200 press 10 sleep 1000"},
                         manyMore);
    pair.faults = memcheckFaults(pair.brief.report, pair.longer.report, stripPixelBytes());
    for (const Checked* c : {&pair.brief, &pair.longer}) {
        if (c->run.status != 0 ||
            c->run.trace !=
                "sysInit()\ngfxLoadImage(data/numbers.png) ...SUCCESS\nsysShutdown()\n") {
            pair.faults.push_back("status " + std::to_string(c->run.status) + ", trace:\n" +
                                  c->run.trace + c->run.errors);
        }
    }
    if (pair.brief.run.frames <= 0 || pair.longer.run.frames < manyMore) {
        pair.faults.push_back("frames: " + std::to_string(pair.brief.run.frames) + " and " +
                              std::to_string(pair.longer.run.frames) + ", wanted at least " +
                              std::to_string(manyMore) + " in the long run");
    }
    return pair;
}

std::string lines(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults) {
        text += fault + "\n";
    }
    return text;
}
} // namespace

TEST(MemcheckTest, ShortAndLongRunsEndAlikeWithoutErrors) {
    const Pair pair = runPair("");
    std::cout << "frames: " << pair.brief.run.frames << " and " << pair.longer.run.frames << "\n"
              << pair.longer.report.heap << pair.longer.report.losses;
    EXPECT_TRUE(pair.faults.empty()) << lines(pair.faults) << pair.brief.log << pair.longer.log;
}

// Where something left in memory points into the middle of the strip's
// pixels, valgrind calls them "possibly" lost; the strip is still the strip.
TEST(MemcheckTest, TheKeptStripPassesWhateverValgrindCallsIt) {
    const Pair pair = runPair("kept-interior");
    for (const Checked* c : {&pair.brief, &pair.longer}) {
        EXPECT_GT(c->report.stripPossiblyBytes, 0)
            << "the preload did not make the strip possibly lost:\n"
            << c->report.losses;
    }
    EXPECT_TRUE(pair.faults.empty()) << lines(pair.faults) << pair.brief.log << pair.longer.log;
}

// What a real fault looks like to the verdict, each named among the faults:
// a per-frame leak; a block lost under gfxLoadImage, once per load, which
// the strip's own losses there must not hide; a second surface of the
// strip's size kept; a bad read.
struct Provoked {
    const char* name;
    const char* provoke; // for memcheck_provoke_preload
    const char* fault;   // in the faults named
};

void PrintTo(const Provoked& p, std::ostream* os) {
    *os << p.name;
}

class MemcheckFaultTest : public testing::TestWithParam<Provoked> {};

TEST_P(MemcheckFaultTest, Fails) {
    const Pair pair = runPair(GetParam().provoke);
    EXPECT_NE(lines(pair.faults).find(GetParam().fault), std::string::npos)
        << GetParam().provoke << ":\n"
        << lines(pair.faults);
}

INSTANTIATE_TEST_SUITE_P(
    Provoked, MemcheckFaultTest,
    testing::Values(Provoked{"FrameLeak", "frame-leak", "lost outside the glyph strip"},
                    Provoked{"LoadLeak", "load-leak", "lost outside the glyph strip"},
                    Provoked{"SecondSurface", "second-surface", "blocks of its pixels'"},
                    Provoked{"BadRead", "bad-read", "memcheck found"}),
    [](const testing::TestParamInfo<Provoked>& info) { return std::string(info.param.name); });
