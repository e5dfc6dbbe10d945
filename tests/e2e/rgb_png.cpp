// Screen pictures hold a few dozen colours, so an indexed PNG keeps them
// small even though the encoder stores its data uncompressed.
#include "rgb_image.h"
#include "tools/png/png_encode.h"

#include <map>

namespace {
std::uint32_t packed(const Rgb& p) {
    return std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b;
}
} // namespace

bool writePng(const std::string& path, const RgbImage& image) {
    PngImage png;
    png.width = image.width;
    png.height = image.height;
    // Palette entries in order of first appearance; stops counting past 256.
    std::map<std::uint32_t, size_t> index;
    for (const Rgb& p : image.pixels) {
        if (index.size() > 256) {
            break;
        }
        index.emplace(packed(p), index.size());
    }
    if (index.size() <= 256) {
        png.colorType = kPngPalette;
        png.palette.resize(index.size() * 3);
        for (const auto& [colour, i] : index) {
            png.palette[i * 3] = static_cast<std::uint8_t>(colour >> 16);
            png.palette[i * 3 + 1] = static_cast<std::uint8_t>(colour >> 8);
            png.palette[i * 3 + 2] = static_cast<std::uint8_t>(colour);
        }
        for (const Rgb& p : image.pixels) {
            png.pixels.push_back(static_cast<std::uint8_t>(index[packed(p)]));
        }
    } else {
        png.colorType = kPngRgb;
        for (const Rgb& p : image.pixels) {
            png.pixels.insert(png.pixels.end(), {p.r, p.g, p.b});
        }
    }
    return writePngFile(path.c_str(), png);
}
