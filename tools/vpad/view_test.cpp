// The terminal view's parts on their own: reading XWD frame buffer files (real
// files, mapped as the view maps Xvfb's), what the system's terminfo and
// locales say of terminals, shrinking and drawing the picture, the layout on
// terminals of several sizes, and the keeping of output lines.
#include "half_block_picture.h"
#include "output_log.h"
#include "terminal_caps.h"
#include "terminal_view.h"
#include "xwd_screen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vpad {
namespace {

// How makeXwd lays out pixels. The masks are in the order red, green, blue; msbFirst concerns the
// pixel bytes and not the header. The defaults belong to a file that opens, and the refusal test
// changes them one at a time.
struct XwdFormat {
    int bitsPerPixel;
    bool msbFirst;
    std::uint32_t masks[3];
    std::uint32_t visualClass = 4; // TrueColor
    std::uint32_t version = 7;
};

// Appends value as four bytes by shifting the wanted byte down and letting the cast drop the rest:
// most significant first the shifts are 24, 16, 8, 0, otherwise 0, 8, 16, 24.
void putWord(std::vector<unsigned char>& out, std::uint32_t value, bool msbFirst) {
    for (int i = 0; i < 4; ++i) {
        const int shift = msbFirst ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// An XWD file of width x height pixels with the header most significant byte
// first, a window name and a colour map in front of the pixels, as Xvfb
// writes them.
std::vector<unsigned char> makeXwd(const XwdFormat& format, int width, int height,
                                   const std::vector<std::uint32_t>& pixels) {
    const std::string name = "Xvfb test:0.0";
    // The 25 header words take 100 bytes, and the 13 characters of the name with its ending zero
    // make it 114. The header size includes the name, so a reader has to skip by this field and
    // not by a fixed 100.
    const std::uint32_t headerSize = 100 + static_cast<std::uint32_t>(name.size()) + 1;
    const std::uint32_t colours = 3;
    const int bytes = format.bitsPerPixel / 8;
    // Lines are padded to a multiple of four bytes: three 16-bit pixels are 6 bytes and take 8,
    // three 24-bit pixels are 9 and take 12. A reader that stepped by width times pixel size would
    // go wrong from the second line on.
    const auto bytesPerLine = static_cast<std::uint32_t>(width * bytes + 3) / 4 * 4;
    // The order is the file format's. withField addresses these words by position, so index 0 is
    // the header size and index 12 the bytes per line.
    const std::uint32_t fields[25] = {headerSize,
                                      format.version,
                                      2,
                                      static_cast<std::uint32_t>(format.bitsPerPixel),
                                      static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height),
                                      0,
                                      format.msbFirst ? 1u : 0u,
                                      32,
                                      0,
                                      32,
                                      static_cast<std::uint32_t>(format.bitsPerPixel),
                                      bytesPerLine,
                                      format.visualClass,
                                      format.masks[0],
                                      format.masks[1],
                                      format.masks[2],
                                      8,
                                      colours,
                                      colours,
                                      static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height),
                                      0,
                                      0,
                                      0};
    std::vector<unsigned char> out;
    for (std::uint32_t field : fields) {
        // The header is written most significant byte first even when the pixels are not, so a
        // reader cannot use one byte order for both.
        putWord(out, field, true);
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    // Three colour map entries of 12 bytes each, filled with a value that is not a pixel of the
    // tests: a reader that forgot to skip them would average wrong colours. The pixels thus start
    // at 114 + 36 = 150.
    out.resize(out.size() + colours * 12, 0xEE);
    for (int y = 0; y < height; ++y) {
        const size_t lineStart = out.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<size_t>(y * width + x)];
            for (int i = 0; i < bytes; ++i) {
                // Writes the low bytes of the pixel in the format's order; for 24 bits most
                // significant first the shifts are 16, 8 and 0.
                const int shift = format.msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
                out.push_back(static_cast<unsigned char>(pixel >> shift));
            }
        }
        // Measured from lineStart, so this adds just the padding the line still lacks, and nothing
        // when its pixels fill it.
        out.resize(lineStart + bytesPerLine, 0);
    }
    return out;
}

