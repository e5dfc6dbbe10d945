// The lines the program and vpad write while the terminal view owns the
// terminal. They go to a pseudo-terminal rather than the real one, so that
// they cannot land inside the picture, and so that the program still sees a
// terminal and writes its trace a line at a time, as it would without the view.
// The view reads them after each look at the keyboard and shows the newest.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace vpad {

class OutputLog {
  public:
    OutputLog() = default;
    OutputLog(const OutputLog&) = delete;
    OutputLog& operator=(const OutputLog&) = delete;
    ~OutputLog();

    // Opens the pseudo-terminal; says why not in error.
    bool open(std::string& error);
    // What the program's standard output and error are pointed at.
    int writeFd() const { return slave_; }
    // The same, but never blocking, for vpad's own standard error: vpad is
    // also the reader, and must not wait on itself when a flood of output has
    // filled the buffer (such a message is then cut short).
    int ownWriteFd() const { return ownSlave_; }

    // Takes in what has been written so far without waiting. True when
    // anything arrived.
    bool collect();
    // Adds text as if it had been written to writeFd().
    void add(const char* text, size_t size);

    // The most recent complete lines and the line being written, oldest
    // first, as printable text: control characters and escape sequences are
    // dropped so they cannot move the terminal's cursor.
    const std::deque<std::string>& lines() const { return lines_; }
    const std::string& partial() const { return partial_; }

    static constexpr size_t KEPT_LINES = 200;

  private:
    int master_ = -1;
    int slave_ = -1;
    int ownSlave_ = -1;
    std::deque<std::string> lines_;
    std::string partial_;
    bool inEscape_ = false;
};

} // namespace vpad
