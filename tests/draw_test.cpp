#include "gfx/gfx.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const Uint16 GREY = 0x8410; // mid grey background, so that every kind of draw shows

class DrawTest : public SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        SDL_FillRect(screen, nullptr, GREY);
    }
    void TearDown() override {
        if (image != nullptr) {
            SDL_FreeSurface(image);
        }
        SdlTest::TearDown();
    }

    // A 40x20 image in the screen's format: red on the left half, the magenta
    // key on the right half, keyed as the image loader does it.
    SDL_Surface* keyedImage() {
        image = SDL_CreateRGBSurface(0, 40, 20, 16, screen->format->Rmask, screen->format->Gmask,
                                     screen->format->Bmask, 0);
        SDL_Rect left{0, 0, 20, 20}, right{20, 0, 20, 20};
        SDL_FillRect(image, &left, SDL_MapRGB(image->format, 255, 0, 0));
        SDL_FillRect(image, &right, SDL_MapRGB(image->format, 255, 0, 255));
        SDL_SetColorKey(image, SDL_SRCCOLORKEY, SDL_MapRGB(image->format, 255, 0, 255));
        return image;
    }

    // Checks every screen pixel: inside [x0,x1)x[y0,y1) it must be inside,
    // elsewhere GREY.
    void expectRect(int x0, int y0, int x1, int y1, Uint16 inside) {
        int wrong = 0;
        for (int y = 0; y < screen->h; ++y) {
            for (int x = 0; x < screen->w; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (pixel16(screen, x, y) != (in ? inside : GREY) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex
                                  << pixel16(screen, x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    SDL_Surface* image = nullptr;
};

DrawItem colour(int x, int y, int w, int h, Uint8 a, int srcX = 0, int srcY = 0) {
    return DrawItem{x, y, w, h, 0, 0, 255, a, nullptr, srcX, srcY};
}

// A blended rectangle drawn the direct way, all in SDL: a temporary surface
// of the item's full size, filled over its source rectangle, blitted to its
// place. Positions and sizes must fit SDL's 16-bit fields.
void drawWithFullSizeTemporary(const DrawItem& item) {
    SDL_Rect target{static_cast<Sint16>(item.x), static_cast<Sint16>(item.y),
                    static_cast<Uint16>(item.w), static_cast<Uint16>(item.h)};
    SDL_Rect source{static_cast<Sint16>(item.srcX), static_cast<Sint16>(item.srcY),
                    static_cast<Uint16>(item.w), static_cast<Uint16>(item.h)};
    const SDL_PixelFormat* f = screen->format;
    SDL_Surface* temp = SDL_CreateRGBSurface(SDL_SRCALPHA, item.w, item.h, f->BitsPerPixel,
                                             f->Rmask, f->Gmask, f->Bmask, f->Amask);
    ASSERT_NE(temp, nullptr);
    SDL_FillRect(temp, &source, SDL_MapRGB(temp->format, item.r, item.g, item.b));
    SDL_SetAlpha(temp, SDL_SRCALPHA, item.a);
    SDL_BlitSurface(temp, &source, screen, &target);
    SDL_FreeSurface(temp);
}

// Every pixel different, so that blends over it differ too.
void fillWithPattern() {
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            const Uint16 value = static_cast<Uint16>(x * 997 + y * 7919);
            std::memcpy(static_cast<Uint8*>(screen->pixels) + y * screen->pitch + x * 2, &value, 2);
        }
    }
}

std::vector<Uint16> screenPixels() {
    std::vector<Uint16> pixels;
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            pixels.push_back(pixel16(screen, x, y));
        }
    }
    return pixels;
}

// SDL's per-surface alpha blend of one 5- or 6-bit channel.
int blendChannel(int src, int dst, int alpha) {
    return dst + (((src - dst) * alpha) >> 8);
}
} // namespace

TEST_F(DrawTest, ClearFillsTheWholeScreen) {
    // Red and blue apart even in 5 bits each, so that swapping them shows.
    gfxClear(200, 100, 16);
    expectRect(0, 0, 320, 240, mapRgb(200, 100, 16));
}

TEST_F(DrawTest, NoItemsTouchNothing) {
    gfxDraw(nullptr, 0);
    gfxDraw(nullptr, -3);
    expectRect(0, 0, 0, 0, 0);
}

TEST_F(DrawTest, OpaqueRectangleFillsItsRectangleIgnoringTheSourceOffset) {
    const DrawItem item = colour(10, 20, 30, 40, 255, 500, -7);
    gfxDraw(&item, 1);
    expectRect(10, 20, 40, 60, mapRgb(0, 0, 255));
}

TEST_F(DrawTest, RectanglesAreClippedToTheScreen) {
    const DrawItem items[] = {colour(-10, -10, 20, 20, 255), colour(310, 230, 50, 50, 255),
                              colour(400, 10, 5, 5, 255), colour(-50, 300, 5, 5, 128)};
    gfxDraw(items, 4);
    const Uint16 blue = mapRgb(0, 0, 255);
    EXPECT_EQ(pixel16(screen, 0, 0), blue);
    EXPECT_EQ(pixel16(screen, 9, 9), blue);
    EXPECT_EQ(pixel16(screen, 10, 10), GREY);
    EXPECT_EQ(pixel16(screen, 319, 239), blue);
    EXPECT_EQ(pixel16(screen, 309, 239), GREY);
}

