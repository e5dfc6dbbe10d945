// gfxDraw of one 33x55 item of each kind on the display, and a blended
// rectangle against an opaque one of the same size.
#include "bench/timing.h"
#include "gfx/gfx.h"
#include "stopwatch/render_task.h"

namespace {
enum class Kind { ImageCell, OpaqueRect, BlendedRect };

SDL_Surface* glyphStrip() {
    static SDL_Surface* const strip = gfxLoadImage(GLYPH_STRIP_PATH);
    return strip;
}

// Where the time display puts its first cell; the image cell is the digit 0.
DrawItem itemOf(Kind kind) {
    DrawItem item{11, 92, GLYPH_WIDTH, GLYPH_HEIGHT, 200, 100, 50, 255, nullptr, 0, 0};
    if (kind == Kind::ImageCell) {
        item.image = glyphStrip();
    } else if (kind == Kind::BlendedRect) {
        item.a = 128;
    }
    return item;
}

void BM_GfxDraw(benchmark::State& state, Kind kind) {
    const DrawItem item = itemOf(kind);
    if (kind == Kind::ImageCell && item.image == nullptr) {
        state.SkipWithError("the glyph strip did not load");
        return;
    }
    timeEach(state, [&] { gfxDraw(&item, 1); });
}

void BM_GfxDraw_BlendedVsOpaque(benchmark::State& state) {
    const DrawItem blended = itemOf(Kind::BlendedRect), opaque = itemOf(Kind::OpaqueRect);
    timePair(
        state, 256, "blended", [&] { gfxDraw(&blended, 1); }, "opaque",
        [&] { gfxDraw(&opaque, 1); });
}
} // namespace

BENCHMARK_CAPTURE(BM_GfxDraw, image_cell, Kind::ImageCell);
BENCHMARK_CAPTURE(BM_GfxDraw, opaque_rect, Kind::OpaqueRect);
BENCHMARK_CAPTURE(BM_GfxDraw, blended_rect, Kind::BlendedRect);
BENCHMARK(BM_GfxDraw_BlendedVsOpaque);
