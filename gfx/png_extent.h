// What a PNG file claims before it is decoded, its size and its chunks'
// lengths, checked against a bound and against the file: gfxLoadImage asks
// before it lets SDL_image decode the file.
//
// A chunk may claim up to 2 GiB. libpng skips what it does not use by
// reading it, and past the end of the file gfxLoadImage's reader hands it
// zeros, so a few bytes claiming a large chunk keep the program reading
// zeros for seconds (minutes on the handheld) before the load fails, as it
// always does then.
#pragma once

#include <cstdint>

struct SDL_RWops;

// Whether the PNG file that starts at the current position holds its whole
// header (the signature, then the IHDR chunk, which libpng wants first) and
// declares at most maxPixels pixels. The position is left where it was.
bool gfxPngDeclaresAtMost(SDL_RWops* file, std::uint64_t maxPixels);

// Walks the chunks of the PNG file that starts at the current position (with
// its signature) and ends at offset end, up to the end of the image data (the
// first chunk after an IDAT), IEND or the end of the file, and says whether
// each of them lies wholly within the file. end is the file's size as the
// caller knows it: a stream's own end offset may not be (SDL's is an int, and
// /proc's files have none); chunks beyond 2 GiB, where SDL's offsets end, are
// never within it. Chunks after the image data are not looked at: the loader
// never reads them. An image data chunk cut short fails the file even when
// the compressed data before the cut was complete: the loader would have to
// skip the rest of that chunk, and cannot know before decompressing it
// whether it does. A chunk's length and type cut short end the walk: libpng
// reads zeros for the rest and stops at once. The position is left where it
// was.
bool gfxPngChunksInFile(SDL_RWops* file, std::int64_t end);
