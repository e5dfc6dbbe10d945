// Reading pixels back off 16-bit SDL surfaces. Needs no test framework, so
// the fuzz targets share it with the tests.
#pragma once

#include <SDL.h>

#include <cstring>

// The raw pixel value at (x, y) of a 16-bit surface.
inline Uint16 pixel16(const SDL_Surface* surface, int x, int y) {
    Uint16 value;
    std::memcpy(&value, static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 2,
                sizeof value);
    return value;
}
