/*
 * Small PNG files are written into a temporary directory made afresh for each test, loaded through
 * gfxLoadImage, and the resulting surfaces checked against the screen's pixel format and the
 * magenta colour key. The fixture's load helper also checks the one trace line each load prints,
 * so a test names the outcome it expects. The later tests follow the shared registry loadedImages:
 * a successful load adds its surface, a failed one adds nothing, and gfxFreeImage removes only
 * what is registered.
 */
#include "gfx/gfx.h"
#include "test_support.h"
#include "tools/png/png_encode.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
class ImageTest : public SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/stopwatch-images-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::system(("rm -rf '" + dir + "'").c_str());
        SdlTest::TearDown();
    }

    // A 4x1 image: its pixel colours, each with alpha, written as colourType.
    std::string writeRgba(const char* name, const std::vector<std::uint8_t>& rgba) {
        PngImage png;
        // Four bytes make a pixel: 16 values give a row of four, 4 values a single pixel.
        png.width = static_cast<int>(rgba.size() / 4);
        png.height = 1;
        png.colorType = kPngRgba;
        png.pixels = rgba;
        return write(name, png);
    }
    std::string write(const char* name, const PngImage& png) {
        const std::string path = dir + "/" + name;
        // EXPECT and not ASSERT, as ASSERT returns without a value and so compiles only in a void
        // function.
        EXPECT_TRUE(writePngFile(path.c_str(), png));
        return path;
    }

    SDL_Surface* load(const std::string& path, const char* outcome) {
        // The capture lasts for this one load, and its whole text is compared, so a second line or
        // a stray word fails the test too.
        CoutCapture trace;
        SDL_Surface* surface = gfxLoadImage(path.c_str());
        EXPECT_EQ(trace.text(), "gfxLoadImage(" + path + ") ..." + outcome + "\n");
        return surface;
    }

    Uint16 key() const { return mapRgb(255, 0, 255); }

    std::string dir;
};
} // namespace

TEST_F(ImageTest, LoadsIntoTheScreenFormatWithTheMagentaKey) {
    PngImage png;
    png.width = 3;
    png.height = 2;
    png.colorType = kPngRgb;
    // With five or six bits a channel, 250 and 252 both shift down to 31 and green 2 to 0, which
    // is magenta again. Green 8 still leaves a bit set (8 >> 3 is 1), so the last pixel stays
    // apart from the key.
    png.pixels = {255, 0, 0, 255, 0,   255, 250, 2, 252,  // red, magenta, near magenta
                  0,   0, 0, 255, 255, 255, 255, 8, 255}; // black, white, just off the key
    SDL_Surface* image = load(write("rgb.png", png), "SUCCESS");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->w, 3);
    EXPECT_EQ(image->h, 2);
    EXPECT_EQ(image->format->BitsPerPixel, screen->format->BitsPerPixel);
    EXPECT_EQ(image->format->Rmask, screen->format->Rmask);
    EXPECT_EQ(image->format->Gmask, screen->format->Gmask);
    EXPECT_EQ(image->format->Bmask, screen->format->Bmask);
    EXPECT_EQ(image->format->Amask, 0u);
    // Both flags are masked but only one expected: the key must be set without RLE acceleration
    // being asked for.
    EXPECT_EQ(image->flags & (SDL_SRCCOLORKEY | SDL_RLEACCELOK), Uint32(SDL_SRCCOLORKEY));
    EXPECT_EQ(image->format->colorkey, key());
    EXPECT_EQ(pixel16(image, 0, 0), mapRgb(255, 0, 0));
    EXPECT_EQ(pixel16(image, 1, 0), key());
    EXPECT_EQ(pixel16(image, 2, 0), key()); // converts to the same 16-bit value
    EXPECT_NE(pixel16(image, 2, 1), key());
    EXPECT_EQ(loadedImages.count(image), 1u);
}

