/*
 * Changes PNG files for a fuzzer at the level of chunks, so that most results still have a valid
 * structure and get further into a decoder than random bytes would. pngMutate parses the input,
 * lets a Mutation make one change on a copy, and writes the serialized result back over the input
 * if it fits. pngCrossOver joins the front of one file to the back of another. The choices made
 * here come from generators started with the caller's seed; byte-level changes are left to
 * libFuzzer's own mutator.
 */
#include "png_mutator.h"

#include "png_chunks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Defined by libFuzzer itself. It changes the bytes in place and returns the new size, at most
// maxSize.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {
// Decompressed image data is kept below this, so that a run stays quick.
constexpr std::size_t rawLimit = 256 * 1024;

// One random change to a file. It works on the caller's PngFile through a reference, so that
// object must outlive it.
class Mutation {
  public:
    Mutation(PngFile& png, unsigned int seed) : png(png), random(seed) {}

    void apply() {
        // A number from 0 to 99, so the bounds below are running percentages: 15 for the header,
        // 30 for image data, 20 for a chunk's bytes, 15 for an insertion, then 7, 6 and 7 for
        // dropping, duplicating and moving.
        const int pick = number(100);
        if (pick < 15) {
            changeHeader();
        } else if (pick < 45) {
            // Two times in three the data is fitted to the header; otherwise its length may
            // disagree with it.
            changeImageData(number(3) != 0);
        } else if (pick < 65) {
            changeChunk();
        } else if (pick < 80) {
            insertChunk();
        } else if (pick < 87) {
            dropChunk();
        } else if (pick < 93) {
            duplicateChunk();
        } else {
            moveChunk();
        }
    }

  private:
    PngFile& png;
    std::minstd_rand random;

