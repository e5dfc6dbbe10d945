/*
 * Maps an XWD image file into memory and works out mean colours of rectangles in it. open() maps
 * the file, has parseXwdHeader check the header and fill in the layout, and derives a shift and a
 * maximum from each colour mask. average() reads pixels straight from the mapping using those
 * values, so it needs an open() that returned true. The header is read only in open(), while the
 * pixels are read anew on each call.
 */
#include "xwd_screen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vpad {
namespace {

// The fixed part of the header: 25 unsigned 32-bit fields, then the window's
// name, all counted by the first field.
enum Field {
    // The values are word indexes, so a field starts at byte 4 * index: BitsPerPixel is 11 and
    // lies at byte 44.
    HeaderSize,
    FileVersion,
    PixmapFormat,
    PixmapDepth,
    PixmapWidth,
    PixmapHeight,
    XOffset,
    ByteOrder,
    BitmapUnit,
    BitmapBitOrder,
    BitmapPad,
    BitsPerPixel,
    BytesPerLine,
    VisualClass,
    RedMask,
    GreenMask,
    BlueMask,
    BitsPerRgb,
    ColormapEntries,
    ColourCount,
    // Set by hand because the last five words, 20 to 24, have no names here.
    FieldCount = 25
};
constexpr std::uint32_t XWD_VERSION = 7;
constexpr std::uint32_t Z_PIXMAP = 2;
constexpr std::uint32_t TRUE_COLOR = 4;
constexpr std::uint32_t DIRECT_COLOR = 5;
constexpr size_t COLOUR_ENTRY_SIZE = 12;
constexpr std::uint32_t MAX_SIDE = 16384;

std::uint32_t readWord(const unsigned char* p, bool msbFirst) {
    if (msbFirst) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               std::uint32_t{p[3]};
    }
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
           std::uint32_t{p[0]};
}

