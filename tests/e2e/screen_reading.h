// Reads the stopwatch's time off a captured screen the way a person would,
// without asking the program anything: the 320x240 screen is black except for
// eight 33x55 cells in one row at y = 92 (mm:ss:hh), and each cell must show
// exactly one glyph of data/numbers.png, pixel for pixel, as a 16-bit display
// shows it.
#pragma once

#include "rgb_image.h"

#include <cstdint>
#include <string>

class GlyphStrip {
  public:
    static constexpr int WIDTH = 33;
    static constexpr int HEIGHT = 55;
    static constexpr int SEPARATOR = 10;

    // Loads the strip through SDL_image and reduces it to the display's 16-bit
    // format (5-6-5) through SDL, as the program does when it loads it.
    bool load(const std::string& path, std::string& error);
    // Glyph g's pixel (x, y) as drawn on the black screen: keyed pixels are black.
    Rgb pixel(int glyph, int x, int y) const;

  private:
    RgbImage strip_;
};

struct ShownTime {
    bool readable = false;
    std::string problem; // what did not match, when not readable
    int digits[6] = {};  // tens and ones of minutes, seconds, hundredths

    // The time shown; hundredths are truncated, so the count it stands for
    // lies in [ms, ms + 10).
    std::uint32_t ms() const;
    std::string text() const; // "mm:ss:hh", or the problem
};

ShownTime readTime(const RgbImage& screen, const GlyphStrip& strip);
// True when every pixel of the screen is black.
bool isBlack(const RgbImage& screen);
