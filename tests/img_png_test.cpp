// The PNG loader of the builds without SDL_image against SDL_image itself:
// every file loads through both to the same surface (format, size, palette,
// colour key and pixels), or fails through both. The loader's entry points
// are renamed here, so that both link into one program.
#include "gfx/png_extent.h"
#include "glyph_files.h"
#include "program_run.h"
#include "tools/png/png_encode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

// Both have the signatures of their SDL_image counterparts, so either pair fits the function
// pointers that Loaded takes.
extern "C" int ownIsPng(SDL_RWops* src);
extern "C" SDL_Surface* ownLoadPngRW(SDL_RWops* src);

namespace {

using Bytes = std::vector<std::uint8_t>;

// The most pixels the program lets a glyph file have.
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 20;

// Loads the file through one of the two, from a stream starting a few bytes
// in, as a stream need not start at its beginning. Past its end the file
// reads as zeros, as the program's reader gives it.
struct Loaded {
    int isPng = 0;
    SDL_Surface* surface = nullptr;
    int positionAfter = 0;
    std::string error;

    // Runs one loader's check and load over the file and keeps what expectSameLoad compares. The
    // same code serves both loaders, so a difference in the results comes from the loaders and not
    // from how they were called.
    Loaded(const Bytes& file, int (*isPngOf)(SDL_RWops*), SDL_Surface* (*load)(SDL_RWops*)) {
        Bytes padded(3 + file.size() + 65536, 0);
        // The three bytes in front are not zero, so a loader that seeks to the stream's beginning
        // instead of where it was handed over meets no PNG signature.
        std::fill_n(padded.begin(), 3, 0xAA);
        std::copy(file.begin(), file.end(), padded.begin() + 3);
        // The stream reads straight from padded without copying it, so it has to be closed before
        // the vector goes out of scope.
        SDL_RWops* stream = SDL_RWFromConstMem(padded.data(), static_cast<int>(padded.size()));
        SDL_RWseek(stream, 3, RW_SEEK_SET);
        SDL_SetError("none");
        isPng = isPngOf(stream);
        EXPECT_EQ(SDL_RWtell(stream), 3) << "the check moved the stream";
        // Only what the program's checks let through is decoded: SDL_image
        // reads some broken files for ever.
        const bool decoded = gfxPngDeclaresAtMost(stream, maxPixels) &&
                  gfxPngChunksInFile(stream, 3 + static_cast<std::int64_t>(file.size()));
        surface = decoded ? load(stream) : nullptr;
        positionAfter = SDL_RWtell(stream);
        error = SDL_GetError();
        SDL_RWclose(stream);
    }
    // SDL_FreeSurface accepts null, so a failed load needs no case of its own.
    ~Loaded() { SDL_FreeSurface(surface); }
    // The destructor frees the surface; a copy would free it a second time.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

void expectSame(const SDL_Surface* own, const SDL_Surface* real) {
    // Once this holds, both are null or neither is, so testing one of them below is enough.
    ASSERT_EQ(own != nullptr, real != nullptr) << "one loaded, the other failed";
    if (real == nullptr) {
        return;
    }
    // EXPECT lets one run report every field that differs; ASSERT is kept for what later lines
    // dereference or index by.
    EXPECT_EQ(own->flags, real->flags);
    EXPECT_EQ(own->w, real->w);
    EXPECT_EQ(own->h, real->h);
    EXPECT_EQ(own->pitch, real->pitch);
    const SDL_PixelFormat& a = *own->format;
    const SDL_PixelFormat& b = *real->format;
    EXPECT_EQ(a.BitsPerPixel, b.BitsPerPixel);
    EXPECT_EQ(a.BytesPerPixel, b.BytesPerPixel);
    EXPECT_EQ(a.Rmask, b.Rmask);
    EXPECT_EQ(a.Gmask, b.Gmask);
    EXPECT_EQ(a.Bmask, b.Bmask);
    EXPECT_EQ(a.Amask, b.Amask);
    EXPECT_EQ(a.colorkey, b.colorkey);
    EXPECT_EQ(a.alpha, b.alpha);
    ASSERT_EQ(a.palette != nullptr, b.palette != nullptr);
    if (b.palette != nullptr) {
        ASSERT_EQ(a.palette->ncolors, b.palette->ncolors);
        for (int i = 0; i < b.palette->ncolors; ++i) {
            const SDL_Color& x = a.palette->colors[i];
            const SDL_Color& y = b.palette->colors[i];
            // Only the three colours count; the fourth byte of an SDL_Color is unused and may
            // differ.
            EXPECT_TRUE(x.r == y.r && x.g == y.g && x.b == y.b) << "palette entry " << i;
        }
    }
    // Checked again, now with ASSERT: the checks above report a mismatch but carry on, and the
    // comparison below would then read outside the smaller surface.
    ASSERT_EQ(own->w, real->w);
    ASSERT_EQ(own->h, real->h);
    ASSERT_EQ(a.BytesPerPixel, b.BytesPerPixel);
    int rowsDiffering = 0;
    for (int y = 0; y < real->h; ++y) {
        // Only the bytes of real pixels are compared, not the padding up to the pitch, whose
        // content is undefined. A row of 13 pixels at 3 bytes is 39 bytes in a pitch of 40. Each
        // differing row adds one.
        rowsDiffering += std::memcmp(static_cast<const char*>(own->pixels) + y * own->pitch,
                                     static_cast<const char*>(real->pixels) + y * real->pitch,
                                     static_cast<std::size_t>(real->w) * b.BytesPerPixel) != 0;
    }
    EXPECT_EQ(rowsDiffering, 0);
}

// Loads the file through both and compares; returns whether SDL_image took it.
bool expectSameLoad(const Bytes& file) {
    // Each loader gets a stream of its own over the same bytes, so where the first stops cannot
    // affect the second.
    const Loaded own(file, ownIsPng, ownLoadPngRW);
    const Loaded real(file, IMG_isPNG, IMG_LoadPNG_RW);
    EXPECT_EQ(own.isPng, real.isPng);
    expectSame(own.surface, real.surface);
    // Compared after failures as well, since a caller may go on reading from the same stream.
    EXPECT_EQ(own.positionAfter, real.positionAfter) << "where each left the stream";
    return real.surface != nullptr;
}

Bytes readFile(const std::string& path) {
    // A file that cannot be opened gives an empty result, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image of every pixel different, as far as the depth allows.
PngImage generated(int colorType, int bitDepth, int width, int height) {
    PngImage png;
    png.width = width;
    png.height = height;
    png.colorType = colorType;
    png.bitDepth = bitDepth;
    const int samples = colorType == kPngRgba        ? 4
                        : colorType == kPngRgb       ? 3
                        : colorType == kPngGreyAlpha ? 2
                                                     : 1;
    // One element per sample, even below 8 bits, and two at 16 bits: 13 by 7 in RGB takes 273 at
    // depth 8 and 546 at depth 16.
    const int count = width * height * samples * (bitDepth == 16 ? 2 : 1);
    // At most five palette entries, and never more than the depth can index: 2 at one bit, 4 at
    // two.
    const int entries = bitDepth == 1 ? 2 : bitDepth == 2 ? 4 : 5;
    for (int i = 0; i < count; ++i) {
        // The i / 7 keeps the values from being a plain multiple of 37. For i = 3 the value is
        // 111, which becomes index 1 in a palette of five, 3 at two bits grey and 111 at eight.
        const int value = i * 37 + i / 7;
        png.pixels.push_back(static_cast<std::uint8_t>(
            colorType == kPngPalette ? value % entries
            : bitDepth < 8           ? value & ((1 << bitDepth) - 1)
                                     : value));
    }
    if (colorType == kPngPalette) {
        for (int i = 0; i < entries; ++i) {
            // With five entries at most, i * 50 ends at 200, so red fits its byte and tells the
            // entries apart.
            png.palette.insert(png.palette.end(), {static_cast<std::uint8_t>(i * 50), 255, 7});
        }
    }
    return png;
}

struct PngKindCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    std::string name;
    PngImage image;
};

// Every colour type at every depth it comes in, plain, interlaced, with a
// gamma and with each kind of transparency it may have.
std::vector<PngKindCase> kinds() {
    const struct {
        int colorType;
        const char* name;
        std::vector<int> depths;
    } types[] = {
        {kPngGrey, "Grey", {1, 2, 4, 8, 16}},   {kPngGreyAlpha, "GreyAlpha", {8, 16}},
        {kPngPalette, "Palette", {1, 2, 4, 8}}, {kPngRgb, "Rgb", {8, 16}},
        {kPngRgba, "Rgba", {8, 16}},
    };
    std::vector<PngKindCase> all;
    for (const auto& type : types) {
        for (int depth : type.depths) {
            const std::string name = type.name + std::to_string(depth);
            // At 13 pixels a one-bit row ends inside its second byte, and 13 by 7 does not fill
            // the 8 by 8 blocks of interlacing evenly, so partial bytes and partial passes are
            // both met.
            const PngImage plain = generated(type.colorType, depth, 13, 7);
            all.push_back({name, plain});
            all.push_back({name + "OnePixel", generated(type.colorType, depth, 1, 1)});
            PngKindCase interlaced{name + "Interlaced", plain};
            interlaced.image.interlaced = true;
            all.push_back(interlaced);
            PngKindCase gamma{name + "Gamma", plain};
            gamma.image.gamma = 1.0;
            all.push_back(gamma);
            std::vector<std::pair<const char*, Bytes>> transparencies;
            if (type.colorType == kPngPalette) {
                // One alpha per palette entry, the entries after the list being opaque. Two values
                // fit even the two-entry palette of depth 1. The cases set a single clear entry,
                // which a colour key can express, apart from partial alpha and from two clear
                // entries.
                transparencies = {{"OneClear", {255, 0}},
                                  {"FirstClear", {0}},
                                  {"AllOpaque", {255, 255}},
                                  {"HalfClear", {255, 128}},
                                  {"NearlyClear", {255, 1}},
                                  {"TwoClear", {0, 0}},
                                  {"ClearAndHalf", {0, 128}}};
            } else if (type.colorType == kPngGrey) {
                // The key takes two bytes at every depth, high byte first: 0x1234 gives 0x12,
                // 0x34, and 0x94 gives 0, 0x94. At depth 8 the generated image does hold the key,
                // as its fifth pixel is 4 * 37 = 148 = 0x94.
                const int grey = depth == 16 ? 0x1234 : depth == 8 ? 0x94 : 1;
                transparencies = {{"Key", {static_cast<std::uint8_t>(grey >> 8),
                                           static_cast<std::uint8_t>(grey)}}};
            } else if (type.colorType == kPngRgb) {
                // libpng leaves out a key beyond the depth.
                transparencies = {{"Key", depth == 16 ? Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}
                                                      : Bytes{0, 0x12, 0, 0x56, 0, 0x9A}}};
            }
            // Empty for the two types with an alpha channel, as PNG allows them no transparency
            // chunk.
            for (const auto& [trnsName, trns] : transparencies) {
                PngKindCase transparent{name + trnsName, plain};
                transparent.image.transparency = trns;
                all.push_back(transparent);
            }
        }
    }
    PngImage fullPalette = generated(kPngPalette, 8, 16, 16);
    // The five generated entries must go first, or entry i would end up at index i + 5.
    fullPalette.palette.clear();
    for (int i = 0; i < 256; ++i) {
        fullPalette.palette.insert(fullPalette.palette.end(),
                                   {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(~i), 9});
        // 16 by 16 makes 256 pixels, so pixel i shows entry i and each entry is used once. Entry
        // 3, for instance, is (3, 252, 9).
        fullPalette.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    all.push_back({"Palette256", fullPalette});
    return all;
}

// googletest finds this by argument type and prints the name in its messages instead of the
// image's bytes.
void PrintTo(const PngKindCase& kind, std::ostream* os) {
    *os << kind.name;
}

class PngKind : public testing::TestWithParam<PngKindCase> {};

TEST_P(PngKind, LoadsAsSdlImageLoadsIt) {
    const Bytes file = encodePng(GetParam().image);
    ASSERT_FALSE(file.empty());
    // The result is checked too, since two loaders that both refuse the file would also agree.
    EXPECT_TRUE(expectSameLoad(file));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngKind, testing::ValuesIn(kinds()),
                         [](const testing::TestParamInfo<PngKindCase>& info) { return info.param.name; });

// Has to stay above brokenFiles, whose initialiser reads it through cut and changed: globals of
// one source file are initialised in the order they are defined.
const Bytes validFile = encodePng(generated(kPngRgb, 8, 13, 7));

// The file with the byte at offset changed, its checksums repaired or not.
Bytes changed(std::size_t offset, std::uint8_t value, bool repair) {
    Bytes bytes = validFile;
    bytes[offset] = value;
    // With the checksums repaired, the changed field itself is what a loader has to judge;
    // without, the stale checksum stands against it.
    if (repair) {
        repairPngCrcs(bytes);
    }
    return bytes;
}

// Keeps the first size bytes; size must not exceed the length of validFile.
Bytes cut(std::size_t size) {
    return Bytes(validFile.begin(), validFile.begin() + static_cast<std::ptrdiff_t>(size));
}

struct Broken {
    const char* name;
    Bytes file;
};

void PrintTo(const Broken& broken, std::ostream* os) {
    *os << broken.name;
}

// The offsets follow the PNG layout: signature at 0 to 7, width at 16 to 19, height at 20 to 23,
// then depth at 24, colour type 25, compression 26, interlace 28 and the header's checksum at 29
// to 32, so the header ends at 33. The closing chunk takes the last 12 bytes, which puts size - 13
// on the last checksum byte before it. Zeroing byte 19 turns the width of 13 into 0.
const Broken brokenFiles[] = {
    {"Empty", {}},
    {"SignatureOnly", cut(8)},
    {"FirstFourSignatureBytes", cut(4)},
    {"SignatureStartThenText", {0x89, 'P', 'N', 'G', 'x', 'y', 'z', '!'}},
    {"WrongSignature", changed(3, 'X', false)},
    {"DamagedSignatureEnd", changed(7, 0, false)},
    {"CutInHeader", cut(20)},
    {"CutAfterHeader", cut(33)},
    {"CutInImageData", cut(validFile.size() - 20)},
    {"CutBeforeEnd", cut(validFile.size() - 12)},
    {"BadHeaderChecksum", changed(30, 0, false)},
    {"BadImageDataChecksum", changed(validFile.size() - 13, 0x5A, false)},
    {"ZeroWidth", changed(19, 0, true)},
    {"UnknownColourType", changed(25, 5, true)},
    {"BadDepthForRgb", changed(24, 4, true)},
    {"UnknownCompression", changed(26, 1, true)},
    {"UnknownInterlace", changed(28, 2, true)},
    {"DamagedImageData", changed(45, 0xFF, true)},
};

class BrokenPng : public testing::TestWithParam<Broken> {};

TEST_P(BrokenPng, FailsOrLoadsAsSdlImage) {
    // The result is left unused: a damaged file may load or fail, as long as both loaders do the
    // same.
    expectSameLoad(GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenPng, testing::ValuesIn(brokenFiles),
                         [](const testing::TestParamInfo<Broken>& info) {
                             return std::string(info.param.name);
                         });

// The program's glyph strip, and every file the load fuzzer starts from.
TEST(ProgramFiles, LoadAsSdlImageLoadsThem) {
    std::vector<std::string> paths = {STOPWATCH_SOURCE_DIR "/data/numbers.png"};
    const std::string corpus = STOPWATCH_SOURCE_DIR "/tests/fuzz/corpus/load/";
    DIR* dir = opendir(corpus.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
        // Skips the entries for the directory itself and its parent, along with hidden files.
        if (entry->d_name[0] != '.') {
            paths.push_back(corpus + entry->d_name);
        }
    }
    closedir(dir);
    int loaded = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Bytes file = readFile(path);
        // A fuzzer input's first byte is no part of the file.
        if (path.find("/corpus/") != std::string::npos && !file.empty()) {
            // Erasing from an empty vector is undefined, hence the test for empty above.
            file.erase(file.begin());
        }
        loaded += expectSameLoad(file);
    }
    // Guards against a pass that proves nothing: with an empty corpus only the glyph strip would
    // be compared. Ten paths mean at least nine corpus files.
    EXPECT_GE(paths.size(), 10u);
    EXPECT_GT(loaded, 5);
}

// Every glyph file the program's load is tested with that is a regular file
// of a size the program reads.
TEST(GlyphFiles, LoadAsSdlImageLoadsThem) {
    const std::string dir = makeTempDirectory();
    ASSERT_FALSE(dir.empty());
    int regular = 0, loaded = 0;
    for (const GlyphFileCase& glyphFile : glyphFileCases()) {
        SCOPED_TRACE(glyphFile.name);
        const std::string path = dir + "/" + glyphFile.name;
        glyphFile.make(path);
        struct stat status {};
        // stat follows links, so a link to a regular file counts. Anything else is passed over
        // before readFile, which could block for ever on a pipe. The upper limit is 16 MiB, itself
        // included.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
            status.st_size <= std::int64_t{16} << 20) {
            ++regular;
            loaded += expectSameLoad(readFile(path));
        }
    }
    removeDirectory(dir);
    // Lower bounds, so that cases which stop producing files, or files that all fail alike, do not
    // pass unnoticed.
    EXPECT_GE(regular, 30);
    EXPECT_GE(loaded, 12);
}

} // namespace
