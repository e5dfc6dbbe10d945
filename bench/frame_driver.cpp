// Runs frames of the program or of the bare-SDL floor, for counting
// instructions under callgrind:
//     frame_driver program|bare FRAMES
// bench/run.sh has callgrind count only inside runFrames (--toggle-collect)
// and takes the difference of two frame counts, so that start-up and the
// first frame's one-time work cancel out.
#include "bench/bare_sdl_frame.h"
#include "bench/bench_setting.h"
#include "tests/program_frame.h"
#include "sys/sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
template <class Frame> __attribute__((noinline)) void runFrames(Frame& frame, long count) {
    for (long i = 0; i < count; ++i) {
        frame.run();
    }
}

template <class Frame> int runReady(Frame& frame, long count) {
    if (!frame.ready()) {
        std::fprintf(stderr, "frame_driver: the glyph strip did not load\n");
        return 1;
    }
    runFrames(frame, count);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    const bool program = argc == 3 && std::strcmp(argv[1], "program") == 0;
    const bool bare = argc == 3 && std::strcmp(argv[1], "bare") == 0;
    if (count <= 0 || !(program || bare)) {
        std::fprintf(stderr, "usage: frame_driver program|bare FRAMES\n");
        return 2;
    }
    if (!enterBenchSetting()) {
        std::perror(STOPWATCH_SOURCE_DIR);
        return 1;
    }
    if (program) {
        if (!sysInit()) {
            return 1;
        }
        ProgramFrame frame;
        return runReady(frame, count);
    }
    SDL_Surface* display = bareSdlStart();
    if (display == nullptr) {
        return 1;
    }
    BareSdlFrame frame(display);
    return runReady(frame, count);
}
