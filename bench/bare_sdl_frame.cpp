/*
 * Draws a fixed time in plain SDL, as a cost to compare the program's frame with. bareSdlStart
 * comes first, since the constructor converts the strip to that display's pixel format. A failed
 * load leaves strip null, so callers check ready() before run().
 */
#include "bench/bare_sdl_frame.h"

#include <SDL_image.h>

namespace {
// mm:ss:hh at zero: digit 0 at source x 0, the separator at source x 330.
struct Cell {
    Sint16 x, srcX;
};
// Glyphs are 33 wide, so source x 330 lies just past ten digits; the last cell ends at 275 + 33 =
// 308, within the 320-pixel screen.
constexpr Cell cells[8] = {{11, 0},  {55, 0},    {88, 330}, {121, 0},
                           {165, 0}, {198, 330}, {231, 0},  {275, 0}};
} // namespace

SDL_Surface* bareSdlStart() {
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    SDL_Surface* screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (screen != nullptr) {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_JoystickOpen(0);
        SDL_JoystickEventState(SDL_ENABLE);
    }
    return screen;
}

BareSdlFrame::BareSdlFrame(SDL_Surface* screen) : screen(screen) {
    // SDL_image's PNG entry point, as the program's: the old-ABI build's
    // loader has no other.
    SDL_RWops* file = SDL_RWFromFile("data/numbers.png", "rb");
    SDL_Surface* loaded = file != nullptr ? IMG_LoadPNG_RW(file) : nullptr;
    if (file != nullptr) {
        // The PNG loader leaves the stream open, even when decoding fails.
        SDL_RWclose(file);
    }
    if (loaded != nullptr) {
        strip = SDL_ConvertSurface(loaded, screen->format, 0);
        SDL_FreeSurface(loaded);
    }
    if (strip != nullptr) {
        SDL_SetColorKey(strip, SDL_SRCCOLORKEY, SDL_MapRGB(strip->format, 255, 0, 255));
    }
}

BareSdlFrame::~BareSdlFrame() {
    SDL_FreeSurface(strip);
}

void BareSdlFrame::run() {
    now = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    for (const Cell& cell : cells) {
        SDL_Rect source{cell.srcX, 0, 33, 55};
        SDL_Rect target{cell.x, 92, 33, 55};
        // Repeated for each cell, though the value stays 255, because gfxDraw sets it for each
        // image item.
        SDL_SetAlpha(strip, SDL_SRCALPHA, 255);
        SDL_BlitSurface(strip, &source, screen, &target);
    }
    SDL_Flip(screen);
}