// bytes with header field number index replaced by value.
std::vector<unsigned char> withField(std::vector<unsigned char> bytes, size_t index,
                                     std::uint32_t value) {
    std::vector<unsigned char> word;
    putWord(word, value, true);
    // Replaces four bytes in place, index 12 being bytes 48 to 51. The data behind the header
    // keeps its length, so the header then promises something the file does not hold. bytes is a
    // copy, and the caller's file stays whole for the next case.
    std::copy(word.begin(), word.end(), bytes.begin() + static_cast<long>(index * 4));
    return bytes;
}

// A real file with the given bytes, needed because XwdScreen opens by path. The descriptor stays
// open for overwrite, and the file is removed with the object, so a screen under test has to be
// opened while it lives.
class TempFile {
  public:
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        // mkstemp writes the chosen name over the X's, so this must be a modifiable array, and the
        // path is taken from it afterwards.
        char name[] = "/tmp/vpad-view-test.XXXXXX";
        fd_ = mkstemp(name);
        path_ = name;
        EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ~TempFile() {
        close(fd_);
        unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void overwrite(size_t offset, const std::vector<unsigned char>& bytes) {
        // Writes into the same file instead of replacing it, so a mapping made earlier still
        // refers to the file that changes.
        EXPECT_EQ(pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
    }

  private:
    int fd_ = -1;
    std::string path_;
};

// One pixel format with its encodings of the primary colours and white; black needs no field,
// being 0 in each of these formats.
struct PixelCase {
    const char* name;
    XwdFormat format;
    std::uint32_t red, green, blue, white; // those colours in the format
};

// The formats differ in pixel size, byte order and which end of the word red is at, so that a
// reader which ignores one of these fails at least one case. Mixing up the byte order of 565 red,
// for instance, reads 0xF800 as 0x00F8.
const PixelCase PIXEL_CASES[] = {
    {"16-bit 565, LSB first (Xvfb on x86)",
     {16, false, {0xF800, 0x07E0, 0x001F}},
     0xF800,
     0x07E0,
     0x001F,
     0xFFFF},
    {"16-bit 565, MSB first", {16, true, {0xF800, 0x07E0, 0x001F}}, 0xF800, 0x07E0, 0x001F, 0xFFFF},
    {"24-bit, MSB first",
     {24, true, {0xFF0000, 0x00FF00, 0x0000FF}},
     0xFF0000,
     0x00FF00,
     0x0000FF,
     0xFFFFFF},
    {"32-bit BGR, LSB first",
     {32, false, {0x000000FF, 0x0000FF00, 0x00FF0000}},
     0x000000FF,
     0x0000FF00,
     0x00FF0000,
     0x00FFFFFF},
};

// Checks single pixels first and then a block, so a failure tells decoding from averaging. The
// width of 3 makes the 16-bit and 24-bit lines need padding.
TEST(XwdScreenTest, ReadsEachPixelFormatExactlyAndAveragesBlocks) {
    for (const PixelCase& c : PIXEL_CASES) {
        SCOPED_TRACE(c.name);
        // 3x2: red green blue / white black white
        TempFile file(makeXwd(c.format, 3, 2, {c.red, c.green, c.blue, c.white, 0, c.white}));
        XwdScreen screen;
        std::string error;
        ASSERT_TRUE(screen.open(file.path(), error)) << error;
        EXPECT_EQ(screen.width(), 3);
        EXPECT_EQ(screen.height(), 2);
        // The arguments are left, top, right and bottom, the last two exclusive. Full red must
        // come out as 255 also from 5 bits: merely shifting 31 up by three would give 248.
        EXPECT_EQ(screen.average(0, 0, 1, 1), (Rgb{255, 0, 0}));
        EXPECT_EQ(screen.average(1, 0, 2, 1), (Rgb{0, 255, 0}));
        EXPECT_EQ(screen.average(2, 0, 3, 1), (Rgb{0, 0, 255}));
        EXPECT_EQ(screen.average(1, 1, 2, 2), (Rgb{0, 0, 0}));
        // red, green, white, black: (510, 510, 255) / 4, rounded
        EXPECT_EQ(screen.average(0, 0, 2, 2), (Rgb{128, 128, 64}));
    }
}

// The view maps the file once and must see the server's later drawing.
TEST(XwdScreenTest, SeesChangesMadeAfterOpening) {
    const XwdFormat format{16, false, {0xF800, 0x07E0, 0x001F}};
    const std::vector<unsigned char> bytes = makeXwd(format, 2, 1, {0, 0});
    TempFile file(bytes);
    XwdScreen screen;
    std::string error;
    ASSERT_TRUE(screen.open(file.path(), error)) << error;
    EXPECT_EQ(screen.average(1, 0, 2, 1), (Rgb{0, 0, 0}));
    // The one line is two 16-bit pixels, 4 bytes without padding, at the end of the file; 2 bytes
    // in is the second pixel, and 1F 00 is 0x001F least significant byte first.
    file.overwrite(bytes.size() - 4 + 2, {0x1F, 0x00}); // the second pixel turns blue
    EXPECT_EQ(screen.average(1, 0, 2, 1), (Rgb{0, 0, 255}));
    // The first pixel stays black, so the change landed on the intended pixel alone.
    EXPECT_EQ(screen.average(0, 0, 1, 1), (Rgb{0, 0, 0}));
}

// Each case spoils one thing in a file that would otherwise open, so that a refusal can be put
// down to that thing.
TEST(XwdScreenTest, RefusesFilesItCannotShow) {
    const XwdFormat good{16, false, {0xF800, 0x07E0, 0x001F}};
    // 4 lines of 8 bytes behind the 150 bytes of header, name and colour map: 182 bytes. Taking
    // one byte off the end is therefore already too short.
    const std::vector<unsigned char> whole = makeXwd(good, 4, 4, std::vector<std::uint32_t>(16));
    XwdFormat pseudoColour = good;
    pseudoColour.visualClass = 3;
    XwdFormat eightBits{8, false, {0xE0, 0x1C, 0x03}};
    XwdFormat oldVersion = good;
    oldVersion.version = 6;
    // For the 4 GiB lines the arithmetic in 32 bits is 4 * 0xFFFFFFF0 = -64, and with the 150
    // bytes in front 86, which would seem to fit in the 182 bytes there are.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut inside the header", std::vector<unsigned char>(whole.begin(), whole.begin() + 60)},
        {"cut inside the pixels", std::vector<unsigned char>(whole.begin(), whole.end() - 1)},
        {"pseudo-colour", makeXwd(pseudoColour, 4, 4, std::vector<std::uint32_t>(16))},
        {"8 bits per pixel", makeXwd(eightBits, 4, 4, std::vector<std::uint32_t>(16))},
        {"version 6", makeXwd(oldVersion, 4, 4, std::vector<std::uint32_t>(16))},
        // Sizes that wrap around a 32-bit size_t (the ARM build) to look small.
        {"lines 4 GiB long", withField(whole, 12, 0xFFFFFFF0)},
        {"header 4 GiB long", withField(whole, 0, 0xFFFFFF00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        XwdScreen screen;
        std::string error;
        EXPECT_FALSE(screen.open(file.path(), error));
        // A refusal must also say why, since the caller has nothing else to show the user.
        EXPECT_FALSE(error.empty());
    }
    XwdScreen missing;
    std::string error;
    EXPECT_FALSE(missing.open("/nonexistent/Xvfb_screen0", error));
}

TEST(HalfBlockPictureTest, Xterm256PaletteRoundTripsAndPicksTheNearest) {
    // Starts at 16 because terminals let users change the first 16 colours. The 6x6x6 cube (16 to
    // 231) and the grey ramp (232 to 255) have no colour in common, so each index has to come back
    // as itself.
    for (int index = 16; index < 256; ++index) {
        EXPECT_EQ(xterm256Index(xterm256Colour(index)), index) << index;
    }
    // The cube's levels are 0, 95, 135, 175, 215 and 255, so 255,175,0 is 16 + 36 * 5 + 6 * 3 =
    // 214. Grey 128 is 8 + 10 * 12, ramp entry 244. The colour 3,4,5 is as far from black as from
    // the ramp's 8,8,8 (squares summing to 50 both ways), and black is expected.
    const struct {
        Rgb colour;
        int index;
    } cases[] = {
        {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{250, 2, 3}, 196},
        {{128, 128, 128}, 244}, {{255, 175, 0}, 214},   {{3, 4, 5}, 16},
        {{240, 240, 240}, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xterm256Index(c.colour), c.index)
            << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
    }
}

// An xterm's sequences, as terminfo has them, drawing with the given colours
// and characters.
TerminalCaps xtermCaps(ColourMode colours, GlyphSet glyphs) {
    TerminalCaps caps;
    std::string whyNot;
    // The terminal is looked up by name with no real one open, hence the -1.
    EXPECT_TRUE(loadTerminalCaps("xterm-256color", -1, caps, whyNot)) << whyNot;
    // Set after loading, which would otherwise overwrite them with what the environment and locale
    // of the test run say.
    caps.colours = colours;
    caps.glyphs = glyphs;
    return caps;
}

// Runs the loader against the system's own terminfo entries and locales, changing the process's
// environment for each case, so the order inside the loop matters: variables and locale first,
// then the load.
TEST(TerminalCapsTest, TakesWhatTerminfoAndTheLocaleSay) {
    const struct {
        const char* term;
        const char* colorterm; // null: unset
        const char* noColor;   // null: unset
        const char* locale;
        bool usable;
        ColourMode colours;
        GlyphSet glyphs;
    } cases[] = {
        {"xterm-256color", "truecolor", nullptr, "C.UTF-8", true, ColourMode::TrueColour,
         GlyphSet::Utf8},
        {"xterm-256color", "24bit", nullptr, "C", true, ColourMode::TrueColour, GlyphSet::Ascii},
        {"xterm-256color", nullptr, nullptr, "C.UTF-8", true, ColourMode::Xterm256, GlyphSet::Utf8},
        {"screen", nullptr, nullptr, "C.UTF-8", true, ColourMode::Plain, GlyphSet::Utf8}, // 8
        // NO_COLOR, whatever its value, outweighs both; set but empty, it is not there
        {"xterm-256color", "truecolor", "1", "C.UTF-8", true, ColourMode::Plain, GlyphSet::Utf8},
        {"xterm-256color", nullptr, "no", "C", true, ColourMode::Plain, GlyphSet::Ascii},
        {"xterm-256color", "truecolor", "", "C.UTF-8", true, ColourMode::TrueColour,
         GlyphSet::Utf8},
        {"vt100", nullptr, nullptr, "C.UTF-8", false, {}, {}},    // no alternate screen
        {"dumb", "truecolor", nullptr, "C.UTF-8", false, {}, {}}, // no cursor addressing
        {"no-such-terminal", nullptr, nullptr, "C", false, {}, {}},
    };
    // A null value removes the variable, which differs from setting it to "": the table has cases
    // for both. The 1 makes setenv replace what an earlier case left.
    const auto setOrUnset = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.colorterm ? c.colorterm : "-") + " " +
                     (c.noColor ? c.noColor : "-") + " " + c.locale);
        setOrUnset("COLORTERM", c.colorterm);
        setOrUnset("NO_COLOR", c.noColor);
        // Has to come before the load, which asks the current locale for its character set. A
        // system without the locale stops the test here instead of failing later on the glyphs.
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr);
        TerminalCaps caps;
        std::string whyNot;
        EXPECT_EQ(loadTerminalCaps(c.term, -1, caps, whyNot), c.usable);
        // The message must name the terminal, so that the user sees which TERM was tried. The
        // modes in these rows are placeholders and are not compared.
        if (!c.usable) {
            EXPECT_NE(whyNot.find(c.term), std::string::npos) << whyNot;
            continue;
        }
        EXPECT_EQ(caps.colours, c.colours);
        EXPECT_EQ(caps.glyphs, c.glyphs);
        // rfind from position 0 tests for a beginning: an entry may put further sequences after
        // the switch to the alternate screen.
        EXPECT_EQ(caps.enterScreen.rfind("\x1b[?1049h", 0), 0u) << caps.enterScreen;
        std::string moved;
        // Row and column differ, so swapping them would show, as would an offset of one.
        caps.moveTo(3, 5, moved);
        EXPECT_EQ(moved, "\x1b[3;5H");
    }
    // Later tests in this process should not inherit the last case's variables or locale.
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    std::setlocale(LC_CTYPE, "C");
}

