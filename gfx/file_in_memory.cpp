// SDL_image's PNG reader does not look at how much a read brought: at the end
// of a file cut short, libpng goes on with whatever its buffer held before,
// and may loop on it for ever (a file cut inside an ancillary chunk does,
// hanging the program before its first frame). Read from this stream, a file
// gives zeros for whatever lies past its end, which libpng rejects (as an
// invalid chunk, or broken compressed data), so the load fails. The counts
// reported are those of whole items within the end.
#include "gfx/file_in_memory.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct FileInMemory {
    int fd;       // -1 once all the bytes are in memory
    Uint8* bytes; // size of them; the first `inMemory` are the file's
    std::size_t size;
    std::size_t inMemory;
    std::size_t position;
};

FileInMemory& fileOf(SDL_RWops* stream) {
    return *static_cast<FileInMemory*>(stream->hidden.unknown.data1);
}

// Brings the first `end` bytes into memory; a file that ends (or fails)
// before leaves zeros from there to the stream's end.
void readUpTo(FileInMemory& file, std::size_t end) {
    while (file.fd >= 0 && file.inMemory < end) {
        const ssize_t n = read(file.fd, file.bytes + file.inMemory, end - file.inMemory);
        if (n > 0) {
            file.inMemory += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            std::memset(file.bytes + file.inMemory, 0, file.size - file.inMemory);
            file.inMemory = file.size;
        }
        if (file.inMemory == file.size) {
            close(file.fd);
            file.fd = -1;
        }
    }
}

int seekFile(SDL_RWops* stream, int offset, int whence) {
    FileInMemory& file = fileOf(stream);
    const long base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<long>(file.position)
                                              : static_cast<long>(file.size);
    const long to = base + offset;
    if (to < 0 || to > static_cast<long>(file.size)) {
        return -1;
    }
    file.position = static_cast<std::size_t>(to);
    return static_cast<int>(to);
}

int readFile(SDL_RWops* stream, void* buffer, int size, int count) {
    if (size <= 0 || count <= 0) {
        return 0;
    }
    FileInMemory& file = fileOf(stream);
    const std::size_t itemSize = static_cast<std::size_t>(size);
    const std::size_t items =
        std::min(static_cast<std::size_t>(count), (file.size - file.position) / itemSize);
    const std::size_t bytes = items * itemSize;
    readUpTo(file, file.position + bytes);
    std::memcpy(buffer, file.bytes + file.position, bytes);
    std::memset(static_cast<char*>(buffer) + bytes, 0,
                static_cast<std::size_t>(count) * itemSize - bytes);
    file.position += bytes;
    return static_cast<int>(items);
}

int refuseWrite(SDL_RWops*, const void*, int, int) {
    return -1;
}

int closeFile(SDL_RWops* stream) {
    FileInMemory& file = fileOf(stream);
    if (file.fd >= 0) {
        close(file.fd);
    }
    std::free(&file);
    SDL_FreeRW(stream);
    return 0;
}
} // namespace

SDL_RWops* gfxOpenFileInMemory(const char* path, std::int64_t maxBytes, std::int64_t& size) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        status.st_size > maxBytes) {
        close(fd);
        return nullptr;
    }
    // The bytes follow the state in one block, not filled in until read: a
    // file refused from its first bytes costs no more memory than those.
    const std::size_t bytes = static_cast<std::size_t>(status.st_size);
    void* block = std::malloc(sizeof(FileInMemory) + bytes);
    SDL_RWops* stream = block != nullptr ? SDL_AllocRW() : nullptr;
    if (stream == nullptr) {
        std::free(block);
        close(fd);
        return nullptr;
    }
    FileInMemory* file = new (block)
        FileInMemory{fd, static_cast<Uint8*>(block) + sizeof(FileInMemory), bytes, 0, 0};
    stream->seek = seekFile;
    stream->read = readFile;
    stream->write = refuseWrite;
    stream->close = closeFile;
    stream->hidden.unknown.data1 = file;
    size = status.st_size;
    return stream;
}

void gfxReadRestOfFile(SDL_RWops* stream) {
    FileInMemory& file = fileOf(stream);
    readUpTo(file, file.size);
}
