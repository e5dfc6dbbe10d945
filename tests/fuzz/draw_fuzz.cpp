// Fuzz target: arbitrary draw lists on the real display surface.
//
// Input: a count (32 bits, little-endian), then items of 29 bytes each: x, y,
// w, h (32 bits each), r, g, b, a, an image choice (none, the glyph strip, a
// 3x2 image with keyed pixels), srcX, srcY (32 bits each). A count of 0 or
// below goes to gfxDraw as it is; a larger one is cut to the items present.
//
// Checked beyond what the sanitizers check: with a count of 0 or below the
// screen does not change; no pixel changes outside every item's destination
// rectangle (as narrowed to 16 bits); an opaque rectangle drawn last leaves
// its whole visible part in its colour.
#include "fuzz_support.h"
#include "gfx/gfx.h"
#include "png_chunks.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef STOPWATCH_SOURCE_DIR
#error "define STOPWATCH_SOURCE_DIR as the repository root, to find data/numbers.png"
#endif

namespace {
constexpr std::size_t ITEM_BYTES = 29;
SDL_Surface* images[3] = {nullptr, nullptr, nullptr};

std::int32_t read32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | p[i];
    }
    return static_cast<std::int32_t>(value);
}

DrawItem readItem(const std::uint8_t* p) {
    return DrawItem{read32(p),     read32(p + 4), read32(p + 8), read32(p + 12),    p[16],
                    p[17],         p[18],         p[19],         images[p[20] % 3], read32(p + 21),
                    read32(p + 25)};
}

// What SDL's 16-bit rectangle fields keep of a value.
int signed16(std::int32_t v) {
    const int low = static_cast<int>(static_cast<std::uint32_t>(v) & 0xFFFFu);
    return low >= 0x8000 ? low - 0x10000 : low;
}
int unsigned16(std::int32_t v) {
    return static_cast<int>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

struct Area {
    int left, top, right, bottom; // on the screen, right and bottom excluded
};

Area visiblePart(const DrawItem& item) {
    const int x = signed16(item.x), y = signed16(item.y);
    return {std::max(x, 0), std::max(y, 0), std::min(x + unsigned16(item.w), screen->w),
            std::min(y + unsigned16(item.h), screen->h)};
}

// Into buffers kept from one input to the next: allocating a screenful each
// time would cost more than the rest of the run.
void copyScreen(std::vector<Uint16>& pixels) {
    pixels.resize(static_cast<std::size_t>(screen->w * screen->h));
    for (int y = 0; y < screen->h; ++y) {
        std::memcpy(&pixels[static_cast<std::size_t>(y * screen->w)],
                    static_cast<const Uint8*>(screen->pixels) + y * screen->pitch,
                    static_cast<std::size_t>(screen->w) * 2);
    }
}

// Red, magenta, green over blue, magenta, grey: RGB rows, each after its filter byte.
SDL_Surface* loadSmallImage() {
    PngFile png;
    png.chunks.push_back(pngHeaderChunk(PngHeader{3, 2, 8, 2, 0, 0, 0}));
    png.chunks.push_back({"IDAT", pngDeflate({0, 255, 0, 0,   255, 0, 255, 0,   255, 0,
                                              0, 0,   0, 255, 255, 0, 255, 250, 250, 250},
                                             9)});
    png.chunks.push_back({"IEND", {}});
    const std::vector<std::uint8_t> file = pngSerialize(png);
    const std::string path = "/tmp/stopwatch-draw-fuzz-" + std::to_string(getpid()) + ".png";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    check(out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size() &&
              std::fclose(out) == 0,
          "the small image written");
    SDL_Surface* image = gfxLoadImage(path.c_str());
    std::remove(path.c_str());
    return image;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startDisplay();
    images[1] = gfxLoadImage(STOPWATCH_SOURCE_DIR "/data/numbers.png");
    images[2] = loadSmallImage();
    check(images[1] != nullptr && images[2] != nullptr, "the images loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::size_t present = (size - 4) / ITEM_BYTES;
    std::vector<DrawItem> items;
    for (std::size_t i = 0; i < present; ++i) {
        items.push_back(readItem(data + 4 + i * ITEM_BYTES));
    }
    const std::int32_t declared = read32(data);
    const int count =
        declared <= 0
            ? declared
            : static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(declared), present));

    static std::vector<Uint16> before, after;
    static std::vector<int> reach;
    gfxClear(20, 40, 60);
    copyScreen(before);
    gfxDraw(items.data(), count);
    gfxFlip();
    copyScreen(after);

    // How many items reach each pixel: their corners marked in a grid one
    // larger than the screen, then summed up rows and columns.
    const int w = screen->w, h = screen->h;
    if (before != after) {
        reach.assign(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
        int* const grid = reach.data();
        auto at = [grid, w](int x, int y) -> int& { return grid[y * (w + 1) + x]; };
        for (int i = 0; i < count; ++i) {
            const Area a = visiblePart(items[static_cast<std::size_t>(i)]);
            if (a.left < a.right && a.top < a.bottom) {
                ++at(a.left, a.top);
                --at(a.right, a.top);
                --at(a.left, a.bottom);
                ++at(a.right, a.bottom);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                at(x, y) += (x > 0 ? at(x - 1, y) : 0) + (y > 0 ? at(x, y - 1) : 0) -
                            (x > 0 && y > 0 ? at(x - 1, y - 1) : 0);
                const std::size_t p = static_cast<std::size_t>(y * w + x);
                check(at(x, y) > 0 || before[p] == after[p], "nothing changes outside the items");
            }
        }
    }

    if (count > 0) {
        const DrawItem& last = items[static_cast<std::size_t>(count - 1)];
        if (last.image == nullptr && last.a == 255) {
            const Uint16 colour =
                static_cast<Uint16>(SDL_MapRGB(screen->format, last.r, last.g, last.b));
            const Area a = visiblePart(last);
            for (int y = a.top; y < a.bottom; ++y) {
                for (int x = a.left; x < a.right; ++x) {
                    check(after[static_cast<std::size_t>(y * screen->w + x)] == colour,
                          "an opaque rectangle covers its visible part");
                }
            }
        }
    }
    return 0;
}
