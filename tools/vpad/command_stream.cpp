/*
 * Feeds command text from a file or a descriptor to the parser. loadScript gathers a whole file
 * into one list and gives up at the first bad line, while runCommandStream runs each line before
 * it asks LineReader for the next and carries on after a bad one. LineReader waits in short polls
 * so that it can ask childRunning() in between.
 */
#include "command_stream.h"

#include "child.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace vpad {
namespace {

// Reads lines from a descriptor without blocking past the program's exit.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum Result { Line, Eof, Stopped };

    // Lines already buffered are handed out before the program is checked, so Stopped comes only
    // when no complete line is left.
    Result next(std::string& line) {
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return Line;
            }
            if (eof_) {
                if (buffer_.empty()) {
                    return Eof;
                }
                // The input ended without a newline; the rest counts as a last line, and the next
                // call returns Eof.
                line.swap(buffer_);
                buffer_.clear();
                return Line;
            }
            if (!childRunning()) {
                return Stopped;
            }
            pollfd pfd{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, back to the childRunning() check.
            // Reading only after poll reports something keeps read from blocking on a quiet pipe.
            if (poll(&pfd, 1, POLL_MS) <= 0) {
                continue;
            }
            char chunk[512];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // A read error other than these two is treated as end of input.
                eof_ = true;
            }
        }
    }

  private:
    int fd_;
    std::string buffer_;
    bool eof_ = false;
};

} // namespace

bool loadScript(const std::string& file, std::vector<Command>& commands) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "vpad: cannot read %s\n", file.c_str());
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string error;
        if (!parseCommands(tokenize(line), commands, error)) {
            std::fprintf(stderr, "vpad: %s:%d: %s\n", file.c_str(), lineNo, error.c_str());
            return false;
        }
    }
    return true;
}

bool runCommandStream(Pad& pad, int fd, bool& hadErrors) {
    LineReader reader(fd);
    std::string line;
    int lineNo = 0;
    for (;;) {
        LineReader::Result r = reader.next(line);
        if (r != LineReader::Line) {
            // Stopped gives false as well, so false can also mean that the program has exited.
            return r == LineReader::Eof;
        }
        ++lineNo;
        // A fresh list for each line: when a line is bad, the commands parsed before its mistake
        // are dropped with it.
        std::vector<Command> commands;
        std::string error;
        if (!parseCommands(tokenize(line), commands, error)) {
            std::fprintf(stderr, "vpad: line %d: %s\n", lineNo, error.c_str());
            hadErrors = true;
            continue;
        }
        if (!pad.run(commands)) {
            return false;
        }
    }
}

} // namespace vpad
