#include "blank_png.h"

#include "tools/png/png_encode.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A zlib stream of size zero bytes, compressed a slice at a time, so that the
// zeros never stand in memory all at once.
std::vector<std::uint8_t> zlibZeros(std::uint64_t size) {
    static const std::array<Bytef, 1 << 20> zeros{};
    std::array<Bytef, 1 << 16> buffer;
    std::vector<std::uint8_t> out;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const std::uint64_t slice = std::min<std::uint64_t>(size, zeros.size());
        size -= slice;
        flush = size == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(slice);
        do {
            stream.next_out = buffer.data();
            stream.avail_out = buffer.size();
            deflate(&stream, flush);
            out.insert(out.end(), buffer.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, 0); // the CRC, for repairPngCrcs to fill in
}
} // namespace

std::vector<std::uint8_t> blankRgbaPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // 8-bit samples, deflate, adaptive filters, no interlacing.
    header.insert(header.end(), {8, kPngRgba, 0, 0, 0});
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(file, "IHDR", header);
    // Each row: its filter type (0, none), then 4 bytes a pixel.
    appendChunk(file, "IDAT", zlibZeros(std::uint64_t{height} * (1 + 4 * std::uint64_t{width})));
    appendChunk(file, "IEND", {});
    repairPngCrcs(file);
    return file;
}
