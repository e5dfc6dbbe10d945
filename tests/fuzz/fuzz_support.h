// Shared by the fuzz targets: the display started as the program starts it,
// on SDL's dummy drivers unless the environment names others, and checks
// that end the run, so that libFuzzer keeps the input that failed one.
//
// Both start the display in LLVMFuzzerInitialize, before libFuzzer sets up
// its signal handling, which leaves alone any signal that already has a
// handler.
#pragma once

#include "sys/sys.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

inline void startDisplay() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!sysInit()) {
        std::fprintf(stderr, "fuzz: the display could not be set up\n");
        std::abort();
    }
    // SDL turns interrupts and terminations into quit events, which the
    // program drops. Given back to libFuzzer, they end a run with its final
    // figures, and Ctrl-C ends -jobs' workers too.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// The message goes to standard output: the runs close standard error, where
// libpng complains about every broken file (libFuzzer and the sanitizers keep
// a copy of it for their reports).
inline void check(bool holds, const char* what) {
    if (!holds) {
        std::printf("fuzz: check failed: %s\n", what);
        std::fflush(stdout);
        std::abort();
    }
}
