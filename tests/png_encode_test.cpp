// The PNG writer is checked by decoding its files with the same SDL_image the
// program uses, and the committed glyph strip is checked for the properties
// the renderer relies on when it colour-keys and blits the cells.

#include "tools/png/png_encode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef STOPWATCH_SOURCE_DIR
#error "define STOPWATCH_SOURCE_DIR as the repository root, to find data/numbers.png"
#endif

namespace {

// Channels are plain ints, so the arithmetic of pattern and the bytes SDL reports compare without
// casts. Alpha takes part in equality.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Runs only for a non-null pointer, as unique_ptr skips its deleter otherwise. A failed load is
// therefore simply an empty Surface, which the tests catch with ASSERT_TRUE.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Returns the pixel as stored, not yet split into channels: a palette index, or a packed value
// that only the surface's format can interpret. Neither x nor y is checked, and the caller holds
// the lock while reading. Rows are found by pitch, which is in bytes and may be more than the
// width needs.
Uint32 rawPixel(const SDL_Surface* s, int x, int y) {
    const Uint8* p =
        static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return p[0];
    case 2: {
        Uint16 v;
        // Copying the bytes avoids reading through a cast pointer, which would assume alignment
        // and break aliasing rules.
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 3:
        // No integer type is three bytes wide, so the value is put together by hand in the
        // machine's byte order, as the format's masks expect. On a little-endian machine the bytes
        // 0x11, 0x22, 0x33 give 0x332211.
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                               : p[2] | p[1] << 8 | p[0] << 16;
    default: {
        Uint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// Every pixel as SDL reports it, row by row.
std::vector<Rgba> readPixels(SDL_Surface* s) {
    std::vector<Rgba> out;
    // SDL only promises a usable pixels pointer between lock and unlock for surfaces that need
    // locking.
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            // Looks an 8-bit index up in the palette and widens narrower channels to 8 bits. A
            // format without an alpha channel reports 255, and a colour key does not show in the
            // result.
            SDL_GetRGBA(rawPixel(s, x, y), s->format, &r, &g, &b, &a);
            out.push_back({r, g, b, a});
        }
    }
    SDL_UnlockSurface(s);
    return out;
}

// The process id keeps test processes running at the same time apart, and the name keeps cases
// within one process apart.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "png_encode_test_" + std::to_string(getpid()) + "_" + name + ".png";
}

// Arbitrary but varied sample values, different per channel, row and column.
Rgba pattern(int x, int y) {
    // Depends on nothing but x and y, so buildImage and expectedPixel arrive at the same values
    // independently. The masks keep each channel in 0 to 255; pattern(1, 1) is (48, 116, 16, 79).
    return {(x * 37 + y * 11) & 0xFF, (x * 5 + y * 71 + 40) & 0xFF, ((x * 13) ^ (y * 29)) & 0xFF,
            (x * 53 + y * 19 + 7) & 0xFF};
}

// The colour key the decoded surface should carry. kRgbOfPixel11 also makes buildImage write the
// matching tRNS data, whereas kPaletteIndex1 only changes what is expected: the case's own trns
// must bring the key about.
enum class Key { kNone, kPaletteIndex1, kRgbOfPixel11 };

struct RoundTripCase {
    const char* name;
    int colorType;
    int bitDepth;
    int width;
    int height;
    int paletteEntries;             // kPngPalette only
    std::vector<std::uint8_t> trns; // alpha per entry for kPngPalette
    Key key;
    // Has a default so that cases which are not interlaced can leave it off.
    bool interlaced = false;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

// Entry i has the colour pattern(i, 3), three bytes per entry. expectedPixel recomputes the same
// colour, so the 3 must stay the same in both.
std::vector<std::uint8_t> makePalette(int entries) {
    std::vector<std::uint8_t> pal;
    for (int i = 0; i < entries; ++i) {
        const Rgba c = pattern(i, 3);
        pal.insert(pal.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                               static_cast<std::uint8_t>(c.b)});
    }
    return pal;
}

// The remainder keeps the index inside the palette, so paletteEntries must not be 0; only palette
// cases come here. With 7 entries, pixel (6, 3) gets 15 % 7 = 1.
int paletteIndex(const RoundTripCase& c, int x, int y) {
    return (x + 3 * y) % c.paletteEntries;
}

PngImage buildImage(const RoundTripCase& c) {
    PngImage img;
    img.width = c.width;
    img.height = c.height;
    img.colorType = c.colorType;
    img.bitDepth = c.bitDepth;
    img.interlaced = c.interlaced;
    // 16-bit samples repeat the 8-bit value in both bytes, so truncating and
    // rescaling decoders agree on the 8-bit result.
    auto put = [&](int v) {
        img.pixels.push_back(static_cast<std::uint8_t>(v));
        if (c.bitDepth == 16) {
            img.pixels.push_back(static_cast<std::uint8_t>(v));
        }
    };
    // Samples go in row by row from the top, for interlaced cases too: splitting the picture into
    // passes is left to the writer.
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Rgba p = pattern(x, y);
            switch (c.colorType) {
            case kPngGrey:
                // Grey kinds take the red value as their one colour sample; expectedPixel repeats
                // it in all three channels.
                put(p.r);
                break;
            case kPngGreyAlpha:
                put(p.r);
                put(p.a);
                break;
            case kPngRgb:
                put(p.r);
                put(p.g);
                put(p.b);
                break;
            case kPngRgba:
                put(p.r);
                put(p.g);
                put(p.b);
                put(p.a);
                break;
            case kPngPalette:
                put(paletteIndex(c, x, y));
                break;
            }
        }
    }
    if (c.colorType == kPngPalette) {
        img.palette = makePalette(c.paletteEntries);
        img.transparency = c.trns;
    }
    if (c.key == Key::kRgbOfPixel11) {
        const Rgba k = pattern(1, 1);
        // For RGB, tRNS holds three two-byte samples, high byte first, so an 8-bit value follows a
        // zero. Pixel (1, 1) gives 0, 48, 0, 116, 0, 16.
        img.transparency = {0, static_cast<std::uint8_t>(k.r), 0, static_cast<std::uint8_t>(k.g),
                            0, static_cast<std::uint8_t>(k.b)};
    }
    return img;
}

