// Drawing on the display surface. Image cells and opaque rectangles allocate
// nothing; a blended rectangle needs a temporary surface, since SDL 1.2 can
// blend only a blit, not a fill.
#include "gfx/gfx.h"
#include "sys/sys.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {
// The low 16 bits of a value, read as signed and as unsigned: what SDL's
// rectangle fields keep. Computed in unsigned arithmetic, where every step
// is defined, whatever the value.
Sint16 low16Signed(std::int32_t value) {
    const std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
    return static_cast<Sint16>(low >= 0x8000 ? low - 0x10000 : low);
}

Uint16 low16(std::int32_t value) {
    return static_cast<Uint16>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

SDL_Rect narrowRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    SDL_Rect rect;
    rect.x = low16Signed(x);
    rect.y = low16Signed(y);
    rect.w = low16(w);
    rect.h = low16(h);
    return rect;
}

// A cell starting left of (or above) its image is moved right (or down) by
// SDL, by as much as it overhangs, in 16-bit arithmetic: past 32767 the
// position wraps round to the left edge of the screen, and the cell would
// show there instead of far off the right edge, where it belongs. Such a
// cell is off-screen, so nothing is drawn.
bool shiftStaysInRange(Sint16 position, Sint16 source) {
    return source >= 0 || position - source <= 32767;
}

void drawImageCell(const DrawItem& item, SDL_Rect& source, SDL_Rect& target) {
    SDL_SetAlpha(item.image, SDL_SRCALPHA, item.a);
    if (shiftStaysInRange(target.x, source.x) && shiftStaysInRange(target.y, source.y)) {
        SDL_BlitSurface(item.image, &source, screen, &target);
    }
}

// Sizes SDL 1.2 cannot give a surface, as its pitch is 16 bits wide, leave a
// blended rectangle undrawn on every SDL: releases from 1.2.14 on refuse
// them, and earlier ones, such as the console's, made a surface with an
// overflowed pitch and too small a buffer, which the fill then overran.
constexpr std::int32_t maxSurfaceWidth = 16383;
constexpr std::int32_t maxSurfaceHeight = 65535;

// The blend covers the item's source rectangle cut to the item's size
// (w - |srcX| by h - |srcY|), placed at (x, y), as far as that lies on the
// screen. The temporary surface is made for that visible part alone: one of
// the item's full size could take gigabytes, and seconds to fill, for at most
// a screenful of pixels. All its pixels have the same colour, so the blend
// comes out the same.
void drawBlendedRect(const DrawItem& item, const SDL_Rect& source, const SDL_Rect& target) {
    if (item.w <= 0 || item.h <= 0 || item.w > maxSurfaceWidth || item.h > maxSurfaceHeight) {
        return;
    }
    const int width = item.w - std::abs(int{source.x});
    const int height = item.h - std::abs(int{source.y});
    const int left = std::max(int{target.x}, 0);
    const int top = std::max(int{target.y}, 0);
    const int right = std::min(target.x + width, int{screen->w});
    const int bottom = std::min(target.y + height, int{screen->h});
    if (right <= left || bottom <= top) {
        return;
    }
    const SDL_PixelFormat* format = screen->format;
    SDL_Surface* temp =
        SDL_CreateRGBSurface(SDL_SRCALPHA, right - left, bottom - top, format->BitsPerPixel,
                             format->Rmask, format->Gmask, format->Bmask, format->Amask);
    if (temp == nullptr) {
        return;
    }
    SDL_FillRect(temp, nullptr, SDL_MapRGB(temp->format, item.r, item.g, item.b));
    SDL_SetAlpha(temp, SDL_SRCALPHA, item.a);
    SDL_Rect at = narrowRect(left, top, 0, 0);
    SDL_BlitSurface(temp, nullptr, screen, &at);
    SDL_FreeSurface(temp);
}
} // namespace

void gfxClear(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, r, g, b));
}

void gfxDraw(const DrawItem* items, int count) {
    for (int i = 0; i < count; ++i) {
        const DrawItem& item = items[i];
        // Fresh rectangles per item: SDL writes the clipped result back into them.
        SDL_Rect target = narrowRect(item.x, item.y, item.w, item.h);
        SDL_Rect source = narrowRect(item.srcX, item.srcY, item.w, item.h);
        if (item.image != nullptr) {
            drawImageCell(item, source, target);
        } else if (item.a == 255) {
            SDL_FillRect(screen, &target, SDL_MapRGB(screen->format, item.r, item.g, item.b));
        } else {
            drawBlendedRect(item, source, target);
        }
    }
}

void gfxFlip() {
    SDL_Flip(screen);
}
