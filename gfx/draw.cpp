// Drawing on the display surface. Image cells and opaque rectangles allocate
// nothing; a blended rectangle needs a temporary surface, since SDL 1.2 can
// blend only a blit, not a fill.
#include "gfx/gfx.h"
#include "sys/sys.h"

#include <SDL.h>

namespace {
// SDL rectangles hold 16-bit fields; keep the low 16 bits of each value.
SDL_Rect narrowRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(static_cast<Uint16>(x));
    rect.y = static_cast<Sint16>(static_cast<Uint16>(y));
    rect.w = static_cast<Uint16>(w);
    rect.h = static_cast<Uint16>(h);
    return rect;
}

void drawImageCell(const DrawItem& item, SDL_Rect& source, SDL_Rect& target) {
    SDL_SetAlpha(item.image, SDL_SRCALPHA, item.a);
    SDL_BlitSurface(item.image, &source, screen, &target);
}

void drawBlendedRect(const DrawItem& item, SDL_Rect& source, SDL_Rect& target) {
    if (item.w <= 0 || item.h <= 0) {
        return;
    }
    const SDL_PixelFormat* format = screen->format;
    SDL_Surface* temp = SDL_CreateRGBSurface(SDL_SRCALPHA, item.w, item.h, format->BitsPerPixel,
                                             format->Rmask, format->Gmask, format->Bmask,
                                             format->Amask);
    if (temp == nullptr) {
        return;
    }
    // The fill clips the source rectangle to the temporary surface, and the
    // blit then copies only that clipped part.
    SDL_FillRect(temp, &source, SDL_MapRGB(temp->format, item.r, item.g, item.b));
    SDL_SetAlpha(temp, SDL_SRCALPHA, item.a);
    SDL_BlitSurface(temp, &source, screen, &target);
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

void gfxFlip() { SDL_Flip(screen); }
