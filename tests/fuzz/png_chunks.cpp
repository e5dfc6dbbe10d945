/*
 * Splits a PNG file into chunks in memory, puts it back together, and converts image data and
 * header fields between packed and plain forms. pngParse drops the stored lengths and checksums
 * and pngSerialize computes new ones, so callers may edit chunk types and data freely in between.
 * To change pixels, a caller joins the IDAT data, inflates it, edits it, deflates it and hands it
 * to pngReplaceImageData. No state is kept between calls.
 */
#include "png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr std::uint8_t signature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

// PNG numbers are big-endian. The bytes are widened before shifting, so a first byte of 128 or
// more does not shift into the sign of an int.
std::uint32_t read32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

bool isImageData(const PngChunk& chunk) {
    return chunk.type == "IDAT";
}
} // namespace

// Leaves png untouched when it returns false. The chunks are copies, so the caller may overwrite
// the file buffer afterwards, as pngMutate does.
bool pngParse(const std::uint8_t* file, std::size_t size, PngFile& png) {
    if (size < sizeof signature || !std::equal(signature, signature + sizeof signature, file)) {
        return false;
    }
    png = PngFile{};
    std::size_t pos = sizeof signature;
    // A chunk takes 12 bytes besides its data: length, type and checksum. Testing for 12 first
    // keeps the subtraction from wrapping, and comparing the length with what is left avoids a sum
    // that could overflow. With 20 bytes left, a length of 8 is taken, while one of 9 ends the
    // loop and sends those 20 bytes to the tail.
    while (size - pos >= 12 && read32(file + pos) <= size - pos - 12) {
        const std::size_t length = read32(file + pos);
        const std::uint8_t* data = file + pos + 8;
        png.chunks.push_back({std::string(reinterpret_cast<const char*>(file + pos + 4), 4),
                              std::vector<std::uint8_t>(data, data + length)});
        pos += 12 + length;
    }
    png.tail.assign(file + pos, file + size);
    return true;
}

std::vector<std::uint8_t> pngSerialize(const PngFile& png) {
    std::vector<std::uint8_t> out(signature, signature + sizeof signature);
    for (const PngChunk& chunk : png.chunks) {
        append32(out, static_cast<std::uint32_t>(chunk.data.size()));
        // An index rather than a pointer, because the inserts below may reallocate the buffer. The
        // checksum covers type and data, but not the length.
        const std::size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        append32(out, static_cast<std::uint32_t>(
                          crc32(0, &out[typeAt], static_cast<uInt>(out.size() - typeAt))));
    }
    out.insert(out.end(), png.tail.begin(), png.tail.end());
    return out;
}