// The smallest picture there is to draw: one character cell holding two pixels, the upper stored
// before the lower.
HalfBlockPicture oneCell(Rgb upper, Rgb lower, ColourMode mode) {
    HalfBlockPicture picture;
    picture.cols = 1;
    picture.rows = 1;
    picture.mode = mode;
    picture.pixels = {upper, lower};
    return picture;
}

// Compares whole byte sequences. With one pixel lit, the lit colour is the foreground and the dark
// one the background, so swapping the two pixels changes the character and not the colours. The
// mean of the two oranges is 191.5, 127.5, 0, rounded to 192, 128, 0.
TEST(HalfBlockPictureTest, CharacterFollowsLitPixelsAndColoursKeepTheShades) {
    const Rgb orange{255, 170, 0}, dimOrange{128, 85, 0}, black{0, 0, 0}, nearBlack{20, 10, 0};
    const struct {
        Rgb upper, lower;
        ColourMode mode;
        GlyphSet glyphs;
        const char* drawn;
    } cases[] = {
        {orange, black, ColourMode::TrueColour, GlyphSet::Utf8,
         "\x1b[3;5H\x1b[38;2;255;170;0;48;2;0;0;0m\xe2\x96\x80"},
        {black, orange, ColourMode::TrueColour, GlyphSet::Utf8,
         "\x1b[3;5H\x1b[38;2;255;170;0;48;2;0;0;0m\xe2\x96\x84"},
        // both lit: one full block in their mean colour
        {orange, dimOrange, ColourMode::TrueColour, GlyphSet::Utf8,
         "\x1b[3;5H\x1b[38;2;192;128;0;48;2;192;128;0m\xe2\x96\x88"},
        // both dark: a space
        {black, nearBlack, ColourMode::TrueColour, GlyphSet::Utf8,
         "\x1b[3;5H\x1b[38;2;10;5;0;48;2;10;5;0m "},
        // terminfo's sequences for 256 colours
        {orange, black, ColourMode::Xterm256, GlyphSet::Utf8,
         "\x1b[3;5H\x1b[38;5;214m\x1b[48;5;16m\xe2\x96\x80"},
        // without UTF-8, ASCII in the same places
        {orange, black, ColourMode::Xterm256, GlyphSet::Ascii,
         "\x1b[3;5H\x1b[38;5;214m\x1b[48;5;16m\""},
        {black, orange, ColourMode::TrueColour, GlyphSet::Ascii,
         "\x1b[3;5H\x1b[38;2;255;170;0;48;2;0;0;0m,"},
        // without colours, the characters alone
        {orange, dimOrange, ColourMode::Plain, GlyphSet::Ascii, "\x1b[3;5H#"},
        {black, orange, ColourMode::Plain, GlyphSet::Utf8, "\x1b[3;5H\xe2\x96\x84"},
    };
    for (const auto& c : cases) {
        std::string out;
        // With no earlier picture the cell is drawn whatever it holds, even a space. Its place is
        // row 3, column 5, hence the 3;5 at the start of each expected string.
        drawPicture(oneCell(c.upper, c.lower, c.mode), nullptr, xtermCaps(c.mode, c.glyphs), 3, 5,
                    out);
        EXPECT_EQ(out, c.drawn);
    }
}