TEST_F(DrawTest, PositionsAreNarrowedTo16Bits) {
    const DrawItem item = colour(65536 + 10, 65536 * 3 + 20, 65536 + 5, 5, 255);
    gfxDraw(&item, 1);
    expectRect(10, 20, 15, 25, mapRgb(0, 0, 255));
}

TEST_F(DrawTest, BlendedRectangleMixesWithTheScreen) {
    const DrawItem none = colour(0, 0, 50, 50, 0);
    gfxDraw(&none, 1);
    expectRect(0, 0, 0, 0, 0);

    const DrawItem half = colour(5, 6, 7, 8, 128);
    gfxDraw(&half, 1);
    const SDL_PixelFormat* f = screen->format;
    auto channel = [](Uint16 v, Uint32 mask, Uint8 shift) { return int((v & mask) >> shift); };
    const Uint16 blue = mapRgb(0, 0, 255);
    const int r =
        blendChannel(channel(blue, f->Rmask, f->Rshift), channel(GREY, f->Rmask, f->Rshift), 128);
    const int g =
        blendChannel(channel(blue, f->Gmask, f->Gshift), channel(GREY, f->Gmask, f->Gshift), 128);
    const int b =
        blendChannel(channel(blue, f->Bmask, f->Bshift), channel(GREY, f->Bmask, f->Bshift), 128);
    const Uint16 mixed = static_cast<Uint16>(r << f->Rshift | g << f->Gshift | b << f->Bshift);
    expectRect(5, 6, 12, 14, mixed);
}

TEST_F(DrawTest, BlendedRectangleWithASourceOffsetIsSmaller) {
    DrawItem item = colour(100, 100, 30, 20, 254, 12, -5);
    gfxDraw(&item, 1);
    // (30 - 12) x (20 - 5), still at (100, 100).
    int inside = 0;
    for (int y = 90; y < 130; ++y) {
        for (int x = 90; x < 140; ++x) {
            const bool expected = x >= 100 && x < 118 && y >= 100 && y < 115;
            EXPECT_EQ(pixel16(screen, x, y) != GREY, expected) << x << "," << y;
            inside += expected;
        }
    }
    EXPECT_EQ(inside, 18 * 15);

    SDL_FillRect(screen, nullptr, GREY);
    const DrawItem gone[] = {colour(100, 100, 30, 20, 200, 30, 0),
                             colour(100, 100, 30, 20, 200, 0, -20), colour(0, 0, 0, 10, 200),
                             colour(0, 0, -5, 10, 200)};
    gfxDraw(gone, 4);
    expectRect(0, 0, 0, 0, 0);
}

TEST_F(DrawTest, ImageCellSkipsKeyedPixels) {
    const DrawItem item{50, 60, 40, 20, 0, 0, 0, 255, keyedImage(), 0, 0};
    gfxDraw(&item, 1);
    expectRect(50, 60, 70, 80, mapRgb(255, 0, 0));
}

TEST_F(DrawTest, ImageCellIsClippedAtTheImageEdges) {
    keyedImage();
    // Five columns left of the image: the cell moves right by five.
    const DrawItem partly{50, 60, 10, 4, 0, 0, 0, 255, image, -5, 0};
    gfxDraw(&partly, 1);
    expectRect(55, 60, 60, 64, mapRgb(255, 0, 0));

    SDL_FillRect(screen, nullptr, GREY);
    const DrawItem whollyLeft{50, 60, 33, 20, 0, 0, 0, 255, image, -33, 0};
    const DrawItem below{50, 60, 10, 20, 0, 0, 0, 255, image, 0, 20};
    const DrawItem pastRight{50, 60, 10, 20, 0, 0, 0, 255, image, 40, 0};
    const DrawItem offScreen{320, 0, 10, 20, 0, 0, 0, 255, image, 0, 0};
    const DrawItem items[] = {whollyLeft, below, pastRight, offScreen};
    gfxDraw(items, 4);
    expectRect(0, 0, 0, 0, 0);
}

TEST_F(DrawTest, ImageCellBlendsWithItsAlphaAndKeepsIt) {
    keyedImage();
    const DrawItem invisible{0, 0, 20, 20, 0, 0, 0, 0, image, 0, 0};
    gfxDraw(&invisible, 1);
    expectRect(0, 0, 0, 0, 0);
    EXPECT_EQ(image->format->alpha, 0);
    EXPECT_TRUE(image->flags & SDL_SRCALPHA);

    const DrawItem opaque{0, 0, 20, 20, 0, 0, 0, 255, image, 0, 0};
    gfxDraw(&opaque, 1);
    expectRect(0, 0, 20, 20, mapRgb(255, 0, 0));
    EXPECT_TRUE(image->flags & SDL_SRCALPHA); // the flag stays set at 255
}

