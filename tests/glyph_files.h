// Glyph strips good, odd and broken, and whatever else may stand in the
// place of data/numbers.png: the cases the program's load of its glyph strip
// is tested over, each with the strip the display must then show, or none
// when loading must fail.
#pragma once

#include "display_model.h"
#include "tools/png/png_encode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Puts a glyph file, or whatever stands in its place, at the given path.
using FileMaker = std::function<void(const std::string& path)>;

struct Rgb {
    std::uint8_t r, g, b;
};

enum class Kind { Rgb8, Rgb16, Grey8, Palette, PaletteWithTransparency, RgbaClearBackground };

// A strip image of the given size and kind, and the colour each of its pixels
// must show with: the file's colour, whatever alpha or transparency it has.
struct Strip {
    int width, height;
    Kind kind;
    bool interlaced = false;

    Rgb colour(int x, int y) const;
    PngImage image() const;
    // What the display must show of it.
    GlyphPixels shown() const;
};

struct GlyphFileCase {
    const char* name;
    FileMaker make; // at the path of data/numbers.png
    // The strip the program must show, or none when loading must fail.
    std::optional<Strip> strip;
};

void PrintTo(const GlyphFileCase& c, std::ostream* os);

// Every case, always in the same order.
const std::vector<GlyphFileCase>& glyphFileCases();
