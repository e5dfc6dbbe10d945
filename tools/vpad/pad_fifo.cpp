/*
 * Creates or adopts the named pipe, gives it its public name and removes it again. openPadFifo()
 * settles the paths and opens the descriptor, publishPadFifo() adds the public link, and
 * closePadFifo() undoes what the flags in PadFifo record. Those flags keep a pipe that was already
 * there from being linked again or deleted.
 */
#include "pad_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vpad {

std::string absolutePath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::string();
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool openPadFifo(const std::string& requested, PadFifo& fifo) {
    if (requested.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vpad.XXXXXX";
        // mkdtemp() replaces the X's in place, so it needs a writable, null-terminated copy.
        std::vector<char> buf(dir.begin(), dir.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            std::fprintf(stderr, "vpad: mkdtemp %s: %s\n", dir.c_str(), std::strerror(errno));
            return false;
        }
        fifo.tempDir = absolutePath(buf.data());
        fifo.publicPath = fifo.tempDir + "/pad";
        fifo.sdlPath = fifo.tempDir + "/.pad-sdl";
        fifo.created = true;
    } else {
        // "run/pad" splits into "run/" and "pad"; a bare "pad" uses "."; "run/" leaves no base
        // name and is refused. Only the directory is resolved, since the pipe itself may not exist
        // yet.
        const size_t slash = requested.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : requested.substr(0, slash + 1);
        const std::string base = requested.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::string absDir = absolutePath(dir);
        if (absDir.empty() || base.empty()) {
            std::fprintf(stderr, "vpad: bad --fifo %s\n", requested.c_str());
            return false;
        }
        fifo.publicPath = absDir + "/" + base;
        struct stat st {};
        if (stat(fifo.publicPath.c_str(), &st) == 0) {
            if (!S_ISFIFO(st.st_mode)) {
                std::fprintf(stderr, "vpad: %s exists and is not a FIFO\n", requested.c_str());
                return false;
            }
            // Someone else's pipe: used as it is, visible from the start.
            fifo.sdlPath = fifo.publicPath;
        } else {
            // The hidden name is in the same directory because a hard link cannot cross file
            // systems. The process id keeps the names of concurrent runs apart.
            fifo.sdlPath = absDir + "/." + base + ".vpad-" + std::to_string(getpid());
            fifo.created = true;
        }
    }
    if (fifo.created && mkfifo(fifo.sdlPath.c_str(), 0600) != 0) {
        std::fprintf(stderr, "vpad: mkfifo %s: %s\n", fifo.sdlPath.c_str(), std::strerror(errno));
        // Cleared so that closePadFifo() does not unlink a file this run did not make.
        fifo.created = false;
        return false;
    }
    // On Linux, opening a FIFO read-write succeeds with no other end open; a non-blocking
    // write-only open would fail with ENXIO.
    fifo.fd = open(fifo.sdlPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo.fd < 0) {
        std::fprintf(stderr, "vpad: opening %s: %s\n", fifo.sdlPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void publishPadFifo(PadFifo& fifo) {
    if (!fifo.created || fifo.published) {
        return;
    }
    // link() never replaces an existing name: if one has appeared since openPadFifo() looked, this
    // fails and published stays false.
    if (link(fifo.sdlPath.c_str(), fifo.publicPath.c_str()) != 0) {
        std::fprintf(stderr, "vpad: cannot create %s: %s\n", fifo.publicPath.c_str(),
                     std::strerror(errno));
        return;
    }
    fifo.published = true;
}

void closePadFifo(PadFifo& fifo) {
    // The public name goes first, so no sender finds a pad nobody reads.
    if (fifo.published) {
        unlink(fifo.publicPath.c_str());
    }
    if (fifo.fd >= 0) {
        close(fifo.fd);
    }
    if (fifo.created) {
        unlink(fifo.sdlPath.c_str());
    }
    // rmdir() removes only an empty directory, so both names must be unlinked before this.
    if (!fifo.tempDir.empty()) {
        rmdir(fifo.tempDir.c_str());
    }
}

} // namespace vpad
