// The X window dump format: a header of 25 big-endian 32-bit fields followed
// by the window's name, a colour map of 12-byte entries, then the pixel rows
// in the byte order the header names.
#include "rgb_image.h"

namespace {
// Each name is the index of a 32-bit word in the header. The named fields end at index 19, so the
// count is set by hand to cover the five words after them.
enum Field {
    XWD_HEADER_SIZE,
    XWD_FILE_VERSION,
    XWD_PIXMAP_FORMAT,
    XWD_PIXMAP_DEPTH,
    XWD_WIDTH,
    XWD_HEIGHT,
    XWD_XOFFSET,
    XWD_BYTE_ORDER,
    XWD_BITMAP_UNIT,
    XWD_BITMAP_BIT_ORDER,
    XWD_BITMAP_PAD,
    XWD_BITS_PER_PIXEL,
    XWD_BYTES_PER_LINE,
    XWD_VISUAL_CLASS,
    XWD_RED_MASK,
    XWD_GREEN_MASK,
    XWD_BLUE_MASK,
    XWD_BITS_PER_RGB,
    XWD_COLORMAP_ENTRIES,
    XWD_NCOLORS,
    XWD_FIELD_COUNT = 25
};
constexpr std::uint32_t Z_PIXMAP = 2;
constexpr std::uint32_t TRUE_COLOR = 4;
constexpr std::uint32_t DIRECT_COLOR = 5;
constexpr std::uint32_t MSB_FIRST = 1;
constexpr size_t COLOR_ENTRY_SIZE = 12;

// Each byte is widened before its shift, so one of 0x80 or more never reaches an int's sign bit,
// and the result does not depend on the host's byte order.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// One channel of a pixel, widened to 8 bits by shifting (see rgb_image.h).
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // Relies on decodeXwd() having refused zero masks, as only a set bit ends this loop. Green
    // mask 0x07E0 gives shift 5 and 6 bits, so 63 becomes 63 << 2 = 252.
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0 && shift + bits < 32) {
        ++bits;
    }
    const std::uint32_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}
} // namespace

bool decodeXwd(const std::vector<std::uint8_t>& file, RgbImage& image, std::string& error) {
    if (file.size() < XWD_FIELD_COUNT * 4) {
        error = "xwd: file too short for a header (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    std::uint32_t h[XWD_FIELD_COUNT];
    for (int i = 0; i < XWD_FIELD_COUNT; ++i) {
        h[i] = bigEndian32(&file[static_cast<size_t>(i) * 4]);
    }
    const std::uint32_t bpp = h[XWD_BITS_PER_PIXEL];
    // Besides the format, this guards the steps below: nonzero masks let channel() finish, and the
    // 16384 limits keep the sizes within int. A height of 0 passes and gives an empty image.
    if (h[XWD_FILE_VERSION] != 7 || h[XWD_PIXMAP_FORMAT] != Z_PIXMAP ||
        (h[XWD_VISUAL_CLASS] != TRUE_COLOR && h[XWD_VISUAL_CLASS] != DIRECT_COLOR) ||
        (bpp != 16 && bpp != 24 && bpp != 32) || h[XWD_RED_MASK] == 0 || h[XWD_GREEN_MASK] == 0 ||
        h[XWD_BLUE_MASK] == 0 || h[XWD_WIDTH] == 0 || h[XWD_WIDTH] > 16384 ||
        h[XWD_HEIGHT] > 16384) {
        error = "xwd: unsupported dump (version " + std::to_string(h[XWD_FILE_VERSION]) +
                ", format " + std::to_string(h[XWD_PIXMAP_FORMAT]) + ", visual " +
                std::to_string(h[XWD_VISUAL_CLASS]) + ", " + std::to_string(bpp) +
                " bits per pixel)";
        return false;
    }
    const size_t bytesPerPixel = bpp / 8;
    // The header size includes the window's name. A size of 107 with 256 colours puts the pixels
    // at 107 + 256 * 12 = 3179.
    const size_t start = h[XWD_HEADER_SIZE] + h[XWD_NCOLORS] * COLOR_ENTRY_SIZE;
    const size_t rowBytes = h[XWD_BYTES_PER_LINE];
    // Rows may be padded: 321 pixels of 2 bytes need 642, yet a row may take 644. Every row must
    // lie in the file with its padding, which keeps the reads below in bounds.
    if (rowBytes < h[XWD_WIDTH] * bytesPerPixel || start + rowBytes * h[XWD_HEIGHT] > file.size()) {
        error = "xwd: pixel data truncated";
        return false;
    }
    image.width = static_cast<int>(h[XWD_WIDTH]);
    image.height = static_cast<int>(h[XWD_HEIGHT]);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, Rgb{});
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &file[start + y * rowBytes + x * bytesPerPixel];
            std::uint32_t pixel = 0;
            for (size_t i = 0; i < bytesPerPixel; ++i) {
                // Picks the most significant byte first. In a little-endian dump the bytes 34 12
                // are taken as 12, then 34, giving 0x1234; any order value but MSB_FIRST is read
                // this way.
                const size_t byte = h[XWD_BYTE_ORDER] == MSB_FIRST ? i : bytesPerPixel - 1 - i;
                pixel = pixel << 8 | p[byte];
            }
            image.at(x, y) = Rgb{channel(pixel, h[XWD_RED_MASK]), channel(pixel, h[XWD_GREEN_MASK]),
                                 channel(pixel, h[XWD_BLUE_MASK])};
        }
    }
    return true;
}