    // From 0 to below - 1; below must be positive. index does the same for sizes, and gives 0 for
    // an empty range instead of dividing by zero.
    int number(int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); }
    std::size_t index(std::size_t below) { return below == 0 ? 0 : random() % below; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(random()); }

    std::vector<std::uint8_t> bytes(std::size_t count) {
        std::vector<std::uint8_t> out(count);
        std::generate(out.begin(), out.end(), [this] { return byte(); });
        return out;
    }

    // libFuzzer's byte mutations, on one piece of the file.
    void mutateBytes(std::vector<std::uint8_t>& piece, std::size_t room) {
        const std::size_t size = piece.size();
        // The vector is grown first because the mutator writes in place and may lengthen the data.
        // It is told the old size, so the added zeros count only as room, and the second resize
        // trims to what it returned.
        piece.resize(std::max(size + room, std::size_t{1}));
        piece.resize(LLVMFuzzerMutate(piece.data(), size, piece.size()));
    }

    // Points into png.chunks, so it is invalid once chunks are inserted, erased or replaced.
    PngChunk* header() {
        auto found = std::find_if(png.chunks.begin(), png.chunks.end(),
                                  [](const PngChunk& chunk) { return chunk.type == "IHDR"; });
        return found == png.chunks.end() ? nullptr : &*found;
    }

    // Mostly sizes and formats a decoder takes, sometimes any value.
    void changeHeader() {
        PngChunk* ihdr = header();
        if (ihdr == nullptr) {
            png.chunks.insert(png.chunks.begin(), pngHeaderChunk(PngHeader{1, 1, 8, 2, 0, 0, 0}));
            return;
        }
        PngHeader h = pngReadHeader(*ihdr);
        static const std::uint32_t sides[] = {0,    1,     2,     3,     7,          8,         9,
                                              15,   16,    17,    30,    33,         64,        300,
                                              4000, 20000, 65535, 65536, 0x7FFFFFFF, 0xFFFFFFFF};
        static const std::uint8_t depths[] = {1, 2, 4, 8, 16};
        static const std::uint8_t types[] = {0, 2, 3, 4, 6};
        switch (number(7)) {
        case 0:
            // Three times in four a side from 1 to 64, small enough for image data to be fitted to
            // it; otherwise one from the table, where the largest make pngRawSize exceed rawLimit
            // and so rule out fitting.
            h.width = number(4) != 0 ? static_cast<std::uint32_t>(1 + number(64))
                                     : sides[index(std::size(sides))];
            break;
        case 1:
            h.height = number(4) != 0 ? static_cast<std::uint32_t>(1 + number(64))
                                      : sides[index(std::size(sides))];
            break;
        case 2:
            h.bitDepth = number(8) != 0 ? depths[index(std::size(depths))] : byte();
            break;
        case 3:
            h.colorType = number(8) != 0 ? types[index(std::size(types))] : byte();
            break;
        case 4:
            // Mostly switches between 0 and 1, the two interlace methods PNG defines.
            h.interlace = number(8) != 0 ? static_cast<std::uint8_t>(h.interlace ^ 1) : byte();
            break;
        case 5:
            h.bitDepth = depths[index(std::size(depths))];
            h.colorType = types[index(std::size(types))];
            break;
        default:
            (number(2) != 0 ? h.compression : h.filter) = byte();
            break;
        }
        *ihdr = pngHeaderChunk(h);
        // Three times in four the image data is made to match the new header; the rest leaves the
        // two in disagreement. This must follow the write through ihdr, because changeImageData
        // replaces the chunk list and the pointer dies with it.
        if (number(4) != 0) {
            changeImageData(true);
        }
    }

    // Decompressed, changed, and compressed again, in one to three chunks.
    // Fitted to the header, the image data's length is right and most of its
    // rows' filter types are valid, so that the decoder reads it through.
    void changeImageData(bool fitted) {
        std::vector<std::uint8_t> raw = pngInflate(pngJoinedImageData(png), rawLimit);
        // Half of the time the pixels stay as they are, so that only their fit, compression or
        // chunk split changes. Missing or unreadable image data comes out empty and is always
        // mutated, to have something to start from.
        if (number(2) != 0 || raw.empty()) {
            mutateBytes(raw, 64);
        }
        const PngChunk* ihdr = header();
        // Copied out before the chunks are replaced. Without an IHDR chunk the default header has
        // bit depth 0, for which pngRawSize gives 0, so no fitting takes place.
        const PngHeader h = ihdr != nullptr ? pngReadHeader(*ihdr) : PngHeader{};
        const std::size_t wanted = pngRawSize(h);
        if (fitted && wanted > 0 && wanted <= rawLimit) {
            const std::size_t had = raw.size();
            // Cuts surplus bytes or pads with zeros. The test had > 0 below also keeps the
            // remainder from dividing by zero.
            raw.resize(wanted);
            for (std::size_t at = had; at < wanted && had > 0 && number(2) != 0; ++at) {
                raw[at] = raw[at % had];
            }
            // Without interlacing all rows are equally long, so this is one row with its filter
            // byte: 20 bytes over 2 rows give 10, with filter bytes at 0 and 10. The remainder by
            // 5 brings them into the valid types 0 to 4. Interlaced passes have rows of different
            // lengths, so their filter bytes are left alone.
            const std::size_t stride = h.height > 0 ? wanted / h.height : 0;
            for (std::size_t row = 0; h.interlace == 0 && row * stride < wanted; ++row) {
                raw[row * stride] = static_cast<std::uint8_t>(raw[row * stride] % 5);
            }
        }
        pngReplaceImageData(png, pngDeflate(raw, number(10)), 1 + index(3));
    }

    void changeChunk() {
        if (png.chunks.empty()) {
            return insertChunk();
        }
        PngChunk& chunk = png.chunks[index(png.chunks.size())];
        if (number(8) == 0) {
            // Changes one byte of the four-byte type, which may turn a known chunk into an unknown
            // one or alter the flags PNG keeps in the letters' case.
            chunk.type[index(4)] = static_cast<char>(byte());
        } else {
            mutateBytes(chunk.data, 16);
        }
    }

    // A chunk of a type libpng knows, of plausible contents, or of any type.
    void insertChunk() {
        static const char* const known[] = {
            "PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "bKGD", "hIST", "pHYs", "sPLT",
            "tIME", "tEXt", "zTXt", "iTXt", "oFFs", "pCAL", "sCAL", "IDAT", "IEND", "IHDR", "eXIf"};
        PngChunk chunk{known[index(std::size(known))], {}};
        const std::string& t = chunk.type;
        if (t == "PLTE") {
            // Whole palette entries of three bytes, up to 16 or up to 256 of them.
            chunk.data = bytes(3 * (1 + index(number(2) != 0 ? 16 : 256)));
        } else if (t == "tRNS" || t == "hIST" || t == "bKGD" || t == "sBIT") {
            chunk.data = bytes(std::size_t{1} + index(number(2) != 0 ? 8 : 512));
        } else if (t == "gAMA" || t == "sRGB" || t == "pHYs" || t == "tIME" || t == "oFFs" ||
                   t == "cHRM") {
            static const std::pair<const char*, std::size_t> sizes[] = {
                {"gAMA", 4}, {"sRGB", 1}, {"pHYs", 9}, {"tIME", 7}, {"oFFs", 9}, {"cHRM", 32}};
            for (const auto& [type, size] : sizes) {
                if (t == type) {
                    // The length the type calls for, or one time in eight any length from 0 to 39,
                    // to reach the decoder's length checks.
                    chunk.data = bytes(number(8) != 0 ? size : index(40));
                }
            }
        } else if (t == "iCCP" || t == "zTXt" || t == "iTXt") {
            const char* const start = t == "iTXt" ? "Title\0\1\0en\0Title\0" : "Name\0\0";
            const std::size_t startSize = t == "iTXt" ? 18 : 6;
            chunk.data.assign(start, start + startSize);
            const std::vector<std::uint8_t> packed = pngDeflate(bytes(index(300)), number(10));
            chunk.data.insert(chunk.data.end(), packed.begin(), packed.end());
        } else if (t == "tEXt") {
            static const char text[] = "Comment\0a glyph strip";
            // The size comes from the array because the text holds a zero byte after the keyword;
            // the 1 taken off is the literal's own terminator.
            chunk.data.assign(text, text + sizeof text - 1);
        } else if (t == "IHDR") {
            chunk = pngHeaderChunk(PngHeader{static_cast<std::uint32_t>(1 + number(64)),
                                             static_cast<std::uint32_t>(1 + number(64)), 8, byte(),
                                             0, 0, 0});
        } else if (t == "IDAT") {
            chunk.data = pngDeflate(bytes(index(200)), number(10));
        } else if (t != "IEND") {
            chunk.data = bytes(index(64));
        }
        // One time in eight the contents go under a random type. This comes last because t refers
        // to chunk.type and the choices above depend on it.
        if (number(8) == 0) {
            chunk.type = {static_cast<char>(byte()), static_cast<char>(byte()),
                          static_cast<char>(byte()), static_cast<char>(byte())};
        }
        // The added 1 allows a position after the last chunk, and makes the range valid for an
        // empty list.
        png.chunks.insert(png.chunks.begin() + static_cast<long>(index(png.chunks.size() + 1)),
                          chunk);
    }

    void dropChunk() {
        if (!png.chunks.empty()) {
            png.chunks.erase(png.chunks.begin() + static_cast<long>(index(png.chunks.size())));
        }
    }

    void duplicateChunk() {
        if (!png.chunks.empty()) {
            const PngChunk copy = png.chunks[index(png.chunks.size())];
            png.chunks.insert(png.chunks.begin() + static_cast<long>(index(png.chunks.size() + 1)),
                              copy);
        }
    }

    void moveChunk() {
        if (png.chunks.size() < 2) {
            return;
        }
        const auto from = png.chunks.begin() + static_cast<long>(index(png.chunks.size()));
        // Copied before the erase, which destroys the chunk and invalidates the iterator. The new
        // position is drawn from the shortened list and may be the old one.
        const PngChunk moved = *from;
        png.chunks.erase(from);
        png.chunks.insert(png.chunks.begin() + static_cast<long>(index(png.chunks.size() + 1)),
                          moved);
    }
};