TEST(HalfBlockPictureTest, SendsOnlyTheCellsThatChanged) {
    const Rgb lit{255, 255, 255}, dark{0, 0, 0};
    HalfBlockPicture before;
    before.cols = 4;
    before.rows = 2;
    // Each cell is two pixels high, so 4 columns by 2 rows are 4 * 4 = 16 pixels, stored line by
    // line.
    before.pixels.assign(16, dark);
    HalfBlockPicture now = before;
    const TerminalCaps caps = xtermCaps(ColourMode::TrueColour, GlyphSet::Utf8);
    std::string out;
    // Equal pictures must produce no bytes at all, which also leaves out empty for the next
    // drawing.
    drawPicture(now, &before, caps, 1, 1, out);
    EXPECT_EQ(out, "");

    now.pixels[4 + 2] = lit;  // row 0, lower pixel of column 2
    now.pixels[12 + 3] = lit; // row 1, lower pixel of column 3
    drawPicture(now, &before, caps, 10, 20, out);
    // The picture's corner is at row 10, column 20, so the cells land at 10;22 and 11;23. The
    // second has the colours of the first, and they are not sent again.
    EXPECT_EQ(out, "\x1b[10;22H\x1b[38;2;255;255;255;48;2;0;0;0m\xe2\x96\x84"
                   "\x1b[11;23H\xe2\x96\x84");

    // Another size: everything again.
    HalfBlockPicture wider = now;
    // 8 columns by 4 pixel lines are 32 pixels. An index now means another place than in the old
    // picture, so comparing the two pixel by pixel would be meaningless.
    wider.cols = 8;
    wider.pixels.assign(32, dark);
    out.clear();
    drawPicture(wider, &now, caps, 1, 1, out);
    // Begins at the top left cell and reaches the second row, though most pixels are as dark as
    // before.
    EXPECT_EQ(out.find("\x1b[1;1H"), 0u);
    EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
}

