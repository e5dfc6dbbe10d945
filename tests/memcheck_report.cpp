#include "memcheck_report.h"

#include <cstdlib>
#include <regex>
#include <sstream>

namespace {
long number(const std::string& digits) {
    std::string plain;
    for (char c : digits) {
        if (c != ',') {
            plain += c;
        }
    }
    return std::stol(plain);
}

std::string figures(const MemcheckReport& r) {
    return r.heap + r.losses + "strip: " + std::to_string(r.stripBytes) + " bytes in " +
           std::to_string(r.stripBlocks) + " blocks\n";
}
} // namespace

MemcheckReport parseMemcheckLog(const std::string& log) {
    // "40,256 (88 direct, 40,168 indirect) bytes in 1 blocks are definitely
    // lost in loss record 5 of 6": the indirect blocks have records of their
    // own, so a record counts its direct bytes.
    static const std::regex record("([0-9,]+) (\\(([0-9,]+) direct, [0-9,]+ indirect\\) )?"
                                   "bytes in ([0-9,]+) blocks are (definitely|indirectly|possibly)"
                                   " lost in loss record");
    static const std::regex errors("ERROR SUMMARY: ([0-9,]+) errors");
    static const std::regex heap("(in use at exit|total heap usage): (.*)");
    static const std::regex inUse("([0-9,]+) bytes in ([0-9,]+) blocks");
    static const std::regex usage("([0-9,]+) allocs, ([0-9,]+) frees");
    static const std::regex summary("(definitely|indirectly|possibly) lost: (.*)");
    static const std::regex blank("^==[0-9]+== *$");

    MemcheckReport report;
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    // The loss record being read, until the blank line that ends its stack,
    // and, in that stack, the frame above the line being read: the function
    // that line's function called.
    bool inRecord = false;
    bool inStrip = false;
    std::string callee;
    long bytes = 0;
    long blocks = 0;
    bool possibly = false;
    std::string first;
    auto endRecord = [&] {
        if (!inRecord) {
            return;
        }
        if (inStrip) {
            report.stripBytes += bytes;
            report.stripBlocks += blocks;
            report.stripPossiblyBytes += possibly ? bytes : 0;
            report.stripRecords.emplace_back(bytes, blocks);
        } else {
            report.strays.push_back(first);
        }
        inRecord = false;
    };
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, record)) {
            endRecord();
            inRecord = true;
            inStrip = false;
            callee.clear();
            bytes = number(m[3].matched ? m[3].str() : m[1].str());
            blocks = number(m[4]);
            possibly = m[5] == "possibly";
            first = line;
        } else if (std::regex_search(line, blank)) {
            endRecord();
        } else if (inRecord) {
            inStrip = inStrip || (line.find("gfxLoadImage") != std::string::npos &&
                                  callee.find("SDL_ConvertSurface") != std::string::npos);
            callee = line;
        } else if (std::regex_search(line, m, errors)) {
            report.errors = number(m[1]);
        } else if (std::regex_search(line, m, heap)) {
            report.heap += m[1].str() + ": " + m[2].str() + "\n";
            const std::string text = m[2].str();
            std::smatch n;
            if (std::regex_search(text, n, inUse)) {
                report.inUseBytes = number(n[1]);
                report.inUseBlocks = number(n[2]);
            } else if (std::regex_search(text, n, usage)) {
                report.allocs = number(n[1]);
                report.frees = number(n[2]);
            }
        } else if (std::regex_search(line, m, summary)) {
            report.losses += m[1].str() + " lost: " + m[2].str() + "\n";
        }
    }
    endRecord();
    return report;
}

std::vector<std::string> memcheckFaults(const MemcheckReport& brief, const MemcheckReport& longer,
                                        long pixelBytes) {
    std::vector<std::string> faults;
    for (const MemcheckReport* r : {&brief, &longer}) {
        const std::string which = r == &brief ? "short run" : "long run";
        if (r->errors != 0) {
            faults.push_back(which + ": memcheck found " + std::to_string(r->errors) +
                             " errors (or no summary)");
        }
        for (const std::string& stray : r->strays) {
            faults.push_back(which + ": lost outside the glyph strip: " + stray);
        }
        long pixelBlocks = 0;
        for (const auto& [bytes, blocks] : r->stripRecords) {
            pixelBlocks += bytes == blocks * pixelBytes ? blocks : 0;
        }
        if (pixelBlocks != 1) {
            faults.push_back(which + ": the glyph strip holds " + std::to_string(pixelBlocks) +
                             " blocks of its pixels' " + std::to_string(pixelBytes) +
                             " bytes, not one (is the log whole?)");
        }
        if (r->inUseBlocks <= 0 || r->allocs <= 0) {
            faults.push_back(which + ": no heap figures (is the log whole?)");
        }
    }
    // Anything made per frame or per press and kept would add blocks over
    // thousands of frames. The bytes in use may differ by a few between two
    // starts of SDL (2 seen once, in a run of many on a loaded machine),
    // never by a frame's worth of anything.
    if (brief.allocs != longer.allocs || brief.frees != longer.frees ||
        brief.inUseBlocks != longer.inUseBlocks ||
        std::labs(brief.inUseBytes - longer.inUseBytes) > 16 ||
        brief.stripBytes != longer.stripBytes || brief.stripBlocks != longer.stripBlocks) {
        faults.push_back("the runs end unlike:\n" + figures(brief) + "and\n" + figures(longer));
    }
    return faults;
}
