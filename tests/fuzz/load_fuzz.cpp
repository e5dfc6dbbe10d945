// Fuzz target: any bytes as the glyph strip. Each input becomes
// data/numbers.png in a scratch working directory, and the time display is
// built on it (loading it as the program does) and draws a frame.
//
// Input: one byte of options, then the file. Bits 1 and 2 of the options pick
// the time shown. Mutations keep a PNG file a PNG file, with right lengths and
// checksums (png_mutator.h).
//
// Checked beyond what the sanitizers check: the trace line tells the truth; a
// loaded strip is registered, in the screen's format, keyed with magenta; the
// frame shows exactly what the strip holds (whole, partial or no glyphs).
//
// At exit, or when stopped, it says how many inputs it ran and how many
// loaded as a strip: run over a corpus alone (-runs=0), that tells how much of
// it gets through the decoder.
#include "../display_model.h"
#include "fuzz_support.h"
#include "gfx/gfx.h"
#include "png_mutator.h"
#include "stopwatch/render_task.h"

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The working directory the display is built in, with the glyph file in it,
// and the one to return to, where libFuzzer finds its paths.
std::string scratch, scratchData, scratchFile;
std::string home;

// Between them these show every digit and the blank tens-of-minutes cell.
constexpr std::uint32_t shownTimes[] = {0, 754560, 4739090, 6000000};

std::size_t inputsRun = 0;
std::size_t stripsLoaded = 0;

// Both at exit and from a signal handler, so with only the calls a signal
// handler may make.
void removeScratch() {
    unlink(scratchFile.c_str());
    rmdir(scratchData.c_str());
    rmdir(scratch.c_str());
}

void reportLoads() {
    char line[128];
    const int length =
        std::snprintf(line, sizeof line, "load_fuzz: %zu inputs run, %zu loaded as a strip\n",
                      inputsRun, stripsLoaded);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            write(STDOUT_FILENO, line, static_cast<std::size_t>(length));
    }
}

// An interrupt or a termination ends the run in libFuzzer's handler, which
// prints its final figures and leaves at once, without at-exit work: this
// target's figures and clean-up go first.
constexpr int stopSignals[] = {SIGINT, SIGTERM};
struct sigaction fuzzerOnStop[2];

void finishThenStop(int signal, siginfo_t* info, void* context) {
    reportLoads();
    removeScratch();
    fuzzerOnStop[signal == SIGINT ? 0 : 1].sa_sigaction(signal, info, context);
}

// Called once libFuzzer has set up its handlers, which take the signal
// information; any other handling is left as it is.
bool finishBeforeStopping() {
    for (int i = 0; i < 2; ++i) {
        struct sigaction finish {};
        sigaction(stopSignals[i], nullptr, &fuzzerOnStop[i]);
        if ((fuzzerOnStop[i].sa_flags & SA_SIGINFO) != 0) {
            finish.sa_sigaction = finishThenStop;
            finish.sa_flags = SA_SIGINFO;
            sigaction(stopSignals[i], &finish, nullptr);
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startDisplay();
    char pattern[] = "/tmp/stopwatch-load-fuzz-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "a scratch directory");
    scratch = pattern;
    std::atexit(removeScratch);
    std::atexit(reportLoads);
    scratchData = scratch + "/data";
    scratchFile = scratch + "/" + GLYPH_STRIP_PATH;
    check(mkdir(scratchData.c_str(), 0700) == 0, "a data directory");
    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != nullptr, "the working directory");
    home = cwd;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] static const bool finishing = finishBeforeStopping();
    const std::uint8_t options = size > 0 ? data[0] : 0;
    const std::vector<std::uint8_t> file(data + (size > 0 ? 1 : 0), data + size);
    std::ofstream(scratchFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));

    std::ostringstream trace;
    std::streambuf* const standardOutput = std::cout.rdbuf(trace.rdbuf());
    check(chdir(scratch.c_str()) == 0, "into the scratch directory");
    SDL_ClearError();
    TimerTask watch;
    RenderTask display(&watch);
    check(chdir(home.c_str()) == 0, "back from the scratch directory");
    std::cout.rdbuf(standardOutput);

    SDL_Surface* const strip = display.digits;
    ++inputsRun;
    stripsLoaded += strip != nullptr ? 1 : 0;
    check(trace.str() == std::string("gfxLoadImage(") + GLYPH_STRIP_PATH + ") ..." +
                             (strip != nullptr ? "SUCCESS" : "FAILED") + "\n",
          "the trace line tells the truth");
    if (strip != nullptr) {
        const SDL_PixelFormat* f = strip->format;
        check(loadedImages.count(strip) == 1, "the strip is registered");
        check(strip->w > 0 && strip->h > 0, "the strip has pixels");
        check(f->BitsPerPixel == screen->format->BitsPerPixel &&
                  f->Rmask == screen->format->Rmask && f->Gmask == screen->format->Gmask &&
                  f->Bmask == screen->format->Bmask && f->Amask == 0,
              "the strip is in the screen's format");
        check((strip->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL)) == SDL_SRCCOLORKEY &&
                  f->colorkey == SDL_MapRGB(f, 255, 0, 255),
              "the strip is keyed with magenta");
    }

    watch.elapsed = shownTimes[(options >> 1) & 3];
    display.update(0);
    check(pixelsDiffering(screen, displayedScreen(stripPixels(strip), watch.elapsed)) == 0,
          "the frame shows what the strip holds");

    gfxFreeImage(strip);
    check(loadedImages.empty(), "nothing else was registered");
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// The options byte changes now and then; the file after it, as a PNG file.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    if (size < 2) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    if (seed % 32 == 0) {
        data[0] = static_cast<std::uint8_t>(seed >> 5);
        return size;
    }
    return 1 + pngMutate(data + 1, size - 1, maxSize - 1, seed);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* first, std::size_t firstSize,
                                                 const std::uint8_t* second, std::size_t secondSize,
                                                 std::uint8_t* out, std::size_t maxSize,
                                                 unsigned int seed) {
    if (firstSize < 2 || secondSize < 2 || maxSize < 2) {
        return 0;
    }
    const std::size_t joined = pngCrossOver(first + 1, firstSize - 1, second + 1, secondSize - 1,
                                            out + 1, maxSize - 1, seed);
    out[0] = first[0];
    return joined > 0 ? 1 + joined : 0;
}