TEST(HalfBlockPictureTest, ShrinksTheScreenByAveraging) {
    // 4x4: the left half white, the right half black.
    std::vector<std::uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y) {
        // Columns 0 and 1 of each line are white; the rest keep the vector's 0, black.
        pixels[static_cast<size_t>(y * 4)] = pixels[static_cast<size_t>(y * 4 + 1)] = 0xFFFF;
    }
    TempFile file(makeXwd({16, false, {0xF800, 0x07E0, 0x001F}}, 4, 4, pixels));
    XwdScreen screen;
    std::string error;
    ASSERT_TRUE(screen.open(file.path(), error)) << error;
    const HalfBlockPicture one = shrinkScreen(screen, 1, 1, ColourMode::TrueColour);
    // Each of the two pixels covers 4x2 screen pixels, half of them white: 127.5, rounded to 128.
    EXPECT_EQ(one.pixels, (std::vector<Rgb>{{128, 128, 128}, {128, 128, 128}}));
    const HalfBlockPicture two = shrinkScreen(screen, 2, 1, ColourMode::Xterm256);
    // Both columns now cover a single colour. Black and white are in the 256-colour palette, so
    // Xterm256 leaves them exact.
    EXPECT_EQ(two.pixels,
              (std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}}));
    // Without colours only lit or not shows, so the grey is white.
    const HalfBlockPicture plain = shrinkScreen(screen, 1, 1, ColourMode::Plain);
    EXPECT_EQ(plain.pixels, (std::vector<Rgb>{{255, 255, 255}, {255, 255, 255}}));
}

