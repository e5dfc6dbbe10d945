#include "glyph_files.h"

#include "blank_png.h"
#include "display_check.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The colours of the test strips: different in every row and column, with
// magenta, the transparent colour, sprinkled in.
Rgb stripColour(int x, int y) {
    if ((x * 3 + y) % 11 == 0) {
        return {255, 0, 255};
    }
    return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 + 40),
            static_cast<std::uint8_t>(x ^ (y * 3))};
}

constexpr int PALETTE_ENTRIES = 16;

int paletteIndex(int x, int y) {
    return (x + 2 * y) % PALETTE_ENTRIES;
}
} // namespace

Rgb Strip::colour(int x, int y) const {
    switch (kind) {
    case Kind::Grey8: {
        const std::uint8_t grey = static_cast<std::uint8_t>(x * 7 + y * 13);
        return {grey, grey, grey};
    }
    case Kind::Palette:
    case Kind::PaletteWithTransparency:
        return stripColour(paletteIndex(x, y), 0);
    default:
        return stripColour(x, y);
    }
}

PngImage Strip::image() const {
    PngImage png;
    png.width = width;
    png.height = height;
    png.interlaced = interlaced;
    png.colorType = kind == Kind::Grey8                 ? kPngGrey
                    : kind == Kind::RgbaClearBackground ? kPngRgba
                    : kind == Kind::Palette || kind == Kind::PaletteWithTransparency
                        ? kPngPalette
                        : kPngRgb;
    png.bitDepth = kind == Kind::Rgb16 ? 16 : 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            switch (kind) {
            case Kind::Grey8:
                png.pixels.push_back(c.g);
                break;
            case Kind::Palette:
            case Kind::PaletteWithTransparency:
                png.pixels.push_back(static_cast<std::uint8_t>(paletteIndex(x, y)));
                break;
            case Kind::Rgb16: // both bytes alike: dropping the low one gives the 8-bit value
                png.pixels.insert(png.pixels.end(), {c.r, c.r, c.g, c.g, c.b, c.b});
                break;
            case Kind::RgbaClearBackground: // a checkerboard of clear and opaque pixels
                png.pixels.insert(png.pixels.end(), {c.r, c.g, c.b,
                                                     ((x / 4 + y / 4) % 2) ? std::uint8_t{255}
                                                                           : std::uint8_t{0}});
                break;
            case Kind::Rgb8:
                png.pixels.insert(png.pixels.end(), {c.r, c.g, c.b});
                break;
            }
        }
    }
    if (png.colorType == kPngPalette) {
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            const Rgb c = stripColour(i, 0);
            png.palette.insert(png.palette.end(), {c.r, c.g, c.b});
        }
        if (kind == Kind::PaletteWithTransparency) {
            png.transparency = {255, 0, 128}; // entry 1 clear, entry 2 half
        }
    }
    return png;
}

GlyphPixels Strip::shown() const {
    const Strip strip = *this;
    return [strip](int x, int y) -> std::optional<Uint16> {
        if (x < 0 || y < 0 || x >= strip.width || y >= strip.height) {
            return std::nullopt;
        }
        const Rgb c = strip.colour(x, y);
        const Uint16 value = mapRgb(c.r, c.g, c.b);
        if (value == mapRgb(255, 0, 255)) {
            return std::nullopt;
        }
        return value;
    };
}

namespace {
const Strip fullStrip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::Rgb8};

