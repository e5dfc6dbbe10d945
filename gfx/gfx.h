// Graphics layer: drawing frames on the display surface from draw lists, and
// loading images into the screen's pixel format. Every function needs the
// display, so it may be called only between a successful sysInit and
// sysShutdown, on the main thread.
#pragma once

#include <cstdint>
#include <set>

struct SDL_Surface;

// One entry of a draw list: a cell cut out of an image, or, without an image,
// a rectangle of one colour. Alpha 255 is opaque; lower values blend.
struct DrawItem {
    std::int32_t x, y;       // destination's top-left corner on the screen
    std::int32_t w, h;       // size of the destination and of the image cell
    std::uint8_t r, g, b, a; // colour (rectangles only) and alpha (both kinds)
    SDL_Surface* image;      // borrowed; null makes the item a rectangle
    std::int32_t srcX, srcY; // the cell's top-left corner within the image
};

// A frame is gfxClear, any number of gfxDraw calls, then gfxFlip.
void gfxClear(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Draws items in array order, later ones over earlier ones. Positions are
// narrowed to SDL's signed 16 bits and sizes to unsigned 16 bits. Each drawn
// image keeps the per-surface alpha of the last item that drew it. A blended
// rectangle 16384 or more wide, or 65536 or more high, draws nothing.
void gfxDraw(const DrawItem* items, int count);
void gfxFlip();

// Loads a PNG file into a new surface in the screen's pixel format, with
// magenta (255, 0, 255) as its transparent colour key, and registers it.
// Writes one trace line. Null on failure, which includes a file in any other
// format, a path that is no regular file (never waited on), and a picture
// whose header declares more than 2^20 pixels. The registry owns the surface.
SDL_Surface* gfxLoadImage(const char* path);
// Frees a surface that gfxLoadImage made and that is still registered;
// anything else (null, a foreign or an already freed surface) is ignored.
void gfxFreeImage(SDL_Surface* surface);

// Every surface gfxLoadImage made and gfxFreeImage has not yet released.
extern std::set<SDL_Surface*> loadedImages;