// All cases use a 320x240 screen. At 80x24, 24 - 1 - 6 leaves 17 rows, whose true shape is 2 * 17
// * 320 / 240 = 45 columns; twice that is 90, so the terminal's 80 is the limit. At 80x21, 14 rows
// give 37 and thus 74 columns, and the 6 left over put the picture at column 4.
TEST(TerminalViewTest, LayoutFitsThePictureAboveSixOutputLines) {
    const struct {
        int cols, rows;
        int pictureCols, pictureRows, pictureLeft, hintRow, firstOutputRow;
        std::vector<std::string> tooSmall;
    } cases[] = {
        {80, 24, 80, 17, 1, 18, 19, {}},       // the whole width, a bit wider than true shape
        {200, 60, 200, 53, 1, 54, 55, {}},     // within twice the true shape
        {100, 200, 100, 120, 1, 121, 122, {}}, // never more pixels than the screen has
        {80, 21, 74, 14, 4, 15, 16, {}},       // the smallest picture, centred
        {48, 21, 48, 14, 1, 15, 16, {}},       // in the smallest terminal
        // no room: a word on why, then the hints and the output
        {47, 24, 0, 0, 1, 3, 4, {"Too small for the picture: needs 48x21, has", "47x24."}},
        {80, 20, 0, 0, 1, 2, 3, {"Too small for the picture: needs 48x21, has 80x20."}},
        {40, 15, 0, 0, 1, 3, 4, {"Too small for the picture: needs 48x21,", "has 40x15."}},
        {20, 5, 0, 0, 1, 4, 5, {"Too small for the", "picture: needs", "48x21, has 20x5."}},
        {8, 3, 0, 0, 1, 2, 3, {"Too"}}, // one row for it, cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        const ViewLayout layout = layoutView(c.cols, c.rows, 320, 240);
        EXPECT_EQ(layout.pictureCols, c.pictureCols);
        EXPECT_EQ(layout.pictureRows, c.pictureRows);
        EXPECT_EQ(layout.pictureLeft, c.pictureLeft);
        EXPECT_EQ(layout.hintRow, c.hintRow);
        EXPECT_EQ(layout.firstOutputRow, c.firstOutputRow);
        // At 47 columns the text up to "has" is 43 characters and " 47x24." would make 50, so the
        // size moves to a second line and the hints to row 3.
        EXPECT_EQ(layout.tooSmall, c.tooSmall);
    }
}