TEST_F(DrawTest, LaterItemsCoverEarlierOnes) {
    keyedImage();
    const DrawItem items[] = {
        {0, 0, 40, 20, 0, 255, 0, 255, nullptr, 0, 0}, // green
        {0, 0, 40, 20, 0, 0, 0, 255, image, 0, 0},     // red left half, keyed right half
    };
    gfxDraw(items, 2);
    EXPECT_EQ(pixel16(screen, 5, 5), mapRgb(255, 0, 0));
    EXPECT_EQ(pixel16(screen, 30, 5), mapRgb(0, 255, 0));
    EXPECT_EQ(pixel16(screen, 45, 5), GREY);
}

TEST_F(DrawTest, FlipPresentsWithoutChangingTheFrame) {
    gfxClear(1, 2, 3);
    gfxFlip();
    expectRect(0, 0, 320, 240, mapRgb(1, 2, 3));
}

TEST_F(DrawTest, BlendedRectanglesMatchATemporaryOfTheirFullSize) {
    const DrawItem items[] = {
        colour(10, 20, 30, 40, 128),
        colour(-15, -25, 60, 70, 100),
        colour(300, 220, 50, 50, 1),
        colour(-2000, -1000, 2400, 1300, 200),
        colour(5, 5, 100, 80, 77, 30, -20),
        colour(5, 5, 100, 80, 77, -99, 79),
        colour(5, 5, 100, 80, 0),
        colour(0, 0, 320, 240, 254),
        colour(-300, 10, 16383, 50, 90, -16000, 3),
        colour(40, -65000, 20, 65535, 180, 0, -500),
        colour(100, 100, 1, 1, 33),
        colour(100, 100, 40, 40, 33, -32768, 32767),
        colour(65536 + 30, 65536 * 2 + 40, 50, 60, 150),
        colour(400, 0, 10, 10, 128),
        colour(0, 300, 10, 10, 128),
    };
    for (const DrawItem& item : items) {
        fillWithPattern();
        gfxDraw(&item, 1);
        const std::vector<Uint16> drawn = screenPixels();
        fillWithPattern();
        drawWithFullSizeTemporary(item);
        EXPECT_EQ(drawn, screenPixels())
            << "item at " << item.x << "," << item.y << " size " << item.w << "x" << item.h
            << " source " << item.srcX << "," << item.srcY << " alpha " << int(item.a);
    }
}

TEST_F(DrawTest, BlendedRectangleSdlCannotHoldIsSkipped) {
    const DrawItem tooLarge[] = {colour(0, 0, 16384, 10, 128), colour(0, 0, 40000, 10, 128),
                                 colour(0, 0, 65535, 10, 128), colour(0, 0, 10, 65536, 128),
                                 colour(0, 0, 10, 70000, 128)};
    gfxDraw(tooLarge, 5);
    expectRect(0, 0, 0, 0, 0);

    const DrawItem largest = colour(0, 0, 16383, 65535, 128);
    gfxDraw(&largest, 1);
    EXPECT_NE(pixel16(screen, 319, 239), GREY);
}

TEST_F(DrawTest, BlendedRectangleCostsOnlyWhatIsVisible) {
    const DrawItem dot = colour(0, 0, 1, 1, 99);
    gfxDraw(&dot, 1);
    const Uint16 blended = pixel16(screen, 0, 0);
    SDL_FillRect(screen, nullptr, GREY);

    // 16383 x 65535 pixels: 2 GiB at 16 bits, were it all made.
    const long before = peakMemoryKiB();
    const DrawItem huge = colour(-8000, -30000, 16383, 65535, 99);
    gfxDraw(&huge, 1);
    // A screenful at 16 bits is 150 KiB; the sanitizer build adds shadow
    // memory and the allocator's slack. Made for all 30000 rows above the
    // screen as well, the temporary would take about 15 MiB.
    EXPECT_LT(peakMemoryKiB() - before, 6 * 1024) << "KiB";
    expectRect(0, 0, 320, 240, blended);
}

TEST_F(DrawTest, ImageCellShiftedPast32767DoesNotWrapOntoTheScreen) {
    keyedImage();
    // The cell starts 32767 columns left of the image, so its image part
    // belongs at 32767 + 32767, far right of the screen; in 16 bits that
    // would read as -2.
    const DrawItem farRight{32767, 60, 65535, 20, 0, 0, 0, 255, image, -32767, 0};
    const DrawItem farDown{60, 32767, 40, 65535, 0, 0, 0, 255, image, 0, -32767};
    gfxDraw(&farRight, 1);
    gfxDraw(&farDown, 1);
    expectRect(0, 0, 0, 0, 0);

    // Just inside the range the cell still moves, and is drawn where it belongs.
    const DrawItem moved{250, 60, 100, 20, 0, 0, 0, 255, image, -60, 0};
    gfxDraw(&moved, 1);
    expectRect(310, 60, 320, 80, mapRgb(255, 0, 0));
}
