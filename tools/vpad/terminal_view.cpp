#include "terminal_view.h"

#include "child.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vpad {
namespace {

// Rows kept for output below the hint line whenever the terminal has them.
constexpr int OUTPUT_ROWS = 6;
// The key hints in the order shown, each with its rank: on a narrow terminal
// the least needed go first, whole, so that "q quit" stays while it fits.
constexpr struct {
    const char* text;
    int rank;
} HINTS[] = {{"Space start/stop", 1},
             {"Enter split/reset", 3},
             {"q quit", 0},
             {"h all keys", 2},
             {"Ctrl-C interrupt", 4}};
constexpr int HINT_COUNT = sizeof HINTS / sizeof HINTS[0];

// Terminals that know it show a frame only once it is complete; others
// ignore it. Written as is: few terminfo entries describe it.
constexpr char BEGIN_FRAME[] = "\x1b[?2026h";
constexpr char END_FRAME[] = "\x1b[?2026l";

// Smaller pictures cannot show the time. The digits are seven segments of 7
// pixels' thickness and the colons two 7-pixel dots: with fewer than 14 rows
// (10 screen pixels to a picture pixel) the segments run together and the
// digits lose their shapes; with fewer than 48 columns the dots fall between
// cells and vanish at some widths, and the digits are three cells wide.
constexpr int MIN_PICTURE_COLS = 48;
constexpr int MIN_PICTURE_ROWS = 14;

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

// Cuts text at spaces into lines of at most width characters (longer words
// are cut), at most maxLines of them.
std::vector<std::string> wrapped(const std::string& text, int width, int maxLines) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size() && static_cast<int>(lines.size()) < maxLines) {
        size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        while (static_cast<int>(line.size()) > width) {
            lines.push_back(line.substr(0, static_cast<size_t>(width)));
            line.erase(0, static_cast<size_t>(width));
        }
    }
    if (!line.empty() && static_cast<int>(lines.size()) < maxLines) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string hintLine(int width) {
    bool kept[HINT_COUNT] = {};
    int used = 0;
    for (int rank = 0; rank < HINT_COUNT; ++rank) {
        for (int i = 0; i < HINT_COUNT; ++i) {
            const int more = static_cast<int>(std::strlen(HINTS[i].text)) + (used == 0 ? 1 : 2);
            if (HINTS[i].rank == rank && used + more <= width) {
                kept[i] = true;
                used += more;
            }
        }
    }
    std::string line;
    for (int i = 0; i < HINT_COUNT; ++i) {
        if (kept[i]) {
            line += (line.empty() ? " " : "  ") + std::string(HINTS[i].text);
        }
    }
    return used > 0 ? line : fitted(" q quit", width);
}

ViewLayout layoutView(int cols, int rows, int screenWidth, int screenHeight) {
    ViewLayout layout;
    layout.cols = cols;
    layout.rows = rows;
    // Two pixels per row, and never more than the screen has.
    const int pictureRows = std::min(rows - 1 - OUTPUT_ROWS, screenHeight / 2);
    const int trueShapeCols = 2 * pictureRows * screenWidth / screenHeight;
    const int pictureCols = std::min({cols, 2 * trueShapeCols, screenWidth});
    if (pictureRows < MIN_PICTURE_ROWS || pictureCols < MIN_PICTURE_COLS) {
        const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        const std::string least = std::to_string(MIN_PICTURE_COLS) + "x" +
                                  std::to_string(MIN_PICTURE_ROWS + 1 + OUTPUT_ROWS);
        layout.tooSmall =
            wrapped("Too small for the picture: needs " + least + ", has " + size + ".", cols,
                    std::max(1, rows - 2));
        layout.hintRow = static_cast<int>(layout.tooSmall.size()) + 1;
        layout.firstOutputRow = layout.hintRow + 1;
        return layout;
    }
    layout.pictureRows = pictureRows;
    layout.pictureCols = pictureCols;
    layout.pictureLeft = 1 + (cols - layout.pictureCols) / 2;
    layout.hintRow = pictureRows + 1;
    layout.firstOutputRow = pictureRows + 2;
    return layout;
}

bool TerminalView::start(const std::string& xwdPath, std::string& error) {
    if (!loadTerminalCaps(nullptr, STDERR_FILENO, caps_, error) || !screen_.open(xwdPath, error) ||
        !log_.open(error)) {
        return false;
    }
    terminal_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (terminal_ < 0 || dup2(log_.ownWriteFd(), STDERR_FILENO) < 0) {
        error = "cannot move standard error";
        return false;
    }
    started_ = true;
    resume();
    return true;
}

void TerminalView::pause() {
    if (started_) {
        send(caps_.resetAttributes + caps_.showCursor + caps_.leaveScreen);
    }
}

// The alternate screen keeps what the terminal showed before, to come back on
// leaving it.
void TerminalView::resume() {
    if (started_) {
        send(caps_.enterScreen + caps_.hideCursor + caps_.resetAttributes);
        layout_ = ViewLayout(); // as if resized: everything is drawn again
    }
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
        out += caps_.resetAttributes + caps_.clearScreen;
        drawTooSmall(out);
        drawHint(out);
    }
    if (log_.collect() || resized) {
        drawOutput(out);
    }
    const std::uint32_t now = nowMs();
    if (layout_.pictureRows > 0 && (resized || now - lastFrame_ >= FRAME_MS)) {
        lastFrame_ = now;
        HalfBlockPicture picture =
            shrinkScreen(screen_, layout_.pictureCols, layout_.pictureRows, caps_.colours);
        if (!anyShown_ || !(picture == shown_)) {
            std::string frame;
            drawPicture(picture, anyShown_ ? &shown_ : nullptr, caps_, 1, layout_.pictureLeft,
                        frame);
            out += BEGIN_FRAME + frame + caps_.resetAttributes + END_FRAME;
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
    pause();
    started_ = false;
    log_.collect();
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
    const std::string text = hintLine(layout_.cols);
    caps_.moveTo(layout_.hintRow, 1, out);
    out += caps_.resetAttributes + caps_.reverse + text +
           std::string(static_cast<size_t>(layout_.cols) - text.size(), ' ') +
           caps_.resetAttributes;
}

void TerminalView::drawTooSmall(std::string& out) const {
    for (size_t i = 0; i < layout_.tooSmall.size(); ++i) {
        caps_.moveTo(static_cast<int>(i) + 1, 1, out);
        out += layout_.tooSmall[i];
    }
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
        caps_.moveTo(layout_.firstOutputRow + i, 1, out);
        out += caps_.resetAttributes + fitted(text, layout_.cols) + caps_.clearToEndOfLine;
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
