#include "terminal_view.h"

#include "child.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vpad {
namespace {

// Rows kept for output below the hint line whenever the terminal has them.
constexpr int OUTPUT_ROWS = 6;
constexpr char HINT[] =
    " Space start/stop  Enter split/reset  q quit  h all keys  Ctrl-C interrupt";

// The alternate screen keeps what the terminal showed before, to come back on
// leaving it.
constexpr char TAKE_TERMINAL[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char GIVE_BACK_TERMINAL[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Terminals that know it show a frame only once it is complete; others
// ignore it.
constexpr char BEGIN_FRAME[] = "\x1b[?2026h";
constexpr char END_FRAME[] = "\x1b[?2026l";

// Counts characters, not bytes, of UTF-8 text, and cuts it to at most width.
std::string fitted(const std::string& text, int width) {
    std::string out;
    int used = 0;
    for (char c : text) {
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (!continuation && used++ == width) {
            break;
        }
        out += c;
    }
    return out;
}

} // namespace

ViewLayout layoutView(int cols, int rows, int screenWidth, int screenHeight) {
    ViewLayout layout;
    layout.cols = cols;
    layout.rows = rows;
    // Two pixels per row, and never more than the screen has.
    const int pictureRows = std::min(rows - 1 - OUTPUT_ROWS, screenHeight / 2);
    if (pictureRows < 2 || cols < 2) {
        layout.firstOutputRow = 2;
        return layout;
    }
    const int trueShapeCols = 2 * pictureRows * screenWidth / screenHeight;
    layout.pictureRows = pictureRows;
    layout.pictureCols = std::min({cols, 2 * trueShapeCols, screenWidth});
    layout.pictureLeft = 1 + (cols - layout.pictureCols) / 2;
    layout.hintRow = pictureRows + 1;
    layout.firstOutputRow = pictureRows + 2;
    return layout;
}

bool TerminalView::start(const std::string& xwdPath, std::string& error) {
    if (!screen_.open(xwdPath, error) || !log_.open(error)) {
        return false;
    }
    terminal_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (terminal_ < 0 || dup2(log_.ownWriteFd(), STDERR_FILENO) < 0) {
        error = "cannot move standard error";
        return false;
    }
    mode_ = colourModeFromEnvironment();
    started_ = true;
    send(TAKE_TERMINAL);
    return true;
}

int TerminalView::tick() {
    if (!started_) {
        return FRAME_MS;
    }
    std::string out;
    winsize size{};
    const bool known = ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    const int cols = known ? size.ws_col : 80, rows = known ? size.ws_row : 24;
    const bool resized = cols != layout_.cols || rows != layout_.rows;
    if (resized) {
        layout_ = layoutView(cols, rows, screen_.width(), screen_.height());
        anyShown_ = false;
        out += "\x1b[0m\x1b[2J";
        drawHint(out);
    }
    if (log_.collect() || resized) {
        drawOutput(out);
    }
    const std::uint32_t now = nowMs();
    if (layout_.pictureRows > 0 && (resized || now - lastFrame_ >= FRAME_MS)) {
        lastFrame_ = now;
        HalfBlockPicture picture =
            shrinkScreen(screen_, layout_.pictureCols, layout_.pictureRows, mode_);
        if (!anyShown_ || !(picture == shown_)) {
            std::string frame;
            drawPicture(picture, anyShown_ ? &shown_ : nullptr, 1, layout_.pictureLeft, frame);
            out += BEGIN_FRAME + frame + "\x1b[0m" + END_FRAME;
            shown_ = std::move(picture);
            anyShown_ = true;
        }
    }
    if (!out.empty()) {
        send(out);
    }
    const std::uint32_t since = nowMs() - lastFrame_;
    return since >= FRAME_MS ? 0 : static_cast<int>(FRAME_MS - since);
}

void TerminalView::stop() {
    if (!started_) {
        return;
    }
    started_ = false;
    log_.collect();
    send(GIVE_BACK_TERMINAL);
    dup2(terminal_, STDERR_FILENO);
    close(terminal_);
    terminal_ = -1;
    // What scrolled past stays readable after the view is gone.
    for (const std::string& line : log_.lines()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!log_.partial().empty()) {
        std::fprintf(stderr, "%s\n", log_.partial().c_str());
    }
}

void TerminalView::drawHint(std::string& out) const {
    if (layout_.hintRow > layout_.rows) {
        return;
    }
    const std::string text = fitted(HINT, layout_.cols);
    out += "\x1b[" + std::to_string(layout_.hintRow) + ";1H\x1b[0;7m" + text +
           std::string(static_cast<size_t>(layout_.cols) - text.size(), ' ') + "\x1b[0m";
}

void TerminalView::drawOutput(std::string& out) const {
    const int count = layout_.rows - layout_.firstOutputRow + 1;
    if (count <= 0) {
        return;
    }
    const auto& lines = log_.lines();
    const bool partial = !log_.partial().empty();
    const int total = static_cast<int>(lines.size()) + (partial ? 1 : 0);
    const int first = std::max(0, total - count);
    for (int i = 0; i < count; ++i) {
        const int index = first + i;
        std::string text;
        if (index < static_cast<int>(lines.size())) {
            text = lines[static_cast<size_t>(index)];
        } else if (index < total) {
            text = log_.partial();
        }
        out += "\x1b[" + std::to_string(layout_.firstOutputRow + i) + ";1H\x1b[0m" +
               fitted(text, layout_.cols) + "\x1b[K";
    }
}

// Blocking writes in one piece, so a slow terminal slows the frames rather
// than losing parts of them.
void TerminalView::send(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(terminal_, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return; // the terminal is gone; nothing left to show it on
        }
    }
}

} // namespace vpad
