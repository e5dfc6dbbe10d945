// Draws the stopwatch's glyph strip: eleven 33x55 cells side by side, digits
// 0-9 followed by the group separator, on a magenta colour-key background.
//
// The face is a seven-segment display with bevelled segment ends. Geometry is
// in integer sub-pixel units and every pixel is supersampled on a regular
// grid, so the pixels are exactly reproducible on any compiler and the build
// can check the committed PNG against a fresh run (--check).

#include "tools/png/png_encode.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCellWidth = 33;
constexpr int kCellHeight = 55;
constexpr int kCellCount = 11;

// One pixel is kUnit units. Samples sit at odd unit offsets, kSamples per
// axis; all vertices are on even units, so no horizontal or vertical edge
// passes through a sample and those edges come out sharp.
constexpr int kUnit = 16;
constexpr int kSamples = kUnit / 2;

struct Rgb {
    int r, g, b;
};

constexpr Rgb kKey = {255, 0, 255};
// Warm amber: easy on the eyes on a black screen, survives the 16-bit
// display almost unchanged, and far from the magenta key at any brightness.
constexpr Rgb kLit = {255, 184, 64};

struct Point {
    int x, y;
};

// Convex polygon, vertices in units, either winding. A point on an edge
// counts as inside, which keeps the result well defined for samples that a
// bevel passes exactly through.
struct Shape {
    std::vector<Point> pts;

    bool contains(int x, int y) const {
        bool anyPos = false;
        bool anyNeg = false;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point a = pts[i];
            const Point b = pts[(i + 1) % pts.size()];
            const long long cross = static_cast<long long>(b.x - a.x) * (y - a.y) -
                                    static_cast<long long>(b.y - a.y) * (x - a.x);
            anyPos |= cross > 0;
            anyNeg |= cross < 0;
        }
        return !(anyPos && anyNeg);
    }
};

// Glyph box and stroke, in units (pixel coordinates times kUnit). Straight
// segment edges land on whole pixels so they stay sharp; only the bevels are
// anti-aliased.
constexpr int kLeft = 3 * kUnit;
constexpr int kRight = 30 * kUnit;
constexpr int kTop = 2 * kUnit;
constexpr int kBottom = 53 * kUnit;
constexpr int kHalf = 7 * kUnit / 2; // half the stroke width
constexpr int kGap = kUnit * 5 / 4;  // pull-back of each segment end
constexpr int kMid = (kTop + kBottom) / 2;

Shape horizontal(int y, int x0, int x1) {
    return {{{x0 + kGap, y},
             {x0 + kGap + kHalf, y - kHalf},
             {x1 - kGap - kHalf, y - kHalf},
             {x1 - kGap, y},
             {x1 - kGap - kHalf, y + kHalf},
             {x0 + kGap + kHalf, y + kHalf}}};
}

Shape vertical(int x, int y0, int y1) {
    return {{{x, y0 + kGap},
             {x + kHalf, y0 + kGap + kHalf},
             {x + kHalf, y1 - kGap - kHalf},
             {x, y1 - kGap},
             {x - kHalf, y1 - kGap - kHalf},
             {x - kHalf, y0 + kGap + kHalf}}};
}

// Segments a..g in the usual order: top, upper right, lower right, bottom,
// lower left, upper left, middle.
std::array<Shape, 7> segments() {
    const int xl = kLeft + kHalf;
    const int xr = kRight - kHalf;
    const int yt = kTop + kHalf;
    const int yb = kBottom - kHalf;
    return {horizontal(yt, xl, xr),  vertical(xr, yt, kMid), vertical(xr, kMid, yb),
            horizontal(yb, xl, xr),  vertical(xl, kMid, yb), vertical(xl, yt, kMid),
            horizontal(kMid, xl, xr)};
}

