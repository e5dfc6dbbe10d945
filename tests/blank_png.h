// Valid PNG files of any size, for tests that need a picture far larger than
// its file: all pixels clear black (8-bit RGBA, every byte zero). zlib packs
// the zeros a slice at a time, so 16383x32767 pixels take 9 MB and a few
// seconds to make, where a general writer would need the 2 GB of pixels first.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> blankRgbaPng(std::uint32_t width, std::uint32_t height);
