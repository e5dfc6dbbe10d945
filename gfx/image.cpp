// Image loading and the registry that owns every loaded image.
#include "gfx/file_in_memory.h"
#include "gfx/gfx.h"
#include "gfx/png_extent.h"
#include "sys/sys.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>

std::set<SDL_Surface*> loadedImages;

namespace {
// The strip is 363x55 pixels, and the 320x240 screen shows 76800 at most: a
// picture of more than 2^20 pixels (over thirteen screens, fifty strips) is no
// glyph strip. Refused from its header, it costs nothing, where decoding a
// file of a few megabytes that declares 16383x32767 pixels took gigabytes and
// tens of seconds; within the bound a load needs a few megabytes (decoded at
// 4 bytes a pixel at most, converted at 2).
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 20;

// The most bytes a glyph file may hold. A picture within the pixel bound is
// at most 9 MiB of image data before compression: 8 bytes a pixel (16-bit
// RGBA) and a filter byte a row, each row (of each interlace pass) holding a
// pixel or more. Stored uncompressed, zlib's worst, that grows by 5 bytes in
// 64 KiB, and each chunk adds 12 bytes: 16 MiB leaves room for these, a
// palette and a writer that compresses worse than storing.
constexpr std::int64_t maxFileBytes = std::int64_t{16} << 20;

// Only a PNG file is read, known by its contents. SDL_image would take any
// format it recognises, but its other readers do not survive broken files: a
// GIF of 65 bytes whose image is 0 rows high crashes it, and its BMP reader
// returns surfaces that are no images (of negative height, or of one byte a
// pixel without a palette, which crashes the conversion).
SDL_Surface* loadPng(const char* path) {
    std::int64_t size = 0;
    SDL_RWops* file = gfxOpenFileInMemory(path, maxFileBytes, size);
    if (file == nullptr) {
        return nullptr;
    }
    SDL_Surface* loaded = nullptr;
    if (IMG_isPNG(file) && gfxPngDeclaresAtMost(file, maxPixels) &&
        gfxPngChunksInFile(file, size)) {
        // Whatever the decoder reads is in memory before it starts, and what
        // the checks read is what it reads.
        gfxReadRestOfFile(file);
        loaded = IMG_LoadPNG_RW(file);
    }
    SDL_RWclose(file);
    return loaded;
}
} // namespace

SDL_Surface* gfxLoadImage(const char* path) {
    sysLog("gfxLoadImage(%s) ...", path);
    SDL_Surface* result = nullptr;
    SDL_Surface* loaded = loadPng(path);
    if (loaded != nullptr) {
        // Converting once here spares every later blit a format conversion.
        // The screen format has no alpha channel, so any alpha in the file is
        // dropped and magenta alone marks transparency.
        SDL_Surface* converted = SDL_ConvertSurface(loaded, screen->format, 0);
        if (converted != nullptr) {
            SDL_SetColorKey(converted, SDL_SRCCOLORKEY, SDL_MapRGB(converted->format, 255, 0, 255));
            loadedImages.insert(converted);
            result = converted;
        }
        SDL_FreeSurface(loaded);
    }
    sysLog("%s\n", result != nullptr ? "SUCCESS" : "FAILED");
    return result;
}

void gfxFreeImage(SDL_Surface* surface) {
    auto found = loadedImages.find(surface);
    if (found == loadedImages.end()) {
        return;
    }
    SDL_FreeSurface(surface);
    loadedImages.erase(found);
}
