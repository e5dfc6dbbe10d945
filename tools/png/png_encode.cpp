#include "tools/png/png_encode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    // Table for the reflected IEEE polynomial, built once; the table is the
    // only state and it never changes after construction.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Running Adler-32 over the uncompressed zlib payload.
struct Adler32 {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    void add(std::uint8_t byte) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    std::uint32_t value() const { return (b << 16) | a; }
};

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[4],
              const std::vector<std::uint8_t>& data) {
    putU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crcStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putU32(out, crc32(out.data() + crcStart, out.size() - crcStart));
}

// Samples per pixel for a colour type, or 0 if the type does not exist.
int channelCount(int colorType) {
    switch (colorType) {
    case kPngGrey:
    case kPngPalette:
        return 1;
    case kPngGreyAlpha:
        return 2;
    case kPngRgb:
        return 3;
    case kPngRgba:
        return 4;
    default:
        return 0;
    }
}

bool isValid(const PngImage& img) {
    if (img.width <= 0 || img.height <= 0) {
        return false;
    }
    const int channels = channelCount(img.colorType);
    if (channels == 0) {
        return false;
    }
    if (img.bitDepth != 8 && !(img.bitDepth == 16 && img.colorType != kPngPalette)) {
        return false;
    }
    // Everything goes into one IDAT chunk, whose length field must stay below
    // 2^31; a 1 GiB cap leaves room for filter bytes and block headers.
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(img.width) *
                                   static_cast<std::uint64_t>(channels * img.bitDepth / 8);
    const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(img.height);
    if (total > (std::uint64_t{1} << 30) || img.pixels.size() != total) {
        return false;
    }
    const std::size_t trns = img.transparency.size();
    switch (img.colorType) {
    case kPngPalette: {
        const std::size_t entries = img.palette.size() / 3;
        if (img.palette.size() % 3 != 0 || entries == 0 || entries > 256 || trns > entries) {
            return false;
        }
        // Every index must name an existing entry, or decoders reject the file.
        for (std::uint8_t index : img.pixels) {
            if (index >= entries) {
                return false;
            }
        }
        return true;
    }
    case kPngGrey:
        return trns == 0 || trns == 2;
    case kPngRgb:
        return trns == 0 || trns == 6;
    default:
        return trns == 0;
    }
}

// One pass of an image: the pixels at (x0 + i * dx, y0 + j * dy).
struct Pass {
    int x0, y0, dx, dy;
};

// Adam7's seven passes, in file order.
const std::vector<Pass> adam7 = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Appends the filtered rows of one pass; a pass that holds no pixel has no
// rows at all, not even filter bytes.
void appendPass(std::vector<std::uint8_t>& raw, const PngImage& img, std::size_t pixelBytes,
                const Pass& pass) {
    if (pass.x0 >= img.width || pass.y0 >= img.height) {
        return;
    }
    for (int y = pass.y0; y < img.height; y += pass.dy) {
        raw.push_back(0);
        for (int x = pass.x0; x < img.width; x += pass.dx) {
            const auto pixel =
                img.pixels.begin() +
                static_cast<std::ptrdiff_t>(
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                     static_cast<std::size_t>(x)) *
                    pixelBytes);
            raw.insert(raw.end(), pixel, pixel + static_cast<std::ptrdiff_t>(pixelBytes));
        }
    }
}

} // namespace

std::vector<std::uint8_t> encodePng(const PngImage& img) {
    if (!isValid(img)) {
        return {};
    }
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> ihdr;
    putU32(ihdr, static_cast<std::uint32_t>(img.width));
    putU32(ihdr, static_cast<std::uint32_t>(img.height));
    ihdr.push_back(static_cast<std::uint8_t>(img.bitDepth));
    ihdr.push_back(static_cast<std::uint8_t>(img.colorType));
    ihdr.push_back(0);                      // compression: deflate
    ihdr.push_back(0);                      // filter method 0
    ihdr.push_back(img.interlaced ? 1 : 0); // Adam7 or none
    putChunk(out, "IHDR", ihdr);

    if (img.colorType == kPngPalette) {
        putChunk(out, "PLTE", img.palette);
    }
    if (!img.transparency.empty()) {
        putChunk(out, "tRNS", img.transparency);
    }

    // The zlib payload is the rows of every pass, each row prefixed with
    // filter type 0 (None). A plain image is one pass over every pixel.
    const std::size_t pixelBytes = img.pixels.size() / static_cast<std::size_t>(img.width) /
                                   static_cast<std::size_t>(img.height);
    std::vector<std::uint8_t> raw;
    raw.reserve(img.pixels.size() + 2 * static_cast<std::size_t>(img.height) * 8);
    for (const Pass& pass : img.interlaced ? adam7 : std::vector<Pass>{{0, 0, 1, 1}}) {
        appendPass(raw, img, pixelBytes, pass);
    }

    // zlib stream: header (deflate, 32K window, no dictionary, check bits
    // making 0x7801 a multiple of 31), stored blocks of at most 65535 bytes,
    // then the big-endian Adler-32 of the uncompressed data.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    Adler32 adler;
    std::size_t pos = 0;
    do {
        const std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0); // BFINAL bit, BTYPE 00 (stored)
        z.push_back(static_cast<std::uint8_t>(len));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(~len));
        z.push_back(static_cast<std::uint8_t>(~len >> 8));
        for (std::size_t i = pos; i < pos + len; ++i) {
            z.push_back(raw[i]);
            adler.add(raw[i]);
        }
        pos += len;
    } while (pos < raw.size());
    putU32(z, adler.value());
    putChunk(out, "IDAT", z);

    putChunk(out, "IEND", {});
    return out;
}

bool writePngFile(const char* path, const PngImage& image) {
    const std::vector<std::uint8_t> bytes = encodePng(image);
    if (bytes.empty()) {
        return false;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        return false;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return wrote && closed;
}

void repairPngCrcs(std::vector<std::uint8_t>& file) {
    std::size_t pos = 8;
    while (pos <= file.size() && file.size() - pos >= 12) {
        const std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                                   std::size_t{file[pos + 2]} << 8 | file[pos + 3];
        if (length > file.size() - pos - 12) {
            return;
        }
        const std::uint32_t crc = crc32(file.data() + pos + 4, length + 4);
        for (int i = 0; i < 4; ++i) {
            file[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        pos += length + 12;
    }
}