std::vector<std::uint8_t> encoded(const Strip& strip) {
    return encodePng(strip.image());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The full strip cut after its first size bytes.
std::vector<std::uint8_t> cutAt(std::size_t size) {
    std::vector<std::uint8_t> bytes = encoded(fullStrip);
    bytes.resize(size);
    return bytes;
}

// Offset of the first chunk of the given type.
std::size_t chunkOffset(const std::vector<std::uint8_t>& bytes, const char type[4]) {
    std::size_t pos = 8;
    while (std::memcmp(&bytes[pos + 4], type, 4) != 0) {
        pos += 12 + (std::size_t{bytes[pos + 2]} << 8 | bytes[pos + 3]);
    }
    return pos;
}

// A strip cut two bytes short of the end of its first chunk of the given
// type, inside that chunk's CRC.
std::vector<std::uint8_t> cutInsideChunk(const Strip& strip, const char type[4]) {
    std::vector<std::uint8_t> bytes = encoded(strip);
    const std::size_t pos = chunkOffset(bytes, type);
    bytes.resize(pos + 12 + (std::size_t{bytes[pos + 2]} << 8 | bytes[pos + 3]) - 2);
    return bytes;
}

// A one-pixel image whose header claims the given size.
std::vector<std::uint8_t> claimingSize(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = encoded(Strip{1, 1, Kind::Rgb8});
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    repairPngCrcs(bytes);
    return bytes;
}

// The start of a one-pixel image: its signature and header, then the length
// and type of an ancillary chunk that claims the given length.
std::vector<std::uint8_t> claimingChunk(std::uint32_t claimed) {
    std::vector<std::uint8_t> bytes = encoded(Strip{1, 1, Kind::Rgb8});
    bytes.resize(8 + 25);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(claimed >> (24 - 8 * i)));
    }
    bytes.insert(bytes.end(), {'t', 'E', 'X', 't'});
    return bytes;
}

// The bytes, then a hole up to the given size: a sparse file, taking no room
// on the disk, that reads as zeros after the bytes.
FileMaker sparseFile(std::vector<std::uint8_t> (*bytes)(), std::int64_t size) {
    return [bytes, size](const std::string& path) {
        writeBytes(path, bytes());
        ASSERT_EQ(truncate64(path.c_str(), size), 0);
    };
}

