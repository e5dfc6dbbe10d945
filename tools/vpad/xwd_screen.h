// An X server's screen kept in an XWD-format file that the server maps into
// memory (Xvfb -fbdir DIR keeps DIR/Xvfb_screen0), read live: every look sees
// the pixels as the server has them at that moment. The terminal view opens
// one for the whole run; the tests open files they write themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vpad {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// Where the pixels of an XWD image are and how to read them. Only true-colour
// images of 16, 24 or 32 bits per pixel are taken (what a virtual server of
// those depths keeps).
struct XwdLayout {
    int width = 0;
    int height = 0;
    size_t pixelOffset = 0;
    size_t bytesPerLine = 0;
    int bytesPerPixel = 0;
    bool msbFirst = false;
    std::uint32_t masks[3] = {}; // red, green, blue
};

// Reads the header of the size bytes at data; says what is wrong in error and
// returns false for anything else, or when the pixels would not fit in size.
bool parseXwdHeader(const unsigned char* data, size_t size, XwdLayout& layout, std::string& error);

class XwdScreen {
  public:
    XwdScreen() = default;
    XwdScreen(const XwdScreen&) = delete;
    XwdScreen& operator=(const XwdScreen&) = delete;
    ~XwdScreen();

    bool open(const std::string& path, std::string& error);

    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    // The mean colour of the pixels x0 <= x < x1, y0 <= y < y1 (a non-empty
    // rectangle inside the screen).
    Rgb average(int x0, int y0, int x1, int y1) const;

  private:
    const unsigned char* map_ = nullptr;
    size_t mapSize_ = 0;
    XwdLayout layout_;
    int shifts_[3] = {};
    std::uint32_t maxima_[3] = {};
};

} // namespace vpad
