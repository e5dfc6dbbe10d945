#include "gfx/png_extent.h"

#include <SDL.h>

#include <cstring>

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
        const unsigned long length = static_cast<unsigned long>(head[0]) << 24 |
                                     static_cast<unsigned long>(head[1]) << 16 |
                                     static_cast<unsigned long>(head[2]) << 8 | head[3];
        inFile = end - at >= 12 && length <= static_cast<unsigned long>(end - at - 12);
        if (inFile) {
            at += 12 + static_cast<long>(length);
        }
    }
    SDL_RWseek(file, start, RW_SEEK_SET);
    return inFile;
}
