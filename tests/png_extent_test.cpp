// Which PNG files gfxPngChunksInFile lets through to the decoder, and which
// headers gfxPngDeclaresAtMost lets through: real files from the PNG writer,
// with chunks added, cut or claiming more than they hold, or sizes changed.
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

// The walk over a file in memory, whose size is told as end.
bool chunksInFile(const Bytes& file, std::size_t end) {
    SDL_RWops* memory = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    const bool inFile = gfxPngChunksInFile(memory, static_cast<std::int64_t>(end));
    SDL_RWclose(memory);
    return inFile;
}

struct Case {
    const char* what;
    Bytes file;
    bool accepted;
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
        {"cut right after an ancillary chunk's length and type, claiming 2 GiB",
         cutAfter(withChunkAt(afterHeader, chunk("tEXt", 0x7FFFFFFF, 0)), afterHeader + 8), false},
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
        EXPECT_EQ(chunksInFile(c.file, c.file.size()), c.accepted) << c.what;
    }
}

// The file's size is the caller's: a stream's own end may be wrong.
TEST(PngExtentTest, TheFileEndsWhereTheCallerSays) {
    const Bytes file = withChunkAt(afterHeader, chunk("tEXt", 100, 100));
    EXPECT_TRUE(chunksInFile(file, file.size()));
    EXPECT_FALSE(chunksInFile(file, afterHeader + 12 + 99));
}

// Eight bytes before the file: walked from the start of the stream, the
// signature would be read as a chunk's length (0x89504E47) and type.
TEST(PngExtentTest, StartsAtTheCurrentPositionAndReturnsThere) {
    const Bytes good = image();
    const Bytes bad = withChunkAt(afterHeader, chunk("tEXt", 1000, 10));
    for (const Bytes* png : {&good, &bad}) {
        Bytes file = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        file.insert(file.end(), png->begin(), png->end());
        SDL_RWops* memory = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        ASSERT_EQ(SDL_RWseek(memory, 8, RW_SEEK_SET), 8);
        EXPECT_EQ(gfxPngChunksInFile(memory, static_cast<std::int64_t>(file.size())), png == &good);
        EXPECT_EQ(SDL_RWtell(memory), 8);
        SDL_RWclose(memory);
    }
}

namespace {
// The 4x2 image with its header saying another size.
Bytes sized(std::uint32_t width, std::uint32_t height) {
    Bytes file = image();
    for (int i = 0; i < 4; ++i) {
        file[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        file[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return file;
}
} // namespace

TEST(PngExtentTest, DeclaredSizeAtMostTheBound) {
    const Case cases[] = {
        {"the bound itself", sized(1024, 1024), true},
        {"one pixel beyond the bound", sized(17, 61681), false},
        {"a product that wraps in 32 bits to 0", sized(65536, 65536), false},
        {"a product that wraps in 32 bits to 65536", sized(65536, 65537), false},
        {"the largest a header can say", sized(0xFFFFFFFF, 0xFFFFFFFF), false},
        {"the header cut inside the height", cutAfter(sized(4, 2), 23), false},
        {"another chunk in the header's place", withChunkAt(8, chunk("tEXt", 13, 13)), false},
    };
    for (const Case& c : cases) {
        SDL_RWops* memory = SDL_RWFromConstMem(c.file.data(), static_cast<int>(c.file.size()));
        EXPECT_EQ(gfxPngDeclaresAtMost(memory, std::uint64_t{1} << 20), c.accepted) << c.what;
        EXPECT_EQ(SDL_RWtell(memory), 0) << c.what;
        SDL_RWclose(memory);
    }
}
