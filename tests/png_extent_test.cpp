// Which PNG files gfxPngChunksInFile lets through to the decoder: real files
// from the PNG writer, with chunks added, cut or claiming more than they hold.
#include "gfx/png_extent.h"
#include "tools/png/png_encode.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

// A chunk as it stands in a file, its length field saying `claimed`; the
// checksum is left zero, as the walk never reads it.
Bytes chunk(const char* type, std::uint32_t claimed, std::size_t held) {
    Bytes out(8 + held + 4, 0);
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));
        out[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(type[i]);
    }
    return out;
}

// A 4x2 RGB image: the signature and IHDR, then IDAT, then IEND.
Bytes image() {
    PngImage png;
    png.width = 4;
    png.height = 2;
    png.pixels.assign(4 * 2 * 3, 200);
    return encodePng(png);
}
const std::size_t afterHeader = 8 + 25;

Bytes withChunkAt(std::size_t at, const Bytes& extra) {
    Bytes file = image();
    file.insert(file.begin() + static_cast<long>(at), extra.begin(), extra.end());
    return file;
}

Bytes withoutEnd(Bytes file) { // IEND is the last 12 bytes
    file.resize(file.size() - 12);
    return file;
}

Bytes cutAfter(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

bool chunksInFile(const Bytes& file) {
    SDL_RWops* memory = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    const bool inFile = gfxPngChunksInFile(memory);
    SDL_RWclose(memory);
    return inFile;
}

struct Case {
    const char* what;
    Bytes file;
    bool inFile;
};
} // namespace

TEST(PngExtentTest, ChunksTheLoaderReadsMustLieWithinTheFile) {
    const Bytes whole = image();
    const Case cases[] = {
        {"a whole file", whole, true},
        {"an ancillary chunk before the image data claiming 2 GiB",
         withChunkAt(afterHeader, chunk("tEXt", 0x7FFFFFFF, 10)), false},
        {"an ancillary chunk before the image data one byte longer than the file holds",
         cutAfter(withChunkAt(afterHeader, chunk("tEXt", 11, 10)), afterHeader + 12 + 10), false},
        {"the last chunk one byte short, before the image data",
         Bytes(whole.begin(), whole.begin() + afterHeader - 1), false},
        {"cut inside a chunk's length and type", Bytes(whole.begin(), whole.begin() + 40), true},
        {"cut inside IEND", Bytes(whole.begin(), whole.end() - 2), true},
        {"image data claiming more than the file holds",
         withChunkAt(whole.size() - 12, chunk("IDAT", 1000, 20)), false},
        {"a chunk after the image data claiming 2 GiB",
         withChunkAt(whole.size() - 12, chunk("tEXt", 0x7FFFFFFF, 10)), true},
        {"cut after the image data, without IEND", withoutEnd(whole), true},
        {"junk after IEND", withChunkAt(whole.size(), chunk("junk", 0x7FFFFFFF, 3)), true},
        {"only the signature", Bytes(whole.begin(), whole.begin() + 8), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chunksInFile(c.file), c.inFile) << c.what;
    }
}

TEST(PngExtentTest, StartsAtTheCurrentPositionAndReturnsThere) {
    Bytes file = {'x', 'y', 'z'};
    const Bytes bad = withChunkAt(afterHeader, chunk("tEXt", 1000, 10));
    file.insert(file.end(), bad.begin(), bad.end());
    SDL_RWops* memory = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    ASSERT_EQ(SDL_RWseek(memory, 3, RW_SEEK_SET), 3);
    EXPECT_FALSE(gfxPngChunksInFile(memory));
    EXPECT_EQ(SDL_RWtell(memory), 3);
    SDL_RWclose(memory);
}