TEST_F(ImageTest, AlphaChannelIsDropped) {
    SDL_Surface* image = load(writeRgba("rgba.png", {0, 255, 0, 0,   // transparent green
                                                     255, 0, 255, 0, // transparent magenta
                                                     0, 0, 255, 128, // half blue
                                                     255, 255, 255, 255}),
                              "SUCCESS");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format->Amask, 0u);
    EXPECT_EQ(pixel16(image, 0, 0), mapRgb(0, 255, 0));
    EXPECT_EQ(pixel16(image, 1, 0), key());
    // Half-transparent blue comes out as full blue: the alpha is discarded, not blended into the
    // colour.
    EXPECT_EQ(pixel16(image, 2, 0), mapRgb(0, 0, 255));
    EXPECT_EQ(pixel16(image, 3, 0), mapRgb(255, 255, 255));
}

TEST_F(ImageTest, PaletteTransparencyIsReplacedByTheMagentaKey) {
    PngImage png;
    png.width = 3;
    png.height = 1;
    png.colorType = kPngPalette;
    png.palette = {255, 0, 0, 0, 0, 255, 255, 0, 255};
    png.transparency = {255, 0}; // entry 1, blue, is the file's transparent colour
    png.pixels = {0, 1, 2};
    SDL_Surface* image = load(write("palette.png", png), "SUCCESS");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format->colorkey, key());
    // The file's clear entry comes out as plain opaque blue, while entry 2, opaque in the file,
    // matches the key because of its colour alone.
    EXPECT_EQ(pixel16(image, 1, 0), mapRgb(0, 0, 255));
    EXPECT_NE(pixel16(image, 1, 0), key());
    EXPECT_EQ(pixel16(image, 2, 0), key());
}

TEST_F(ImageTest, UnreadableFilesFailWithOneTraceLine) {
    const std::size_t before = loadedImages.size();
    std::ofstream(dir + "/text.png") << "not an image at all";
    EXPECT_EQ(load(dir + "/text.png", "FAILED"), nullptr);
    EXPECT_EQ(load(dir + "/missing.png", "FAILED"), nullptr);
    // On Linux a directory can be opened with fopen and fails only when read, unlike the missing
    // file above.
    EXPECT_EQ(load(dir, "FAILED"), nullptr);
    EXPECT_EQ(loadedImages.size(), before);
}

TEST_F(ImageTest, EveryLoadMakesANewRegisteredSurface) {
    const std::string path = writeRgba("same.png", {1, 2, 3, 255});
    SDL_Surface* first = load(path, "SUCCESS");
    SDL_Surface* second = load(path, "SUCCESS");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(loadedImages.count(first), 1u);
    EXPECT_EQ(loadedImages.count(second), 1u);

    gfxFreeImage(first);
    // From here first is only a value to look up; the surface behind it is gone.
    EXPECT_EQ(loadedImages.count(first), 0u);
    EXPECT_EQ(loadedImages.count(second), 1u);
}

TEST_F(ImageTest, FreeIgnoresWhatTheRegistryDoesNotHold) {
    SDL_Surface* image = load(writeRgba("one.png", {1, 2, 3, 255}), "SUCCESS");
    SDL_Surface* foreign = SDL_CreateRGBSurface(0, 4, 4, 16, 0, 0, 0, 0);
    ASSERT_NE(foreign, nullptr);
    const std::size_t registered = loadedImages.size();

    // Started after the load above, so that load's trace line is not in it and the text must stay
    // empty.
    CoutCapture trace;
    gfxFreeImage(nullptr);
    gfxFreeImage(foreign);
    EXPECT_EQ(loadedImages.size(), registered);
    EXPECT_EQ(foreign->refcount, 1); // still ours, untouched
    SDL_FreeSurface(foreign);

    gfxFreeImage(image);
    // The pointer dangles by now, so it can be looked up in the registry but must not be followed.
    gfxFreeImage(image); // already released: ignored
    EXPECT_EQ(loadedImages.size(), registered - 1);
    EXPECT_EQ(trace.text(), "");
}
