// Image loading and the registry that owns every loaded image.
#include "gfx/gfx.h"
#include "gfx/png_extent.h"
#include "sys/sys.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::set<SDL_Surface*> loadedImages;

namespace {
// SDL_image's PNG reader does not look at how much a read brought: at the end
// of a file cut short, libpng goes on with whatever its buffer held before,
// and may loop on it for ever (a file cut inside an ancillary chunk does,
// hanging the program before its first frame). Read through this wrapper, a
// file gives zeros for whatever lies past its end, which libpng rejects (as an
// invalid chunk, or broken compressed data), so the load fails. Reads before
// the end, and the counts reported, are the file's own.
SDL_RWops* wrappedFile(const SDL_RWops* wrapper) {
    return static_cast<SDL_RWops*>(wrapper->hidden.unknown.data1);
}

int readOrZeros(SDL_RWops* wrapper, void* buffer, int size, int count) {
    const int read = SDL_RWread(wrappedFile(wrapper), buffer, size, count);
    if (size > 0 && count > 0) {
        const std::size_t whole = static_cast<std::size_t>(read > 0 ? read : 0) * size;
        std::memset(static_cast<char*>(buffer) + whole, 0,
                    static_cast<std::size_t>(count) * size - whole);
    }
    return read;
}

int seekFile(SDL_RWops* wrapper, int offset, int whence) {
    return SDL_RWseek(wrappedFile(wrapper), offset, whence);
}

int refuseWrite(SDL_RWops*, const void*, int, int) {
    return -1;
}

int closeFile(SDL_RWops* wrapper) {
    const int closed = SDL_RWclose(wrappedFile(wrapper));
    SDL_FreeRW(wrapper);
    return closed;
}

// The strip is 363x55 pixels, and the 320x240 screen shows 76800 at most: a
// picture of more than 2^20 pixels (over thirteen screens, fifty strips) is no
// glyph strip. Refused from its header, it costs nothing, where decoding a
// file of a few megabytes that declares 16383x32767 pixels took gigabytes and
// tens of seconds; within the bound a load needs a few megabytes (decoded at
// 4 bytes a pixel at most, converted at 2).
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 20;

// The most bytes a glyph file may hold. A picture within the pixel bound is
// at most 9 MiB of image data before compression: 8 bytes a pixel (16-bit
// RGBA) and a filter byte a row, each row (of each interlace pass) holding a
// pixel or more. Stored uncompressed, zlib's worst, that grows by 5 bytes in
// 64 KiB, and each chunk adds 12 bytes: 16 MiB leaves room for these, a
// palette and a writer that compresses worse than storing.
constexpr std::int64_t maxFileBytes = std::int64_t{16} << 20;

// A FIFO without a writer, or some devices, would block a plain open before
// the first frame, with the buttons not yet read. Opened without waiting (and
// never as a controlling terminal), the file is read (as fopen would read it)
// only if it is a regular file whose size, as fstat tells it, is 1 byte to
// the bound: that size then bounds the chunk walk, and so what the load
// reads. Anything else is refused unread: /proc's files say 0 whatever they
// hold, and some of them wait for data (/proc/kmsg); a file beyond a 32-bit
// system's offsets fails fstat.
SDL_RWops* openRegularFile(const char* path, std::int64_t& size) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    std::FILE* stream = nullptr;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        status.st_size <= maxFileBytes &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        stream = fdopen(fd, "rb");
        size = status.st_size;
    }
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromFP(stream, 1);
    if (file == nullptr) {
        std::fclose(stream);
    }
    return file;
}

SDL_RWops* openFile(const char* path, std::int64_t& size) {
    SDL_RWops* file = openRegularFile(path, size);
    if (file == nullptr) {
        return nullptr;
    }
    SDL_RWops* wrapper = SDL_AllocRW();
    if (wrapper == nullptr) {
        SDL_RWclose(file);
        return nullptr;
    }
    wrapper->seek = seekFile;
    wrapper->read = readOrZeros;
    wrapper->write = refuseWrite;
    wrapper->close = closeFile;
    wrapper->hidden.unknown.data1 = file;
    return wrapper;
}

// Only a PNG file is read, known by its contents. SDL_image would take any
// format it recognises, but its other readers do not survive broken files: a
// GIF of 65 bytes whose image is 0 rows high crashes it, and its BMP reader
// returns surfaces that are no images (of negative height, or of one byte a
// pixel without a palette, which crashes the conversion).
SDL_Surface* loadPng(const char* path) {
    std::int64_t size = 0;
    SDL_RWops* file = openFile(path, size);
    if (file == nullptr) {
        return nullptr;
    }
    SDL_Surface* loaded =
        IMG_isPNG(file) && gfxPngDeclaresAtMost(file, maxPixels) && gfxPngChunksInFile(file, size)
            ? IMG_LoadPNG_RW(file)
            : nullptr;
    SDL_RWclose(file);
    return loaded;
}
} // namespace

SDL_Surface* gfxLoadImage(const char* path) {
    sysLog("gfxLoadImage(%s) ...", path);
    SDL_Surface* result = nullptr;
    SDL_Surface* loaded = loadPng(path);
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
