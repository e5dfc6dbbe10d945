// A glyph file rewritten in place between the loader's checks and the
// decoding: the decoder must see the bytes that were checked. This test
// program takes the decoder's entry point, IMG_LoadPNG_RW, in place of
// SDL_image's, rewrites the file there, then decodes as SDL_image does: the
// rewrite comes exactly between the checks and the decoding, every time.
#include "blank_png.h"
#include "test_support.h"
#include "tools/png/png_encode.h"

#include <SDL_image.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {
std::function<void()> rewriteBeforeDecoding;
int decodings = 0;

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
} // namespace

extern "C" SDL_Surface* IMG_LoadPNG_RW(SDL_RWops* source) {
    using Decode = SDL_Surface* (*)(SDL_RWops*);
    static const Decode decode = reinterpret_cast<Decode>(dlsym(RTLD_NEXT, "IMG_LoadPNG_RW"));
    ++decodings;
    if (rewriteBeforeDecoding) {
        rewriteBeforeDecoding();
    }
    return decode(source);
}

namespace {
// A strip of the glyphs' size, of pixels that do not compress: a file larger
// than a read buffer, so that a decoder reading the file anew after the
// checks would read it from the file again, not from what the checks left in
// a buffer. What it shows is the display tests' business; which bytes were
// decoded is this one's.
std::vector<std::uint8_t> noiseStrip(bool endChunk) {
    PngImage strip;
    strip.width = 363;
    strip.height = 55;
    std::uint32_t noise = 12345;
    for (int i = 0; i < strip.width * strip.height * 3; ++i) {
        noise = noise * 1103515245u + 12345u;
        strip.pixels.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    std::vector<std::uint8_t> bytes = encodePng(strip);
    if (!endChunk) {
        bytes.resize(bytes.size() - 12);
    }
    return bytes;
}

struct Rewrite {
    const char* name;
    std::vector<std::uint8_t> (*bytes)(const std::vector<std::uint8_t>& checked);
};

void PrintTo(const Rewrite& r, std::ostream* os) {
    *os << r.name;
}

// Without its end chunk the loader takes a strip all the same; its checks
// then read no further than the start of the image data's last chunk.
using Checked = bool; // whether the strip has its end chunk

class GlyphFileRewritten : public SdlTest,
                           public testing::WithParamInterface<std::tuple<Checked, Rewrite>> {};
} // namespace

TEST_P(GlyphFileRewritten, TheDecoderSeesTheBytesThatWereChecked) {
    char dir[] = "/tmp/stopwatch-rewrite-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/numbers.png";
    const std::vector<std::uint8_t> checked = noiseStrip(std::get<Checked>(GetParam()));
    ASSERT_GT(checked.size(), 32u * 1024) << "the file fits in a read buffer";
    writeBytes(path, checked);
    rewriteBeforeDecoding = [&path, &checked] {
        writeBytes(path, std::get<Rewrite>(GetParam()).bytes(checked));
    };
    CoutCapture trace;
    SDL_Surface* loaded = gfxLoadImage(path.c_str());
    rewriteBeforeDecoding = nullptr;
    unlink(path.c_str());
    rmdir(dir);

    EXPECT_EQ(decodings, 1) << "the loader did not decode through IMG_LoadPNG_RW";
    EXPECT_EQ(trace.text(), "gfxLoadImage(" + path + ") ...SUCCESS\n");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->w, 363);
    EXPECT_EQ(loaded->h, 55);
}

INSTANTIATE_TEST_SUITE_P(
    InPlace, GlyphFileRewritten,
    testing::Combine(
        testing::Bool(),
        testing::Values(
            // A valid picture beyond the loader's bound on pixels: decoded, it
            // would cost what the bound is there to refuse.
            Rewrite{"ByAPictureBeyondTheBound",
                    [](const std::vector<std::uint8_t>&) { return blankRgbaPng(2048, 1024); }},
            Rewrite{"CutInHalf",
                    [](const std::vector<std::uint8_t>& checked) {
                        return std::vector<std::uint8_t>(checked.begin(),
                                                         checked.begin() + checked.size() / 2);
                    }},
            Rewrite{"Emptied",
                    [](const std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>(); }})),
    [](const testing::TestParamInfo<std::tuple<Checked, Rewrite>>& info) {
        return std::string(std::get<Checked>(info.param) ? "Strip" : "StripWithoutEndChunk") +
               std::get<Rewrite>(info.param).name;
    });
