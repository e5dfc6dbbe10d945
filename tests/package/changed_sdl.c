/* The change the relink test makes to SDL, in place of SDL's own
 * SDL_Linked_Version and SDL_Init (renamed *_unchanged in SDL's object): a
 * version of its own, and a start that reports it on standard error, so that
 * a program relinked with this SDL shows which one it runs on. */
#include <SDL.h>
#include <stdio.h>

int SDL_Init_unchanged(Uint32 flags);

const SDL_version* SDL_Linked_Version(void) {
    static const SDL_version changed = {1, 2, 99};
    return &changed;
}

int SDL_Init(Uint32 flags) {
    const SDL_version* version = SDL_Linked_Version();
    fprintf(stderr, "changed SDL %d.%d.%d starting\n", version->major, version->minor,
            version->patch);
    return SDL_Init_unchanged(flags);
}