// Works out the decoded pixel from the case alone, without looking at the encoded image, so a
// mistake in the writer cannot slip into the expectation.
Rgba expectedPixel(const RoundTripCase& c, int x, int y) {
    const Rgba p = pattern(x, y);
    switch (c.colorType) {
    case kPngGrey:
        return {p.r, p.r, p.r, 255};
    case kPngGreyAlpha:
        return {p.r, p.r, p.r, p.a};
    case kPngRgb:
        // Holds for the colour-keyed case as well: the keyed pixel still reports alpha 255, and
        // the key itself is checked separately.
        return {p.r, p.g, p.b, 255};
    case kPngRgba:
        return p;
    default: {
        const int i = paletteIndex(c, x, y);
        const Rgba e = pattern(i, 3);
        // trns may be shorter than the palette, and entries past its end are opaque. With {0, 128,
        // 255, 40}, index 3 has alpha 40 and index 4 has 255.
        const int alpha = i < static_cast<int>(c.trns.size()) ? c.trns[i] : 255;
        // A single fully transparent entry becomes a colour key, and the
        // surface keeps reporting that entry as opaque.
        return {e.r, e.g, e.b, c.key == Key::kPaletteIndex1 ? 255 : alpha};
    }
    }
}

class PngRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, SdlImageDecodesWhatWasWritten) {
    const RoundTripCase& c = GetParam();
    const std::string path = tempPath(c.name);
    ASSERT_TRUE(writePngFile(path.c_str(), buildImage(c)));
    // Byte 28 is 8 of signature, 4 of length, 4 of type, then 12 of IHDR data: width, height,
    // depth, colour type, compression and filter.
    EXPECT_EQ(encodePng(buildImage(c))[28], c.interlaced ? 1 : 0); // IHDR's interlace method
    Surface s(IMG_Load(path.c_str()));
    // Removed before the result is checked, so a failed decode leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(s) << IMG_GetError();
    // The sizes are asserted, not just expected, because the loop below indexes the decoded pixels
    // by the case's width and height.
    ASSERT_EQ(s->w, c.width);
    ASSERT_EQ(s->h, c.height);

