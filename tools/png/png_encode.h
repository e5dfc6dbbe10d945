#pragma once

// PNG writing for the glyph generator and the tests' fixtures, on libpng and
// zlib. Every colour type and depth a glyph strip may come in, interlaced or
// not; and the means to damage a file on purpose yet keep its checksums.

#include <cstdint>
#include <vector>

// Colour types as PNG numbers them.
enum PngColorType : int {
    kPngGrey = 0,
    kPngRgb = 2,
    kPngPalette = 3,
    kPngGreyAlpha = 4,
    kPngRgba = 6,
};

// An image. Accepted combinations: bit depth 8 for every colour type, 16 for
// every type except kPngPalette, and 1, 2 and 4 for kPngGrey and kPngPalette.
struct PngImage {
    int width = 0;
    int height = 0;
    int colorType = kPngRgb;
    int bitDepth = 8;
    // Adam7 interlacing: the rows go out in seven passes of sparser pixels.
    bool interlaced = false;
    // Rows top to bottom, no padding and no filter byte; 16-bit samples are
    // big-endian, as in the file, and samples of fewer than 8 bits take a
    // byte each, below 2^bitDepth. Size must be width * height * bytes/pixel.
    std::vector<std::uint8_t> pixels;
    // RGB triples (1..256 entries); required for kPngPalette, else ignored.
    std::vector<std::uint8_t> palette;
    // Contents of the tRNS chunk, written only if non-empty: one alpha byte
    // per palette entry (at most the palette size) for kPngPalette, one
    // 16-bit grey for kPngGrey, three 16-bit samples for kPngRgb.
    std::vector<std::uint8_t> transparency;
    // The gAMA chunk's value (the file's gamma, e.g. 1/2.2), written only if
    // above 0.
    double gamma = 0;
};

// Returns the complete PNG file, or an empty vector if the image is invalid.
// The file holds IHDR, PLTE and tRNS where the image has them, the image
// data, and IEND: no other chunk.
std::vector<std::uint8_t> encodePng(const PngImage& image);

// Encodes and writes to path; false if the image is invalid or writing fails.
bool writePngFile(const char* path, const PngImage& image);

// For making damaged files on purpose: after bytes of a PNG file were changed,
// recomputes the CRC of every complete chunk after the signature, so that a
// decoder gets past its checksum test to the changed contents. A chunk cut
// short ends the walk.
void repairPngCrcs(std::vector<std::uint8_t>& file);
