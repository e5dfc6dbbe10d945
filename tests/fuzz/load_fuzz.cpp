// Fuzz target: any bytes as the glyph strip. Each input becomes
// data/numbers.png in a scratch working directory, and the time display is
// built on it (loading it as the program does) and draws a frame.
//
// Input: one byte of options, then the file. Option bit 0 repairs the chunk
// CRCs of what then reads as a PNG, so that mutations get past the checksums
// into the decoder; bits 1 and 2 pick the time shown.
//
// Checked beyond what the sanitizers check: the trace line tells the truth; a
// loaded strip is registered, in the screen's format, keyed with magenta; the
// frame shows exactly what the strip holds (whole, partial or no glyphs).
#include "../display_model.h"
#include "fuzz_support.h"
#include "gfx/gfx.h"
#include "stopwatch/render_task.h"
#include "tools/png/png_encode.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
std::string scratch; // the working directory the display is built in
std::string home;    // the one to return to, where libFuzzer finds its paths

void removeScratch() {
    std::system(("rm -rf '" + scratch + "'").c_str());
}

// Between them these show every digit and the blank tens-of-minutes cell.
constexpr std::uint32_t shownTimes[] = {0, 754560, 4739090, 6000000};

// SDL_image and the decoders under it are not instrumented, so libFuzzer
// sees no coverage there. These counters, which it reads as coverage, tell it
// what an input was and came to instead: the order of its chunks, with the
// error SDL reported or the size of the strip that loaded. Inputs that make
// something new are kept and mutated further.
constexpr std::size_t OUTCOMES = 4096;
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t outcomes[OUTCOMES];

// The types of a PNG file's chunks, in order, as far as they are whole.
std::string chunkTypes(const std::vector<std::uint8_t>& file) {
    std::string types;
    for (std::size_t pos = 8; pos + 12 <= file.size() && types.size() < 64;) {
        const std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                                   std::size_t{file[pos + 2]} << 8 | file[pos + 3];
        types.append(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        if (length > file.size() - pos - 12) {
            break;
        }
        pos += 12 + length;
    }
    return types;
}

void countOutcome(const std::vector<std::uint8_t>& file, const SDL_Surface* strip) {
    const std::string outcome =
        strip != nullptr ? std::to_string(strip->w % 64) + "x" + std::to_string(strip->h % 64)
                         : SDL_GetError();
    ++outcomes[std::hash<std::string>()(chunkTypes(file) + "/" + outcome) % OUTCOMES];
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startDisplay();
    char pattern[] = "/tmp/stopwatch-load-fuzz-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "a scratch directory");
    scratch = pattern;
    std::atexit(removeScratch);
    check(mkdir((scratch + "/data").c_str(), 0700) == 0, "a data directory");
    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != nullptr, "the working directory");
    home = cwd;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t options = size > 0 ? data[0] : 0;
    std::vector<std::uint8_t> file(data + (size > 0 ? 1 : 0), data + size);
    if (options & 1) {
        repairPngCrcs(file);
    }
    std::ofstream(scratch + "/" + GLYPH_STRIP_PATH, std::ios::binary | std::ios::trunc)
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
    countOutcome(file, strip);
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
