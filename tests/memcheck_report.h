// What valgrind's memcheck said at the end of one run of the program, read
// from its log, and what is wrong with a short and a long run side by side.
// The program keeps its glyph strip to the very end by design: the surface
// gfxLoadImage converts the picture into, a few blocks of SDL's own and one
// of its pixels. Valgrind calls these "definitely", "indirectly" or
// "possibly" lost depending on what happens to be left in memory at exit, so
// the strip is told by where it was allocated, never by its class: by
// SDL_ConvertSurface, called from gfxLoadImage. Whatever else is lost under
// gfxLoadImage (a block of the decoder's, the decoded picture, the stream)
// is lost once per load, and counts as any other loss.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct MemcheckReport {
    long errors = -1;
    std::string heap;     // the "in use at exit" and "total heap usage" lines
    long inUseBytes = -1; // at exit
    long inUseBlocks = -1;
    long allocs = -1;
    long frees = -1;
    std::string losses;  // the leak summary's lines
    long stripBytes = 0; // lost, of any class, allocated for the strip
    long stripBlocks = 0;
    long stripPossiblyBytes = 0;
    // The bytes and blocks of each of the strip's loss records.
    std::vector<std::pair<long, long>> stripRecords;
    std::vector<std::string> strays; // the first line of every other loss record
};

// log: memcheck's output with --leak-check=full and at least the definite,
// indirect and possible leak kinds shown.
MemcheckReport parseMemcheckLog(const std::string& log);

// Empty when both runs are clean and alike: no memory errors, nothing lost but
// the strip, the strip one surface (one block of pixelBytes, the converted
// picture's pixels, among its blocks) and the same in both, and as many
// allocations, frees and blocks in use at the end, however many more frames
// the longer run drew. Otherwise one line for each thing that is not so.
std::vector<std::string> memcheckFaults(const MemcheckReport& brief, const MemcheckReport& longer,
                                        long pixelBytes);