// Bit n set means segment n (a = bit 0) is lit. 6 and 9 keep their tails
// (segments a and d) so they cannot be mistaken for b and q.
constexpr std::array<int, 10> kDigitSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                0x6D, 0x7D, 0x07, 0x7F, 0x6F};

Shape dot(int cx, int cy) {
    // A square the size of a stroke with its corners chamfered like the
    // segment ends, so the separator reads as part of the same face.
    const int h = kHalf;
    const int c = kUnit * 3 / 2;
    return {{{cx - h + c, cy - h},
             {cx + h - c, cy - h},
             {cx + h, cy - h + c},
             {cx + h, cy + h - c},
             {cx + h - c, cy + h},
             {cx - h + c, cy + h},
             {cx - h, cy + h - c},
             {cx - h, cy - h + c}}};
}

std::vector<Shape> glyphShapes(int cell) {
    std::vector<Shape> shapes;
    if (cell < 10) {
        const std::array<Shape, 7> all = segments();
        for (int s = 0; s < 7; ++s) {
            if (kDigitSegments[cell] & (1 << s)) {
                shapes.push_back(all[s]);
            }
        }
    } else {
        // Colon: dots centred in the upper and lower counters of the digits.
        const int cx = kCellWidth * kUnit / 2;
        const int upper = (kTop + 2 * kHalf + kMid - kHalf) / 2;
        const int lower = (kMid + kHalf + kBottom - 2 * kHalf) / 2;
        shapes.push_back(dot(cx, upper));
        shapes.push_back(dot(cx, lower));
    }
    return shapes;
}

PngImage renderStrip() {
    PngImage img;
    img.width = kCellWidth * kCellCount;
    img.height = kCellHeight;
    img.colorType = kPngRgb;
    img.bitDepth = 8;
    img.pixels.resize(static_cast<std::size_t>(img.width * img.height * 3));

    for (int cell = 0; cell < kCellCount; ++cell) {
        const std::vector<Shape> shapes = glyphShapes(cell);
        for (int py = 0; py < kCellHeight; ++py) {
            for (int px = 0; px < kCellWidth; ++px) {
                int covered = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        const int x = px * kUnit + 2 * sx + 1;
                        const int y = py * kUnit + 2 * sy + 1;
                        for (const Shape& s : shapes) {
                            if (s.contains(x, y)) {
                                ++covered;
                                break;
                            }
                        }
                    }
                }
                // Partly covered pixels are blended towards black, the
                // colour the strip is always drawn over.
                const int n = kSamples * kSamples;
                Rgb c = kKey;
                if (covered > 0) {
                    c = {(kLit.r * covered + n / 2) / n, (kLit.g * covered + n / 2) / n,
                         (kLit.b * covered + n / 2) / n};
                }
                std::uint8_t* p = &img.pixels[static_cast<std::size_t>(
                    (py * img.width + cell * kCellWidth + px) * 3)];
                p[0] = static_cast<std::uint8_t>(c.r);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.b);
            }
        }
    }
    return img;
}

// True when the PNG file at path holds exactly the pixels of strip.
bool fileHolds(const char* path, const PngImage& strip) {
    png_image file{};
    file.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&file, path)) {
        return false;
    }
    file.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(file));
    const bool read = png_image_finish_read(&file, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&file);
    return read && static_cast<int>(file.width) == strip.width &&
           static_cast<int>(file.height) == strip.height && pixels == strip.pixels;
}

} // namespace

// make_numbers OUTPUT.png    writes the strip
// make_numbers --check FILE  fails unless FILE holds the strip's pixels
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check") {
        if (!fileHolds(argv[2], renderStrip())) {
            std::fprintf(stderr, "%s: %s does not hold the glyph strip; regenerate it\n", argv[0],
                         argv[2]);
            return EXIT_FAILURE;
        }
        return EXIT_SUCCESS;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png | --check FILE.png\n", argv[0]);
        return EXIT_FAILURE;
    }
    if (!writePngFile(argv[1], renderStrip())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