    const std::vector<Rgba> got = readPixels(s.get());
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Rgba want = expectedPixel(c, x, y);
            const Rgba have = got[static_cast<std::size_t>(y * c.width + x)];
            // The count goes up only on a mismatch, since && stops earlier otherwise. The first
            // five are printed, and the total is checked after the loop.
            if (!(have == want) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << have << ", expected "
                              << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    const bool keyed = (s->flags & SDL_SRCCOLORKEY) != 0;
    switch (c.key) {
    case Key::kNone:
        // Covers the translucent palette too: several entries that are not opaque must come back
        // as alpha, not as a key.
        EXPECT_FALSE(keyed);
        break;
    case Key::kPaletteIndex1:
        EXPECT_TRUE(keyed);
        // On a palette surface the key is an index, not a colour.
        EXPECT_EQ(s->format->colorkey, 1u);
        break;
    case Key::kRgbOfPixel11: {
        const Rgba k = pattern(1, 1);
        EXPECT_TRUE(keyed);
        // The expected key is packed with the surface's own format, so the check does not depend
        // on the channel order the decoder chose.
        EXPECT_EQ(s->format->colorkey,
                  SDL_MapRGB(s->format, static_cast<Uint8>(k.r), static_cast<Uint8>(k.g),
                             static_cast<Uint8>(k.b)));
        break;
    }
    }
}

// Odd widths make rows that are not a multiple of four bytes; the 130x130
// RGBA image is larger than one stored deflate block can hold. Interlaced
// images of 1x1 and 5x3 leave some of the seven passes empty.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, PngRoundTrip,
    testing::Values(
        RoundTripCase{"Grey8", kPngGrey, 8, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"Grey16", kPngGrey, 16, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"GreyAlpha8", kPngGreyAlpha, 8, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"GreyAlpha16", kPngGreyAlpha, 16, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"Rgb8", kPngRgb, 8, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"Rgb16", kPngRgb, 16, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"Rgb8ColourKey", kPngRgb, 8, 5, 3, 0, {}, Key::kRgbOfPixel11},
        RoundTripCase{"Rgba8", kPngRgba, 8, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"Rgba16", kPngRgba, 16, 5, 3, 0, {}, Key::kNone},
        RoundTripCase{"Rgba8ManyBlocks", kPngRgba, 8, 130, 130, 0, {}, Key::kNone},
        RoundTripCase{"Palette", kPngPalette, 8, 7, 4, 7, {}, Key::kNone},
        RoundTripCase{
            "PaletteOneTransparent", kPngPalette, 8, 7, 4, 7, {255, 0}, Key::kPaletteIndex1},
        RoundTripCase{"PaletteTranslucent", kPngPalette, 8, 7, 4, 7, {0, 128, 255, 40}, Key::kNone},
        RoundTripCase{"Rgb8Interlaced1x1", kPngRgb, 8, 1, 1, 0, {}, Key::kNone, true},
        RoundTripCase{"Rgb8Interlaced", kPngRgb, 8, 5, 3, 0, {}, Key::kNone, true},
        RoundTripCase{"Grey16Interlaced", kPngGrey, 16, 13, 11, 0, {}, Key::kNone, true},
        RoundTripCase{"Rgba8InterlacedManyBlocks", kPngRgba, 8, 130, 130, 0, {}, Key::kNone, true},
        RoundTripCase{
            "PaletteInterlaced", kPngPalette, 8, 9, 17, 7, {255, 0}, Key::kPaletteIndex1, true}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Each case starts from one small valid image and spoils it. The valid image is asserted to encode
// first; otherwise a writer that refused everything would pass.
TEST(PngEncode, RejectsImagesItCannotWriteCorrectly) {
    const PngImage valid = [] {
        PngImage img;
        img.width = 2;
        img.height = 2;
        img.colorType = kPngPalette;
        img.pixels = {0, 1, 1, 0};
        img.palette = {0, 0, 0, 255, 255, 255};
        return img;
    }();
    ASSERT_FALSE(encodePng(valid).empty());

    const struct {
        const char* what;
        std::function<void(PngImage&)> spoil;
    } cases[] = {
        {"zero width", [](PngImage& i) { i.width = 0; }},
        {"pixels short", [](PngImage& i) { i.pixels.pop_back(); }},
        {"pixels long", [](PngImage& i) { i.pixels.push_back(0); }},
        {"unknown colour type", [](PngImage& i) { i.colorType = 5; }},
        {"depth 4", [](PngImage& i) { i.bitDepth = 4; }},
        {"16-bit palette",
         [](PngImage& i) {
             // Two bytes for each of the 4 pixels, so the length fits the new depth and cannot be
             // the reason for the refusal.
             i.bitDepth = 16;
             i.pixels.resize(8);
         }},
        {"no palette", [](PngImage& i) { i.palette.clear(); }},
        {"partial palette entry", [](PngImage& i) { i.palette.pop_back(); }},
        {"index past palette", [](PngImage& i) { i.pixels[3] = 2; }},
        {"tRNS longer than palette",
         [](PngImage& i) {
             // Three alpha values for a palette of two entries.
             i.transparency = {0, 0, 0};
         }},
        {"tRNS on RGBA",
         [](PngImage& i) {
             i.colorType = kPngRgba;
             // 2 x 2 pixels of 4 bytes, so the pixel data has the right length for RGBA.
             i.pixels.assign(16, 0);
             i.transparency = {0, 0};
         }},
        {"RGB tRNS of wrong size",
         [](PngImage& i) {
             i.colorType = kPngRgb;
             // 2 x 2 pixels of 3 bytes; the tRNS below has 3 bytes where RGB needs 6.
             i.pixels.assign(12, 0);
             i.transparency = {0, 0, 0};
         }},
    };
    const std::string path = tempPath("rejected");
    for (const auto& c : cases) {
        // A fresh copy each time, so one case's damage does not carry over to the next.
        PngImage img = valid;
        c.spoil(img);
        EXPECT_TRUE(encodePng(img).empty()) << c.what;
        EXPECT_FALSE(writePngFile(path.c_str(), img)) << c.what;
    }
    // Leaves nothing behind should a case have been written after all.
    std::remove(path.c_str());
}

TEST(PngEncode, RepairedCrcsLetAChangedFileThrough) {
    PngImage img;
    img.width = 2;
    img.height = 1;
    img.colorType = kPngPalette;
    img.pixels = {0, 1};
    img.palette = {0, 0, 0, 255, 255, 255};
    std::vector<std::uint8_t> file = encodePng(img);
    // Signature, IHDR (12 + 13 bytes), then PLTE: its first entry's red.
    const std::size_t firstRed = 8 + 25 + 8;
    // Confirms that PLTE really follows IHDR before a byte is changed at a computed offset, 8 + 25
    // + 8 = 41.
    ASSERT_EQ(std::string(file.begin() + 8 + 25 + 4, file.begin() + 8 + 25 + 8), "PLTE");
    // The chunk's stored CRC still belongs to the old red, 0.
    file[firstRed] = 200;
    auto decode = [](std::vector<std::uint8_t> bytes) {
        // The stream reads straight from bytes, which lives until the load has returned; the final
        // 1 has SDL_image close the stream.
        return Surface(
            IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
    };
    EXPECT_FALSE(decode(file)) << "a changed chunk must fail its CRC";

    repairPngCrcs(file);
    Surface s = decode(file);
    ASSERT_TRUE(s) << IMG_GetError();
    // Pixel 0 uses entry 0, so the changed red shows that the new data was decoded and not just
    // accepted.
    EXPECT_EQ(readPixels(s.get())[0], (Rgba{200, 0, 0, 255}));

    // A file cut inside a chunk (here IDAT's CRC) is repaired up to that chunk.
    file[firstRed] = 100;
    // Drops the 12 bytes of IEND and the last 2 of IDAT's 4 CRC bytes. PLTE's CRC is out of date
    // again in both copies.
    std::vector<std::uint8_t> cut(file.begin(), file.end() - 12 - 2);
    repairPngCrcs(file);
    repairPngCrcs(cut);
    // The cut copy must match the start of the whole one: PLTE repaired alike, and the incomplete
    // IDAT neither damaged nor read past its end.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), file.begin()));
    // Shorter than the 8-byte signature, so there is no chunk to repair and the bytes must stay as
    // they are.
    std::vector<std::uint8_t> tiny = {0x89, 'P'};
    repairPngCrcs(tiny);
    EXPECT_EQ(tiny, (std::vector<std::uint8_t>{0x89, 'P'}));
}

// --- The committed glyph strip -------------------------------------------

constexpr int kCellWidth = 33;
constexpr int kCellHeight = 55;
constexpr int kCells = 11; // digits 0-9, then the separator
// Full red, no green, full blue: 31 << 11 | 31.
constexpr Uint16 kMagenta565 = 0xF81F;

// Loads the strip afresh for each test and keeps two views of it: the colours in the file and the
// 16-bit values they become on screen. A failed assertion in SetUp keeps the test body from
// running, so the tests can index both without checking.
class GlyphStrip : public testing::Test {
  protected:
    void SetUp() override {
        const std::string path = std::string(STOPWATCH_SOURCE_DIR) + "/data/numbers.png";
        Surface loaded(IMG_Load(path.c_str()));
        ASSERT_TRUE(loaded) << path << ": " << IMG_GetError();
        // The strip may be larger than its cells need, which is why lookups step by width_ and not
        // by kCellWidth * kCells.
        ASSERT_GE(loaded->w, kCellWidth * kCells);
        ASSERT_GE(loaded->h, kCellHeight);
        width_ = loaded->w;
        // The device screen is RGB565 and the program keys out whatever
        // converts to magenta there, so judge pixels after the same
        // conversion SDL performs.
        Surface screen(SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 16, 0xF800, 0x07E0,
                                            0x001F, 0));
        ASSERT_TRUE(screen);
        ASSERT_EQ(SDL_BlitSurface(loaded.get(), nullptr, screen.get(), nullptr), 0);
        SDL_LockSurface(screen.get());
        for (int y = 0; y < loaded->h; ++y) {
            for (int x = 0; x < loaded->w; ++x) {
                screen565_.push_back(static_cast<Uint16>(rawPixel(screen.get(), x, y)));
            }
        }
        SDL_UnlockSurface(screen.get());
        // Row by row like screen565_, so one index finds the same pixel in both.
        source_ = readPixels(loaded.get());
    }

    Rgba source(int x, int y) const { return source_[static_cast<std::size_t>(y * width_ + x)]; }
    // True for whatever does not convert to the key, so a glyph pixel that collapses onto magenta
    // counts as not drawn.
    bool drawn(int x, int y) const {
        return screen565_[static_cast<std::size_t>(y * width_ + x)] != kMagenta565;
    }

    int width_ = 0;
    std::vector<Rgba> source_;
    std::vector<Uint16> screen565_;
};

TEST_F(GlyphStrip, OnlyPureMagentaBecomesTransparentOnScreen) {
    // Background must be exactly the key, and no glyph pixel, however dim
    // or bright, may collapse onto it in 16 bits.
    int mismatches = 0;
    for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth * kCells; ++x) {
            const bool magenta = source(x, y) == Rgba{255, 0, 255, 255};
            // A pixel should be either magenta or drawn, so equal values mean a fault in one
            // direction or the other. For example (250, 2, 250) is not magenta, but losing its low
            // bits makes it 31, 0, 31, which is the key, and it would vanish.
            if (magenta == drawn(x, y) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << "," << y << ") " << source(x, y)
                              << (magenta ? " is magenta but" : " is drawn but")
                              << " converts to 0x" << std::hex
                              << screen565_[static_cast<std::size_t>(y * width_ + x)];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GlyphStrip, EveryCellIsFramedByBackground) {
    // Glyphs must not touch their cell's edge, or neighbouring cells would
    // bleed into each other and clipped parts would show when blitting.
    for (int cell = 0; cell < kCells; ++cell) {
        const int x0 = cell * kCellWidth;
        for (int i = 0; i < kCellWidth; ++i) {
            EXPECT_FALSE(drawn(x0 + i, 0)) << "cell " << cell << " top, x " << i;
            EXPECT_FALSE(drawn(x0 + i, kCellHeight - 1)) << "cell " << cell << " bottom, x " << i;
        }
        for (int y = 0; y < kCellHeight; ++y) {
            EXPECT_FALSE(drawn(x0, y)) << "cell " << cell << " left, y " << y;
            EXPECT_FALSE(drawn(x0 + kCellWidth - 1, y)) << "cell " << cell << " right, y " << y;
        }
    }
}

TEST_F(GlyphStrip, CellsHoldElevenDistinctGlyphs) {
    std::vector<std::vector<bool>> masks(kCells);
    for (int cell = 0; cell < kCells; ++cell) {
        int count = 0;
        for (int y = 0; y < kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
                const bool d = drawn(cell * kCellWidth + x, y);
                // Stored by position within the cell, so the same glyph in two cells gives equal
                // masks.
                masks[cell].push_back(d);
                count += d;
            }
        }
        EXPECT_GT(count, 0) << "cell " << cell << " is empty";
    }
    for (int a = 0; a < kCells; ++a) {
        // Starting at a + 1 compares each pair once, 55 pairs for 11 cells.
        for (int b = a + 1; b < kCells; ++b) {
            EXPECT_NE(masks[a], masks[b]) << "cells " << a << " and " << b << " look the same";
        }
    }
}

TEST_F(GlyphStrip, DigitsFillMostOfTheCellHeight) {
    // Readable at arm's length: taken together, the digits span at least 80%
    // of the cell height.
    int top = kCellHeight;
    // With nothing drawn, top stays 55 and bottom -1, so the span comes to -55 and the check fails
    // as it should.
    int bottom = -1;
    for (int y = 0; y < kCellHeight; ++y) {
        // Ten cells only: the separator is left out, as its height says nothing about the digits.
        for (int x = 0; x < kCellWidth * 10; ++x) {
            if (drawn(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // 55 * 4 / 5 is 44 rows, counting both the top and the bottom one.
    EXPECT_GE(bottom - top + 1, kCellHeight * 4 / 5);
}

} // namespace
