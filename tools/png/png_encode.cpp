/*
 * Turns an in-memory image into PNG bytes with libpng and can rewrite chunk checksums in finished
 * bytes. encodePng lets an image through isValid before writeWithLibpng sees it, because the row
 * pointers and colour key there are computed from sizes that are not checked again. libpng hands
 * its output piece by piece to appendToVector, which collects it in encodePng's vector.
 * writePngFile puts the result on disk, while repairPngCrcs works on bytes alone and needs no
 * libpng state.
 */
#include "tools/png/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>

namespace {

// Samples per pixel for a colour type, or 0 if the type does not exist.
int channelCount(int colorType) {
    // colorType is a plain int in PngImage, so values outside the enum, such as 1 or 5, can arrive
    // here and get 0, which isValid turns into a refusal.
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

// libpng writes what it is given, palette indices past the palette and
// transparency of the wrong size included; such files are no test fixtures.
bool isValid(const PngImage& img) {
    if (img.width <= 0 || img.height <= 0) {
        return false;
    }
    const int channels = channelCount(img.colorType);
    if (channels == 0) {
        return false;
    }
    const bool packed = img.bitDepth == 1 || img.bitDepth == 2 || img.bitDepth == 4;
    if (img.bitDepth != 8 && !(img.bitDepth == 16 && img.colorType != kPngPalette) &&
        !(packed && (img.colorType == kPngGrey || img.colorType == kPngPalette))) {
        return false;
    }
    // (bitDepth + 7) / 8 is 1 byte for depths up to 8 and 2 for 16, so a 3 by 2 RGB image at 16
    // bits needs 3 * 2 * 6 = 36 bytes.
    const std::uint64_t total = static_cast<std::uint64_t>(img.width) *
                                static_cast<std::uint64_t>(img.height) *
                                static_cast<std::uint64_t>(channels * ((img.bitDepth + 7) / 8));
    if (img.pixels.size() != total) {
        return false;
    }
    for (std::uint8_t sample : img.pixels) {
        // At depth 2 a sample of 3 shifts down to 0 and passes, while 4 leaves 1 and is refused.
        if (packed && sample >> img.bitDepth != 0) {
            return false;
        }
    }
    const std::size_t trns = img.transparency.size();
    switch (img.colorType) {
    case kPngPalette: {
        const std::size_t entries = img.palette.size() / 3;
        if (img.palette.size() % 3 != 0 || entries == 0 || entries > 256 || trns > entries) {
            return false;
        }
        for (std::uint8_t index : img.pixels) {
            if (index >= entries) {
                return false;
            }
        }
        return true;
    }
    // The sizes are in bytes, two for each 16-bit sample. Types with their own alpha channel fall
    // to the default and may have no tRNS data.
    case kPngGrey:
        return trns == 0 || trns == 2;
    case kPngRgb:
        return trns == 0 || trns == 6;
    default:
        return trns == 0;
    }
}

// Reads the i-th big-endian sample: bytes 1, 2 give 1 * 256 + 2 = 258. The caller must make sure
// that 2 * i + 1 is within the vector.
png_uint_16 sample16(const std::vector<std::uint8_t>& bytes, std::size_t i) {
    return static_cast<png_uint_16>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

// libpng's write callback; the io pointer is the vector registered with png_set_write_fn.
void appendToVector(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A null flush callback would make libpng fall back to its stdio one, which takes the io pointer
// for a FILE.
void flushNothing(png_structp) {}

// Runs libpng's writer; false when it reported an error.
bool writeWithLibpng(png_structp png, png_infop info, const PngImage& img,
                     std::vector<std::uint8_t>& out) {
    // libpng reports an error by a longjmp back to the setjmp below. All
    // it reads is made before that point and nothing here changes after it,
    // so the jump skips no construction and leaves no local half-changed.
    std::vector<png_bytep> rows(static_cast<std::size_t>(img.height));
    // Divides evenly, since isValid made the size a multiple of the height: 36 bytes in 3 rows are
    // 12 each.
    const std::size_t rowBytes = img.pixels.size() / rows.size();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // The cast is needed because png_write_image takes pointers to non-const rows.
        rows[y] = const_cast<png_bytep>(img.pixels.data() + y * rowBytes);
    }
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < img.palette.size(); i += 3) {
        palette.push_back({img.palette[i], img.palette[i + 1], img.palette[i + 2]});
    }
    png_color_16 colourKey{};
    if (img.colorType == kPngGrey && !img.transparency.empty()) {
        colourKey.gray = sample16(img.transparency, 0);
    } else if (img.colorType == kPngRgb && !img.transparency.empty()) {
        colourKey.red = sample16(img.transparency, 0);
        colourKey.green = sample16(img.transparency, 1);
        colourKey.blue = sample16(img.transparency, 2);
    }

    // Returns 0 when first called and non-zero after a libpng error. By then out may hold part of
    // a file, which encodePng throws away.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width),
                 static_cast<png_uint_32>(img.height), img.bitDepth, img.colorType,
                 img.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (img.colorType == kPngPalette) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (!img.transparency.empty()) {
            png_set_tRNS(png, info, img.transparency.data(),
                         static_cast<int>(img.transparency.size()), nullptr);
        }
    } else if (!img.transparency.empty()) {
        png_set_tRNS(png, info, nullptr, 0, &colourKey);
    }
    if (img.gamma > 0) {
        png_set_gAMA(png, info, img.gamma);
    }
    // Writes the chunks that come before the image data, so the header, palette, transparency and
    // gamma must be set by now.
    png_write_info(png, info);
    // Samples of fewer than 8 bits come a byte each.
    png_set_packing(png);
    // Makes the seven Adam7 passes itself when interlacing is on, so it gets the full rows just
    // once.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> encodePng(const PngImage& img) {
    if (!isValid(img)) {
        return {};
    }
    // With no error handlers given, libpng uses its own, which jumps to the setjmp in
    // writeWithLibpng.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> out;
    const bool written = info != nullptr && writeWithLibpng(png, info, img, out);
    // Reached on success and failure alike; it accepts null pointers, so a failed creation needs
    // no branch.
    png_destroy_write_struct(&png, &info);
    return written ? out : std::vector<std::uint8_t>();
}

bool writePngFile(const char* path, const PngImage& image) {
    const std::vector<std::uint8_t> bytes = encodePng(image);
    // Checked before fopen, so an invalid image does not truncate a file already at path.
    if (bytes.empty()) {
        return false;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        return false;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what stdio still buffers, so a full disk may show only here. It runs even
    // after a short write, to release the handle.
    const bool closed = std::fclose(f) == 0;
    return wrote && closed;
}

void repairPngCrcs(std::vector<std::uint8_t>& file) {
    std::size_t pos = 8;
    // The first test keeps the unsigned subtraction from wrapping when the file is shorter than
    // the signature. 12 bytes are the least a chunk takes: length, type and CRC, 4 each.
    while (pos <= file.size() && file.size() - pos >= 12) {
        const std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                                   std::size_t{file[pos + 2]} << 8 | file[pos + 3];
        // Compares with what is left instead of adding to pos, so a huge damaged length cannot
        // wrap round.
        if (length > file.size() - pos - 12) {
            return;
        }
        // The CRC covers type and data but not the length field. For a 13-byte IHDR at pos 8, that
        // is 17 bytes from 12; the CRC goes to 29..32 and the next chunk starts at 33.
        const uLong crc = crc32(0, file.data() + pos + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) {
            file[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        pos += length + 12;
    }
}
