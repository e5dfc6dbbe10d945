// The real program under valgrind's memcheck, driven by the virtual pad: a
// short run and one of many times more frames, both ending on button 9.
// Neither may touch memory it should not or use uninitialised values, and
// memory may not grow with the frames: both runs end with as many blocks in
// use, after as many allocations and frees, having lost the same: the glyph
// strip, which the program keeps to the very end by design.
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#if !defined(STOPWATCH_SOURCE_DIR) || !defined(VALGRIND_PROGRAM) || !defined(VALGRIND_SUPPRESSIONS)
#error "define STOPWATCH_SOURCE_DIR, VALGRIND_PROGRAM and VALGRIND_SUPPRESSIONS"
#endif

namespace {
// What memcheck reported at the end of a run.
struct Report {
    long errors = -1;
    std::string heap;     // "in use at exit" and "total heap usage" figures
    long inUseBytes = -1; // at exit
    long inUseBlocks = -1;
    long allocs = -1;
    long frees = -1;
    std::string losses;       // definitely, indirectly and possibly lost
    long possiblyLost = -1;   // bytes
    int definiteRecords = 0;  // loss records of definitely lost blocks
    int definiteInLoader = 0; // ... allocated under gfxLoadImage
};

long number(const std::string& digits) {
    std::string plain;
    for (char c : digits) {
        if (c != ',') {
            plain += c;
        }
    }
    return std::stol(plain);
}

Report parse(const std::string& log) {
    Report report;
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    bool inDefiniteRecord = false;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, std::regex("ERROR SUMMARY: ([0-9,]+) errors"))) {
            report.errors = number(m[1]);
        } else if (std::regex_search(line, m,
                                     std::regex("(in use at exit|total heap usage): (.*)"))) {
            report.heap += m[1].str() + ": " + m[2].str() + "\n";
            std::smatch n;
            const std::string figures = m[2].str();
            if (std::regex_search(figures, n, std::regex("([0-9,]+) bytes in ([0-9,]+) blocks"))) {
                report.inUseBytes = number(n[1]);
                report.inUseBlocks = number(n[2]);
            } else if (std::regex_search(figures, n,
                                         std::regex("([0-9,]+) allocs, ([0-9,]+) frees"))) {
                report.allocs = number(n[1]);
                report.frees = number(n[2]);
            }
        } else if (std::regex_search(line, m,
                                     std::regex("(definitely|indirectly|possibly) lost: (.*)"))) {
            report.losses += m[1].str() + ": " + m[2].str() + "\n";
            if (m[1] == "possibly") {
                report.possiblyLost = number(m[2].str().substr(0, m[2].str().find(' ')));
            }
        }
        if (line.find("are definitely lost in loss record") != std::string::npos) {
            ++report.definiteRecords;
            inDefiniteRecord = true;
        } else if (inDefiniteRecord && line.find("gfxLoadImage") != std::string::npos) {
            ++report.definiteInLoader;
            inDefiniteRecord = false;
        } else if (std::regex_search(line, std::regex("^==[0-9]+== $"))) {
            inDefiniteRecord = false;
        }
    }
    return report;
}

struct Checked {
    ProgramRun run;
    Report report;
};

Checked runUnderMemcheck(const std::vector<std::string>& sends, long minFrames = 0) {
    const std::string dir = makeTempDirectory();
    const std::string launcher = std::string("'") + VALGRIND_PROGRAM +
                                 "' --tool=memcheck --leak-check=full"
                                 " --show-leak-kinds=definite,possible --errors-for-leak-kinds=none"
                                 " --track-origins=yes --num-callers=40 --suppressions='" +
                                 VALGRIND_SUPPRESSIONS + "' --log-file='" + dir + "/memcheck.log'";
    Checked checked;
    checked.run = runProgram(STOPWATCH_SOURCE_DIR, sends, 120, launcher, minFrames);
    std::ifstream in(dir + "/memcheck.log");
    std::ostringstream log;
    log << in.rdbuf();
    checked.report = parse(log.str());
    if (checked.report.errors != 0) {
        std::cout << log.str();
    }
    removeDirectory(dir);
    return checked;
}
} // namespace

TEST(MemcheckTest, ShortAndLongRunsEndAlikeWithoutErrors) {
    const Checked brief = runUnderMemcheck({"press 10 sleep 300"});
    // Equal heaps mean something only if the second run went through many
    // more frames: it quits no sooner than that, however busy the machine.
    const long manyMore = 3 * brief.run.frames + 2000;
    const Checked longer =
        runUnderMemcheck({"press 10 sleep 1500 press 11 sleep 200 press 11 sleep 200 press 13 "
                          "sleep 200 press 12 sleep 200 press 10 sleep 1000"},
                         manyMore);
    for (const Checked* c : {&brief, &longer}) {
        EXPECT_EQ(c->run.status, 0) << c->run.errors;
        EXPECT_EQ(c->run.trace,
                  "sysInit()\ngfxLoadImage(data/numbers.png) ...SUCCESS\nsysShutdown()\n");
        EXPECT_EQ(c->report.errors, 0) << "memcheck found errors (log above)";
        EXPECT_EQ(c->report.possiblyLost, 0) << c->report.losses;
        EXPECT_EQ(c->report.definiteRecords, 1) << c->report.losses;
        EXPECT_EQ(c->report.definiteInLoader, 1) << "the one loss must be the glyph strip";
    }
    std::cout << "frames: " << brief.run.frames << " and " << longer.run.frames << "\n"
              << longer.report.heap << longer.report.losses;
    ASSERT_GT(brief.run.frames, 0);
    EXPECT_GE(longer.run.frames, manyMore) << "the long run quit before its frames were drawn";
    // Counts must be equal: anything made per frame or per press and kept
    // would add blocks over thousands of frames. The bytes in use may differ
    // by a few between two starts of SDL (2 seen once, in a run of many on a
    // loaded machine), never by a frame's worth of anything.
    ASSERT_GT(brief.report.inUseBlocks, 0) << brief.report.heap;
    EXPECT_EQ(brief.report.allocs, longer.report.allocs);
    EXPECT_EQ(brief.report.frees, longer.report.frees);
    EXPECT_EQ(brief.report.inUseBlocks, longer.report.inUseBlocks);
    EXPECT_LE(std::labs(brief.report.inUseBytes - longer.report.inUseBytes), 16)
        << brief.report.heap << longer.report.heap;
    EXPECT_EQ(brief.report.losses, longer.report.losses);
}
