/*
 * Judges a PNG by its raw big-endian fields: one check multiplies the declared width and height,
 * the other hops from chunk head to chunk head without reading the data between.
 */
#include "gfx/png_extent.h"

#include <SDL.h>

#include <cstring>

namespace {
std::uint32_t bigEndian32(const Uint8* bytes) {
    // Widened before shifting: a byte of 128 or more, promoted to int, would overflow at << 24.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}
} // namespace

bool gfxPngDeclaresAtMost(SDL_RWops* file, std::uint64_t maxPixels) {
    const int start = SDL_RWtell(file);
    Uint8 header[24]; // signature, IHDR's length and type, width, height
    const bool whole = SDL_RWread(file, header, sizeof header, 1) == 1;
    SDL_RWseek(file, start, RW_SEEK_SET);
    // In 32 bits, 65536 x 65536 would wrap to 0 and pass.
    return whole && std::memcmp(header + 12, "IHDR", 4) == 0 &&
           std::uint64_t{bigEndian32(header + 16)} * bigEndian32(header + 20) <= maxPixels;
}

bool gfxPngChunksInFile(SDL_RWops* file, std::int64_t end) {
    const int start = SDL_RWtell(file);
    bool inFile = start >= 0;
    bool imageData = false;
    // The chunks start after the eight bytes of the signature.
    for (std::int64_t at = std::int64_t{start} + 8; inFile && end - at >= 8;) {
        Uint8 head[8];
        // An offset beyond int's range cannot come back equal to at, so the walk fails there.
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
        // The length counts data only; length, type and CRC add 12, so a 13-byte IHDR advances 25.
        at += 12 + std::int64_t{bigEndian32(head)};
        inFile = at <= end;
    }
    SDL_RWseek(file, start, RW_SEEK_SET);
    return inFile;
}
