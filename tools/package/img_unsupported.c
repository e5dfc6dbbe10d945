/* The JPEG, TIFF and WebP entry points of SDL_image 1.2, as SDL_image
 * compiles them when it is configured without those formats: no file is
 * taken for one of them, and initialising one reports it unsupported.
 * static-libs.sh puts them in place of Debian's loaders for these formats,
 * which would bring libjpeg, libtiff and libwebp into a program that loads
 * PNG files only. */
#include <SDL_image.h>

/* The four entry points of one format. SDL_image's header does not declare
 * the initialisers, which its own loader table calls. */
#define UNSUPPORTED(TYPE, NAME)                                                                    \
    int IMG_Init##TYPE(void);                                                                      \
    void IMG_Quit##TYPE(void);                                                                     \
    int IMG_Init##TYPE(void) {                                                                     \
        IMG_SetError(NAME " images are not supported");                                            \
        return -1;                                                                                 \
    }                                                                                              \
    void IMG_Quit##TYPE(void) {}                                                                   \
    int IMG_is##TYPE(SDL_RWops* src) {                                                             \
        (void)src;                                                                                 \
        return 0;                                                                                  \
    }                                                                                              \
    SDL_Surface* IMG_Load##TYPE##_RW(SDL_RWops* src) {                                             \
        (void)src;                                                                                 \
        return NULL;                                                                               \
    }

UNSUPPORTED(JPG, "JPEG")
UNSUPPORTED(TIF, "TIFF")
UNSUPPORTED(WEBP, "WEBP")
