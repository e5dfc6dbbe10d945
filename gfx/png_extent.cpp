#include "gfx/png_extent.h"

#include <SDL.h>

#include <cstring>

namespace {
std::uint32_t bigEndian32(const Uint8* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}
} // namespace

bool gfxPngDeclaresAtMost(SDL_RWops* file, std::uint64_t maxPixels) {
    const int start = SDL_RWtell(file);
    Uint8 header[24]; // signature, IHDR's length and type, width, height
    const bool whole = SDL_RWread(file, header, sizeof header, 1) == 1;
    SDL_RWseek(file, start, RW_SEEK_SET);
    return whole && std::memcmp(header + 12, "IHDR", 4) == 0 &&
           std::uint64_t{bigEndian32(header + 16)} * bigEndian32(header + 20) <= maxPixels;
}

bool gfxPngChunksInFile(SDL_RWops* file) {
    const int start = SDL_RWtell(file);
    const int end = SDL_RWseek(file, 0, RW_SEEK_END);
    bool inFile = start >= 0 && end >= 0;
    bool imageData = false;
    // The chunks start after the eight bytes of the signature.
    for (long at = long{start} + 8; inFile && end - at >= 8;) {
        Uint8 head[8];
        inFile = SDL_RWseek(file, static_cast<int>(at), RW_SEEK_SET) == at &&
                 SDL_RWread(file, head, sizeof head, 1) == 1;
        if (!inFile) {
            break;
        }
        const bool isImageData = std::memcmp(head + 4, "IDAT", 4) == 0;
        if ((imageData && !isImageData) || std::memcmp(head + 4, "IEND", 4) == 0) {
            break;
        }
        imageData = isImageData;
        const unsigned long length = bigEndian32(head);
        inFile = end - at >= 12 && length <= static_cast<unsigned long>(end - at - 12);
        if (inFile) {
            at += 12 + static_cast<long>(length);
        }
    }
    SDL_RWseek(file, start, RW_SEEK_SET);
    return inFile;
}
