/*
 * Collects terminal output through a pseudo-terminal and keeps it as plain lines. open() must
 * succeed first; then whatever is written to the slave side is read back from the master by
 * collect(), which hands each chunk to add(). The filter state and the unfinished line are
 * members, so a line or escape sequence may be split between chunks.
 */
#include "output_log.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vpad {

OutputLog::~OutputLog() {
    if (ownSlave_ >= 0) {
        close(ownSlave_);
    }
    if (slave_ >= 0) {
        close(slave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

// On failure the descriptors opened so far stay in the members, and the destructor closes them.
bool OutputLog::open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    slave_ = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave_ < 0 || tcgetattr(slave_, &mode) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // Text passes as written: no "\r" added to line ends, nothing echoed.
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    ownSlave_ = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (ownSlave_ < 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // collect() relies on this: once the buffer is drained, read() fails with EAGAIN and ends its
    // loop instead of waiting.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool OutputLog::collect() {
    bool any = false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n > 0) {
            add(chunk, static_cast<size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return any;
        }
    }
}

// For example, "ab", ESC, "[31mc" and a newline give the line "abc": ESC starts the skipping and
// "m" ends it. Bytes from 0x80 up are kept, so UTF-8 text survives.
void OutputLog::add(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (inEscape_) {
            // An escape sequence ends with its first letter.
            inEscape_ = !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        } else if (c == 0x1b) {
            inEscape_ = true;
        } else if (c == '\n') {
            lines_.push_back(partial_);
            partial_.clear();
            if (lines_.size() > KEPT_LINES) {
                lines_.pop_front();
            }
        } else if (c == '\t') {
            partial_ += ' ';
        } else if (c >= 0x20 && c != 0x7f) {
            partial_ += static_cast<char>(c);
        }
    }
}

} // namespace vpad
