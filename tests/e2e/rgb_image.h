// A captured or expected screen: 8 bits per channel, rows top to bottom. A
// channel shown with fewer bits (5 or 6 on a 16-bit display) keeps its value
// in the top bits with the low bits zero, the way SDL widens a 16-bit pixel,
// so a 16-bit picture compares exactly whether the X server runs at depth 16
// or 24.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // width * height

    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Writes the image as an 8-bit PNG (indexed when it has at most 256 colours).
bool writePng(const std::string& path, const RgbImage& image);
