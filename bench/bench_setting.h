// Where and how the benchmark programs run: in the repository root, whose
// data/numbers.png the program reads, and on SDL's dummy drivers unless the
// environment names others. False when the root cannot be entered.
#pragma once

#include <cstdlib>
#include <unistd.h>

inline bool enterBenchSetting() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return chdir(STOPWATCH_SOURCE_DIR) == 0;
}