// All five hints are 65 characters, with one space in front and four gaps of two: 74, so 73 loses
// the least needed. At 20, "q quit" takes 7 and the start hint would need 18 more, but "h all
// keys" needs 12 and still fits. The order on the line stays the same whatever was dropped; at 5
// even "q quit" is cut.
TEST(TerminalViewTest, HintsKeepQuitWhileItFits) {
    const struct {
        int width;
        const char* hints;
    } cases[] = {
        {80, " Space start/stop  Enter split/reset  q quit  h all keys  Ctrl-C interrupt"},
        {74, " Space start/stop  Enter split/reset  q quit  h all keys  Ctrl-C interrupt"},
        {73, " Space start/stop  Enter split/reset  q quit  h all keys"},
        {48, " Space start/stop  q quit  h all keys"},
        {30, " Space start/stop  q quit"},
        {20, " q quit  h all keys"},
        {7, " q quit"},
        {5, " q qu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hintLine(c.width), c.hints) << c.width;
    }
}

// Program output must not move the cursor or change colours in the view, so escape sequences go as
// a whole, the carriage return and bell vanish, and the tab becomes a space. Text without a line
// end is held as partial.
TEST(OutputLogTest, KeepsPrintableLinesOnly) {
    OutputLog log;
    const std::string text = "sysInit()\r\n\x1b[31mred\x1b[0m\tline\x07\nhalf";
    log.add(text.data(), text.size());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "sysInit()");
    EXPECT_EQ(log.lines()[1], "red line");
    EXPECT_EQ(log.partial(), "half");

    // The first line added here completes the held text as "half0". With the two lines from before
    // that makes KEPT_LINES + 7, so "sysInit()", "red line", "half0" and 1 to 4 fall out and "5"
    // is the oldest left.
    for (size_t i = 0; i < OutputLog::KEPT_LINES + 5; ++i) {
        const std::string line = std::to_string(i) + "\n";
        log.add(line.data(), line.size());
    }
    EXPECT_EQ(log.lines().size(), OutputLog::KEPT_LINES);
    EXPECT_EQ(log.lines().front(), "5"); // the first seven are gone
    EXPECT_EQ(log.lines().back(), std::to_string(OutputLog::KEPT_LINES + 4));
}

} // namespace
} // namespace vpad