// A process whose environment, as /proc/PID/environ shows it, starts with the
// given bytes (each NUL in them ends one of its strings) and goes on for a
// megabyte more. It sleeps until the test process ends.
pid_t processWithEnvironment(const std::vector<std::uint8_t>& start) {
    std::vector<std::string> strings(1);
    for (std::uint8_t byte : start) {
        if (byte == 0) {
            strings.emplace_back();
        } else {
            strings.back() += static_cast<char>(byte);
        }
    }
    for (int i = 0; i < 10; ++i) {
        strings.push_back("PADDING=" + std::string(100000, 'x'));
    }
    std::vector<char*> environment;
    for (std::string& string : strings) {
        environment.push_back(string.data());
    }
    environment.push_back(nullptr);
    char sleep[] = "sleep", forever[] = "infinity";
    char* arguments[] = {sleep, forever, nullptr};
    // The pipe closes on the exec: until then /proc shows this process's environment.
    int execed[2];
    if (pipe2(execed, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execve("/bin/sleep", arguments, environment.data());
        _exit(127);
    }
    close(execed[1]);
    char ignored;
    while (read(execed[0], &ignored, 1) > 0) {
    }
    close(execed[0]);
    return pid;
}

// A BMP file: its two headers, then the given pixel rows.
std::vector<std::uint8_t> bmpFile(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                  const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> file = {'B', 'M'};
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    put(54 + static_cast<std::uint32_t>(rows.size()), 4);
    put(0, 4);
    put(54, 4); // where the rows start
    put(40, 4); // the size of this header
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2); // planes
    put(bitCount, 2);
    put(0, 4); // no compression
    put(static_cast<std::uint32_t>(rows.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

// A strip as a 24-bit BMP: rows bottom-up, or top-down as a negative height
// says, each padded to four bytes.
std::vector<std::uint8_t> bmpStrip(const Strip& strip, bool topDown) {
    std::vector<std::uint8_t> rows;
    for (int r = 0; r < strip.height; ++r) {
        const int y = topDown ? r : strip.height - 1 - r;
        for (int x = 0; x < strip.width; ++x) {
            const Rgb c = strip.colour(x, y);
            rows.insert(rows.end(), {c.b, c.g, c.r});
        }
        rows.resize((rows.size() + 3) / 4 * 4);
    }
    return bmpFile(strip.width, topDown ? -strip.height : strip.height, 24, rows);
}

// Offset of the first byte after the IDAT chunk's data: its CRC.
std::size_t imageDataCrc(const std::vector<std::uint8_t>& bytes) {
    const std::size_t idat = 8 + 25; // after the signature and IHDR
    const std::size_t length = std::size_t{bytes[idat]} << 24 | std::size_t{bytes[idat + 1]} << 16 |
                               std::size_t{bytes[idat + 2]} << 8 | bytes[idat + 3];
    return idat + 8 + length;
}

GlyphFileCase file(const char* name, std::function<std::vector<std::uint8_t>()> bytes,
                   std::optional<Strip> strip = std::nullopt) {
    return {name, [bytes](const std::string& path) { writeBytes(path, bytes()); }, strip};
}

GlyphFileCase image(const char* name, const Strip& strip) {
    return file(
        name, [strip] { return encoded(strip); }, strip);
}

const std::size_t fullSize = encoded(fullStrip).size();

} // namespace

void PrintTo(const GlyphFileCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<GlyphFileCase>& glyphFileCases() {
    static const std::vector<GlyphFileCase> cases = {
    file("ZeroBytes", [] { return std::vector<std::uint8_t>(); }),
    file("CutInSignature", [] { return cutAt(4); }),
    file("CutAfterSignature", [] { return cutAt(8); }),
    file("CutInHeader", [] { return cutAt(20); }),
    file("CutBeforeImageData", [] { return cutAt(33); }),
    file("CutInImageData", [] { return cutAt(fullSize / 2); }),
    // libpng, given nothing more to read, went round this chunk for ever.
    file("CutInTransparencyChunk",
         [] {
             return cutInsideChunk({GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::PaletteWithTransparency},
                                   "tRNS");
         }),
    // All of the image is there, only the end marker is not: a true success.
    file(
        "CutBeforeEndChunk", [] { return cutAt(fullSize - 12); }, fullStrip),
    file(
        "CutInEndChunk", [] { return cutAt(fullSize - 2); }, fullStrip),
    file("BadImageDataCrc",
         [] {
             std::vector<std::uint8_t> bytes = encoded(fullStrip);
             bytes[imageDataCrc(bytes)] ^= 0x40;
             return bytes;
         }),
    file("BadHeaderCrc",
         [] {
             std::vector<std::uint8_t> bytes = encoded(fullStrip);
             bytes[29 + 2] ^= 0x01; // IHDR's CRC
             return bytes;
         }),
    file("NotAnImage",
         [] {
             const std::string text = "00:00:00 is what this file is not\n";
             return std::vector<std::uint8_t>(text.begin(), text.end());
         }),
    {"DirectoryInItsPlace", [](const std::string& path) { mkdir(path.c_str(), 0700); },
     std::nullopt},
    // Opened the usual way, it waited for a writer before the first frame;
    // read, it would wait for the writer, which this process keeps and never
    // writes with.
    {"FifoWithASilentWriter",
     [](const std::string& path) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         ASSERT_GE(open(path.c_str(), O_RDWR | O_CLOEXEC), 0);
     },
     std::nullopt},
    // A regular file of size 0, as every file of /proc says, that holds a PNG
    // file's start with a chunk claiming 2 GiB, then a megabyte of the rest of
    // the environment: read, it kept the program reading for seconds. The
    // same rule refuses /proc/kmsg, whose reads wait for the kernel's messages
    // (and take them from whoever else reads them).
    {"ProcFileOfSizeZero",
     [](const std::string& path) {
         const pid_t pid = processWithEnvironment(claimingChunk(0x7FFFFFFF));
         ASSERT_GT(pid, 0);
         ASSERT_EQ(symlink(("/proc/" + std::to_string(pid) + "/environ").c_str(), path.c_str()), 0);
     },
     std::nullopt},
    // Sparse files beyond the bound on a glyph file's size, each with a
    // chunk claiming 2 GiB: the first looked empty through SDL's int offset,
    // and the second holds its chunk, which the program read for 19 s.
    {"SparseFileOf4GiB",
     sparseFile([] { return claimingChunk(0x7FFFFFFF); }, std::int64_t{1} << 32), std::nullopt},
    {"SparseFileJustUnder2GiB",
     sparseFile([] { return claimingChunk(0x7FFFFFFF - 8 - 25 - 12); }, 0x7FFFFFFF), std::nullopt},
    // Within the bound, a chunk claiming more than the file holds: the chunk
    // walk refuses it before the megabyte that is there is read.
    {"ChunkBeyondTheEndOfAMegabyte", sparseFile([] { return claimingChunk(0x7FFFFFFF); }, 1 << 20),
     std::nullopt},
    // Cut inside the length of the chunk after an ancillary chunk: read
    // without zeros past the end of the file, it kept the loader going for
    // ever.
    file("CutInChunkLengthAfterTransparencyChunk",
         [] {
             std::vector<std::uint8_t> bytes =
                 encoded({GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::PaletteWithTransparency});
             bytes.resize(chunkOffset(bytes, "tRNS") + 12 + 3 + 2);
             return bytes;
         }),
    file("HugeDimensions", [] { return claimingSize(100000, 100000); }),
    // Whole and valid, 9 MB: decoding it took tens of seconds and gigabytes.
    file("HugeButValid", [] { return blankRgbaPng(16383, 32767); }),
    file("LargeDimensionsWithoutTheData", [] { return claimingSize(16000, 30000); }),
    file("ZeroWidth", [] { return claimingSize(0, 55); }),
    // Other formats than PNG fail to load: SDL_image's readers for them do
    // not survive broken files. The first three crashed the program, or were
    // taken for images without any pixels.
    file("GifOfZeroRows",
         [] {
             return std::vector<std::uint8_t>{
                 'G', 'I', 'F', '8', '9', 'a', 2,   0,   2,  0,    0xA1, 0,    0, 255,
                 0,   255, 0,   0,   0,   255, 255, 255, 10, 200,  30,   0x2C, 0, 0,
                 0,   0,   2,   0,   0,   0,   0,   2,   3,  0x84, 0x1D, 0x05, 0, 0x3B};
         }),
    file("BmpOfImpossibleHeight",
         [] { return bmpFile(1, INT32_MIN, 24, std::vector<std::uint8_t>(4)); }),
    file("BmpOfUnknownDepth", [] { return bmpFile(2, 2, 55297, std::vector<std::uint8_t>(64)); }),
    file("BmpStrip", [] { return bmpStrip(fullStrip, false); }),
    file("TopDownBmpStrip", [] { return bmpStrip(fullStrip, true); }),
    image("OnePixel", Strip{1, 1, Kind::Rgb8}),
    image("NarrowStrip", Strip{200, GLYPH_HEIGHT, Kind::Rgb8}),
    image("ShortStrip", Strip{GLYPH_WIDTH * 11, 30, Kind::Rgb8}),
    image("FullStrip", fullStrip),
    image("Oversized", Strip{1000, 300, Kind::Rgb8}),
    // The loader takes pictures of up to 2^20 pixels; 17 x 61681 is one more.
    image("AtTheSizeBound", Strip{1024, 1024, Kind::Rgb8}),
    file("OnePixelBeyondTheSizeBound",
         [] {
             return encoded(Strip{17, 61681, Kind::Rgb8});
         }),
    image("SixteenBitDepth", Strip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::Rgb16}),
    image("Greyscale", Strip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::Grey8}),
    image("Interlaced", Strip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::Rgb8, true}),
    image("Paletted", Strip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::Palette}),
    image("PalettedWithTransparentEntries",
          Strip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::PaletteWithTransparency}),
    image("RgbaWithClearBackground",
          Strip{GLYPH_WIDTH * 11, GLYPH_HEIGHT, Kind::RgbaClearBackground}),
};
    return cases;
}