// A file that does not fit is refused, not cut. The result 0 can only mean that, since a
// serialized file has at least its 8 signature bytes.
std::size_t copyOut(const std::vector<std::uint8_t>& file, std::uint8_t* out, std::size_t maxSize) {
    if (file.size() > maxSize) {
        return 0;
    }
    std::memcpy(out, file.data(), file.size());
    return file.size();
}
} // namespace

std::size_t pngMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                      unsigned int seed) {
    PngFile png;
    std::minstd_rand random(seed);
    // Input that is not a PNG file, and 3 in 100 of those that are, get plain byte mutations,
    // which may break lengths and checksums.
    if (!pngParse(data, size, png) || random() % 100 < 3) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    if (random() % 100 < 2) {
        // Cuts the file short but keeps the signature: a size of 100 becomes 8 to 99. A bare
        // signature of 8 bytes stays, which also avoids a remainder by zero.
        return size > 8 ? 8 + random() % (size - 8) : size;
    }
    // Another try when the result would not fit; the file stays as it was
    // after the last.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Each try starts from the parsed original with a new seed, so changes do not pile up, and
        // data is written only by the try that fits.
        PngFile mutated = png;
        Mutation(mutated, static_cast<unsigned int>(random())).apply();
        if (const std::size_t written = copyOut(pngSerialize(mutated), data, maxSize)) {
            return written;
        }
    }
    return size;
}

std::size_t pngCrossOver(const std::uint8_t* first, std::size_t firstSize,
                         const std::uint8_t* second, std::size_t secondSize, std::uint8_t* out,
                         std::size_t maxSize, unsigned int seed) {
    PngFile a, b;
    if (!pngParse(first, firstSize, a) || !pngParse(second, secondSize, b)) {
        return 0;
    }
    std::minstd_rand random(seed);
    PngFile joined;
    // Takes the first 0 to all chunks of one file and, below, the last 0 to all of the other. The
    // added 1 includes both extremes and keeps the remainder valid for a file without chunks. The
    // cuts are independent, so the result may have two headers or none.
    joined.chunks.assign(a.chunks.begin(),
                         a.chunks.begin() + static_cast<long>(random() % (a.chunks.size() + 1)));
    joined.chunks.insert(joined.chunks.end(),
                         b.chunks.begin() + static_cast<long>(random() % (b.chunks.size() + 1)),
                         b.chunks.end());
    // The tail follows the last chunk, so it comes from the file that supplies the end.
    joined.tail = b.tail;
    return copyOut(pngSerialize(joined), out, maxSize);
}
