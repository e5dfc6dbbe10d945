#include "blank_png.h"

#include "tools/png/png_encode.h"

namespace {
// Deflate's bit order: values go out from their least significant bit,
// Huffman codes from their most significant one.
class BitWriter {
  public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t value, int count) {
        pending_ |= std::uint64_t{value} << filled_;
        filled_ += count;
        for (; filled_ >= 8; filled_ -= 8) {
            out_.push_back(static_cast<std::uint8_t>(pending_));
            pending_ >>= 8;
        }
    }
    void putCode(std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) {
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        }
        put(reversed, length);
    }
    void flush() {
        if (filled_ > 0) {
            put(0, 8 - filled_);
        }
    }

  private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t pending_ = 0;
    int filled_ = 0;
};

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A zlib stream of size zero bytes: one block with the fixed codes, holding a
// literal zero, then copies of 258 bytes from one byte back, then what is left
// as literals.
std::vector<std::uint8_t> zlibZeros(std::uint64_t size) {
    constexpr std::uint32_t literalZero = 0x30, copy258 = 0xC5, endOfBlock = 0; // fixed codes
    std::vector<std::uint8_t> out = {0x78, 0x01}; // deflate, 32 KiB window
    BitWriter bits(out);
    bits.put(1, 1); // the last block
    bits.put(1, 2); // fixed codes
    bits.putCode(literalZero, 8);
    std::uint64_t left = size - 1;
    for (; left >= 258; left -= 258) {
        bits.putCode(copy258, 8);
        bits.put(0, 5); // distance code 0: one byte back
    }
    for (; left > 0; --left) {
        bits.putCode(literalZero, 8);
    }
    bits.putCode(endOfBlock, 7);
    bits.flush();
    // Adler-32 of zeros: the first sum stays 1, the second adds it per byte.
    appendBigEndian(out, static_cast<std::uint32_t>(size % 65521) << 16 | 1);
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
