// Mutations that keep a PNG file a PNG file, for the load target's custom
// mutator (LLVMFuzzerCustomMutator in load_fuzz.cpp, which libFuzzer calls
// instead of its own mutations).
//
// A random byte change almost always breaks a chunk's checksum, and libpng
// then refuses the file before decoding anything. These mutations work on
// chunks instead: they change a chunk's contents or the header's fields,
// insert, drop, duplicate and reorder chunks, and change the decompressed
// image data (resized to what the header calls for, more often than not)
// before compressing it again. The file is then written out with right
// lengths and checksums, so that most inputs reach the decoder, the pixel
// conversion and the drawing. A few mutations in every hundred are plain byte
// changes or cuts, left unrepaired, so that libpng's checks stay exercised.
//
// A file that does not start with the PNG signature gets libFuzzer's own
// byte mutations.
#pragma once

#include <cstddef>
#include <cstdint>

// Mutates the file in data[0, size) in place, within maxSize bytes; returns
// the new size. Deterministic for a given seed.
std::size_t pngMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

// Takes chunks of two files into one: the first's chunks up to a point, then
// the second's from a point. Writes at most maxSize bytes to out and returns
// how many; 0 when either is no PNG file.
std::size_t pngCrossOver(const std::uint8_t* first, std::size_t firstSize,
                         const std::uint8_t* second, std::size_t secondSize, std::uint8_t* out,
                         std::size_t maxSize, unsigned int seed);
