// A whole frame of the program against the bare-SDL floor, each alone and
// the two interleaved, whose "ratio" is the figure the frame is held to.
#include "bench/bare_sdl_frame.h"
#include "tests/program_frame.h"
#include "bench/timing.h"
#include "sys/sys.h"

namespace {
// Made on first use, after main has started the display.
ProgramFrame& programFrame() {
    static ProgramFrame frame;
    return frame;
}

BareSdlFrame& bareFrame() {
    static BareSdlFrame frame(screen);
    return frame;
}

bool framesReady(benchmark::State& state) {
    if (!programFrame().ready() || !bareFrame().ready()) {
        state.SkipWithError("the glyph strip did not load");
        return false;
    }
    return true;
}

void BM_Frame_Program(benchmark::State& state) {
    if (framesReady(state)) {
        timeEach(state, [] { programFrame().run(); });
    }
}

void BM_Frame_BareSdl(benchmark::State& state) {
    if (framesReady(state)) {
        timeEach(state, [] { bareFrame().run(); });
    }
}

void BM_Frame_ProgramVsBareSdl(benchmark::State& state) {
    if (framesReady(state)) {
        timePair(
            state, 4, "program", [] { programFrame().run(); }, "bare", [] { bareFrame().run(); });
    }
}
} // namespace

BENCHMARK(BM_Frame_Program);
BENCHMARK(BM_Frame_BareSdl);
BENCHMARK(BM_Frame_ProgramVsBareSdl);
