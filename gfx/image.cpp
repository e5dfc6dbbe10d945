// Image loading and the registry that owns every loaded image.
#include "gfx/gfx.h"
#include "sys/sys.h"

#include <SDL.h>
#include <SDL_image.h>

std::set<SDL_Surface*> loadedImages;

SDL_Surface* gfxLoadImage(const char* path) {
    sysLog("gfxLoadImage(%s) ...", path);
    SDL_Surface* result = nullptr;
    SDL_Surface* loaded = IMG_Load(path);
    // SDL_image's BMP reader takes a height of -2^31 (top-down rows, negated
    // in 32 bits) at face value and returns a surface of negative height,
    // with not one pixel: a broken file, not an image.
    if (loaded != nullptr && (loaded->w <= 0 || loaded->h <= 0)) {
        SDL_FreeSurface(loaded);
        loaded = nullptr;
    }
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