// The mask must not be 0, or the loop would not end; parseXwdHeader refuses such masks. 0xff00
// gives 8.
int lowestBit(std::uint32_t mask) {
    int shift = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

// XWD headers are written most significant byte first; a writer that kept its
// own little-endian order is recognised by the version field.
bool parseXwdHeader(const unsigned char* data, size_t size, XwdLayout& layout, std::string& error) {
    if (size < FieldCount * 4) {
        error = "too short for an XWD header";
        return false;
    }
    bool big = true;
    // The two readings cannot be confused: a 7 in the other byte order reads as 0x07000000.
    if (readWord(data + FileVersion * 4, true) != XWD_VERSION) {
        big = false;
        if (readWord(data + FileVersion * 4, false) != XWD_VERSION) {
            error = "not an XWD file of version 7";
            return false;
        }
    }
    std::uint32_t f[FieldCount];
    for (int i = 0; i < FieldCount; ++i) {
        f[i] = readWord(data + i * 4, big);
    }
    const std::uint32_t bits = f[BitsPerPixel];
    if (f[PixmapFormat] != Z_PIXMAP ||
        (f[VisualClass] != TRUE_COLOR && f[VisualClass] != DIRECT_COLOR) ||
        (bits != 16 && bits != 24 && bits != 32) || f[RedMask] == 0 || f[GreenMask] == 0 ||
        f[BlueMask] == 0) {
        error = "not a true-colour image of 16, 24 or 32 bits per pixel";
        return false;
    }
    // Limits well above any screen keep the sums below within a 32-bit size_t.
    if (f[PixmapWidth] == 0 || f[PixmapHeight] == 0 || f[PixmapWidth] > MAX_SIDE ||
        f[PixmapHeight] > MAX_SIDE || f[BytesPerLine] < f[PixmapWidth] * (bits / 8) ||
        f[BytesPerLine] > MAX_SIDE * 4 || f[HeaderSize] < FieldCount * 4 || f[HeaderSize] > 65536 ||
        f[ColourCount] > 65536) {
        error = "impossible image size in the XWD header";
        return false;
    }
    // The pixels follow the colour table: a 100-byte header and 256 colours put them at 100 + 256
    // * 12 = 3172.
    const size_t offset = size_t{f[HeaderSize]} + size_t{f[ColourCount]} * COLOUR_ENTRY_SIZE;
    const size_t needed = offset + size_t{f[BytesPerLine]} * f[PixmapHeight];
    if (needed > size) {
        error = "the XWD file is shorter than its pixels";
        return false;
    }
    // The layout is written only after every check has passed, so a refused header leaves it as it
    // was.
    layout.width = static_cast<int>(f[PixmapWidth]);
    layout.height = static_cast<int>(f[PixmapHeight]);
    layout.pixelOffset = offset;
    layout.bytesPerLine = f[BytesPerLine];
    layout.bytesPerPixel = static_cast<int>(bits / 8);
    // The pixels' byte order is a field of its own and may differ from the header's, held in big.
    layout.msbFirst = f[ByteOrder] != 0;
    layout.masks[0] = f[RedMask];
    layout.masks[1] = f[GreenMask];
    layout.masks[2] = f[BlueMask];
    return true;
}

XwdScreen::~XwdScreen() {
    if (map_ != nullptr) {
        munmap(const_cast<unsigned char*>(map_), mapSize_);
    }
}

bool XwdScreen::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        // The message is built before close(), which may change errno.
        error = path + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Shared, so that the server's later drawing shows through.
    void* map = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The mapping stays valid without the descriptor.
    close(fd);
    if (map == MAP_FAILED) {
        error = path + ": cannot map it into memory";
        return false;
    }
    // Stored before the header is parsed, so the destructor unmaps the file even when the header
    // is refused.
    map_ = static_cast<const unsigned char*>(map);
    mapSize_ = size;
    if (!parseXwdHeader(map_, mapSize_, layout_, error)) {
        error = path + ": " + error;
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        // For example, a mask of 0xf800 gives shift 11 and maximum 31.
        shifts_[c] = lowestBit(layout_.masks[c]);
        maxima_[c] = layout_.masks[c] >> shifts_[c];
    }
    return true;
}

Rgb XwdScreen::average(int x0, int y0, int x1, int y1) const {
    // 64 bits, as a large rectangle overflows 32: 16384 * 16384 pixels of 255 sum to about 68
    // billion.
    std::uint64_t sums[3] = {};
    const int bytes = layout_.bytesPerPixel;
    for (int y = y0; y < y1; ++y) {
        // Each row is located by bytesPerLine, as rows may be padded beyond their pixels.
        const unsigned char* p = map_ + layout_.pixelOffset +
                                 static_cast<size_t>(y) * layout_.bytesPerLine +
                                 static_cast<size_t>(x0 * bytes);
        for (int x = x0; x < x1; ++x, p += bytes) {
            std::uint32_t pixel = 0;
            for (int i = 0; i < bytes; ++i) {
                // Bytes are taken most significant first: a 4-byte pixel stored low byte first is
                // read as p[3], p[2], p[1], p[0].
                const int at = layout_.msbFirst ? i : bytes - 1 - i;
                pixel = pixel << 8 | p[at];
            }
            for (int c = 0; c < 3; ++c) {
                sums[c] += (pixel & layout_.masks[c]) >> shifts_[c];
            }
        }
    }
    const std::uint64_t count =
        static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
    std::uint8_t out[3];
    // Scales each mean from 0..maximum to 0..255. One pixel of 16 with maximum 31 gives (16 * 255
    // + 15) / 31 = 132.
    for (int c = 0; c < 3; ++c) {
        // Rounded, so a plain colour comes back exactly.
        out[c] = static_cast<std::uint8_t>((sums[c] * 255 + count * maxima_[c] / 2) /
                                           (count * maxima_[c]));
    }
    return Rgb{out[0], out[1], out[2]};
}

} // namespace vpad
