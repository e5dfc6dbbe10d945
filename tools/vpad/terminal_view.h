// The terminal view of "vpad run --view FILE": the X server's screen, read
// live from its frame buffer file, drawn in the terminal above a line of key
// hints and the newest lines the program and vpad wrote. vpad starts it before
// the program (whose output it takes), the keyboard mode calls tick() after
// each look at the keys, pause() and resume() around a suspension, and stop()
// gives the terminal back as it was.
#pragma once

#include "half_block_picture.h"
#include "output_log.h"
#include "xwd_screen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vpad {

// Where things go on a terminal of cols x rows: the picture (pictureRows
// rows of pictureCols cells from column pictureLeft, 1-based, starting at
// row 1), the hint line below it, then the output lines to the bottom. The
// picture keeps its shape within a factor of two across, so that at 80x24 it
// can use the whole width. A picture smaller than 48x14 cells would not show
// the time so that every digit and both colons read: on a terminal too small
// for that (48x21 with the hints and the output), the rows above the hints
// say so instead (tooSmall, cut into lines that fit) and pictureRows is 0.
struct ViewLayout {
    int cols = 0, rows = 0;
    int pictureCols = 0, pictureRows = 0, pictureLeft = 1;
    std::vector<std::string> tooSmall;
    int hintRow = 1;
    int firstOutputRow = 2;
};
ViewLayout layoutView(int cols, int rows, int screenWidth, int screenHeight);

// The line of key hints for a terminal width columns wide: all of them when
// they fit, else the most needed ones that fit ("q quit" first), whole.
std::string hintLine(int width);

class TerminalView {
  public:
    TerminalView() = default;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;
    ~TerminalView() { stop(); }

    // Maps the frame buffer file, opens the output's pseudo-terminal and takes
    // over the terminal on standard error (alternate screen, hidden cursor);
    // vpad's own standard error goes to the output lines from then on. Fails,
    // leaving the terminal alone, when the terminal cannot show the view.
    bool start(const std::string& xwdPath, std::string& error);
    // What the program's standard output and error are to be.
    int programOutputFd() const { return log_.writeFd(); }

    // Shows new output at once and a new frame when one is due; returns the
    // milliseconds until the next is due.
    int tick();
    // Gives the terminal back as it was, for the time vpad is stopped.
    void pause();
    // Takes it again and draws everything anew.
    void resume();
    // Restores the terminal, then prints the kept output lines on it. Safe to
    // call more than once.
    void stop();

    // Frames are taken this often (20 a second).
    static constexpr int FRAME_MS = 50;

  private:
    void drawOutput(std::string& out) const;
    void drawHint(std::string& out) const;
    void drawTooSmall(std::string& out) const;
    void send(const std::string& text);

    XwdScreen screen_;
    OutputLog log_;
    TerminalCaps caps_;
    ViewLayout layout_;
    HalfBlockPicture shown_;
    bool anyShown_ = false;
    std::uint32_t lastFrame_ = 0;
    int terminal_ = -1;
    bool started_ = false;
};

} // namespace vpad