std::vector<std::uint8_t> pngJoinedImageData(const PngFile& png) {
    std::vector<std::uint8_t> joined;
    for (const PngChunk& chunk : png.chunks) {
        if (isImageData(chunk)) {
            joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return joined;
}

void pngReplaceImageData(PngFile& png, const std::vector<std::uint8_t>& data, std::size_t parts) {
    auto at = std::find_if(png.chunks.begin(), png.chunks.end(), isImageData);
    if (at == png.chunks.end()) {
        at = std::find_if(png.chunks.begin(), png.chunks.end(),
                          [](const PngChunk& chunk) { return chunk.type == "IEND"; });
    }
    const auto position = at - png.chunks.begin();
    std::vector<PngChunk> kept(png.chunks.begin(), at);
    // The added 1 makes parts * step exceed the data size, so no byte is left over: 10 bytes in 3
    // parts give step 4 and chunks of 4, 4 and 2. Short data can leave empty chunks at the end: 4
    // bytes in 3 parts give 2, 2 and 0.
    const std::size_t step = data.size() / parts + 1;
    for (std::size_t from = 0, made = 0; made < parts; ++made, from += step) {
        const std::size_t begin = std::min(from, data.size());
        const std::size_t end = std::min(from + step, data.size());
        kept.push_back({"IDAT", std::vector<std::uint8_t>(data.begin() + static_cast<long>(begin),
                                                          data.begin() + static_cast<long>(end))});
    }
    // No IDAT chunk stands before this position, so only the rest needs filtering.
    for (auto it = png.chunks.begin() + position; it != png.chunks.end(); ++it) {
        if (!isImageData(*it)) {
            kept.push_back(*it);
        }
    }
    png.chunks = std::move(kept);
}

std::vector<std::uint8_t> pngDeflate(const std::vector<std::uint8_t>& raw, int level) {
    // The worst case for this input length, so the buffer is large enough at any level; compress2
    // then lowers size to the bytes it used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> pngInflate(const std::vector<std::uint8_t>& compressed,
                                     std::size_t limit) {
    std::vector<std::uint8_t> out(limit);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return {};
    }
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The result is not looked at: broken or cut data still gives the bytes that came out first,
    // and total_out counts them.
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

PngHeader pngReadHeader(const PngChunk& ihdr) {
    // Zeroed, so that fields a short chunk lacks read as 0; bytes past the 13th are ignored.
    std::uint8_t bytes[13] = {};
    std::copy_n(ihdr.data.begin(), std::min<std::size_t>(ihdr.data.size(), 13), bytes);
    PngHeader header;
    header.width = read32(bytes);
    header.height = read32(bytes + 4);
    header.bitDepth = bytes[8];
    header.colorType = bytes[9];
    header.compression = bytes[10];
    header.filter = bytes[11];
    header.interlace = bytes[12];
    return header;
}

PngChunk pngHeaderChunk(const PngHeader& header) {
    PngChunk ihdr{"IHDR", {}};
    append32(ihdr.data, header.width);
    append32(ihdr.data, header.height);
    ihdr.data.insert(ihdr.data.end(), {header.bitDepth, header.colorType, header.compression,
                                       header.filter, header.interlace});
    return ihdr;
}

std::size_t pngRawSize(const PngHeader& header) {
    // Past this many pixels a side the size is of no use but to say so, and
    // would overflow 64 bits.
    constexpr std::uint64_t hugeSide = 1u << 24;
    // Indexed by colour type. Types 1 and 5 do not exist and have 0 channels, which makes the size
    // 0 below.
    static const int channelsByType[] = {1, 0, 3, 1, 2, 0, 4};
    const int channels = header.colorType < 7 ? channelsByType[header.colorType] : 0;
    const int depth = header.bitDepth;
    if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) {
        return 0;
    }
    const std::uint64_t bitsPerPixel = static_cast<std::uint64_t>(channels * depth);
    auto passSize = [&](std::uint64_t width, std::uint64_t height) -> std::uint64_t {
        // Each row is rounded up to whole bytes and has one filter byte in front: 3 pixels of 24
        // bits take 9 + 1 bytes, so two such rows take 20. An empty pass has no rows, hence no
        // filter bytes either.
        return width == 0 || height == 0 ? 0 : height * ((width * bitsPerPixel + 7) / 8 + 1);
    };
    const std::uint64_t w = header.width, h = header.height;
    if (w > hugeSide || h > hugeSide) {
        return SIZE_MAX;
    }
    if (header.interlace == 0) {
        return static_cast<std::size_t>(passSize(w, h));
    }
    // Adam7: each pass's first column and row, and its steps.
    static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    // A 3x2 image of 24-bit pixels has one pixel in each of passes 0, 3 and 5 (4 bytes each) and a
    // row of three in pass 6 (10 bytes): 22 in total, against 20 without interlacing.
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        // The columns or rows a pass reaches, rounded up: size 3, first 1, every 2 gives (2 + 1) /
        // 2 = 1. The test keeps the unsigned subtraction from wrapping when the pass starts beyond
        // the image.
        const auto count = [](std::uint64_t size, int first, int every) -> std::uint64_t {
            return size > static_cast<std::uint64_t>(first)
                       ? (size - static_cast<std::uint64_t>(first) +
                          static_cast<std::uint64_t>(every) - 1) /
                             static_cast<std::uint64_t>(every)
                       : 0;
        };
        total += passSize(count(w, start[pass][0], step[pass][0]),
                          count(h, start[pass][1], step[pass][1]));
    }
    return static_cast<std::size_t>(total);
}
