// A PNG file as a list of chunks, for the fuzz targets: the load target's
// mutator takes files apart and puts them back together with right lengths
// and checksums, and the draw target makes its small image with it.
//
// Compression and checksums are zlib's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PngChunk {
    std::string type; // four bytes
    std::vector<std::uint8_t> data;
};

struct PngFile {
    std::vector<PngChunk> chunks;
    // Whatever follows the last whole chunk: a chunk cut short, or junk.
    std::vector<std::uint8_t> tail;
};

// The chunks of a file that starts with the PNG signature; false for any
// other file. Lengths are believed as far as the file reaches; checksums are
// not looked at.
bool pngParse(const std::uint8_t* file, std::size_t size, PngFile& png);

// The signature, each chunk with its length and checksum, then the tail.
std::vector<std::uint8_t> pngSerialize(const PngFile& png);

// The image data: every IDAT chunk's data, joined.
std::vector<std::uint8_t> pngJoinedImageData(const PngFile& png);

// Replaces the IDAT chunks by `parts` chunks (at least one) holding `data`,
// where the first one stood (before IEND, or at the end, if there was none).
void pngReplaceImageData(PngFile& png, const std::vector<std::uint8_t>& data, std::size_t parts);

// zlib's compression at `level` (0 to 9), and decompression of at most
// `limit` bytes: as much as comes out before an error, the end, or the limit.
std::vector<std::uint8_t> pngDeflate(const std::vector<std::uint8_t>& raw, int level);
std::vector<std::uint8_t> pngInflate(const std::vector<std::uint8_t>& compressed,
                                     std::size_t limit);

// The header's fields, as far as the IHDR chunk has them.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    std::uint8_t bitDepth = 0, colorType = 0, compression = 0, filter = 0, interlace = 0;
};
PngHeader pngReadHeader(const PngChunk& ihdr);
PngChunk pngHeaderChunk(const PngHeader& header);

// How many bytes the decompressed image data of an image with this header
// has (filter bytes included): 0 for a header no decoder takes, SIZE_MAX for
// a side longer than 2^24.
std::size_t pngRawSize(const PngHeader& header);
