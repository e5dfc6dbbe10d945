// Helpers shared by the tests that run against real SDL surfaces.
#pragma once

#include "gfx/gfx.h"
#include "surface_pixels.h"
#include "sys/sys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>

// Starts the platform layer on SDL's dummy drivers, as the program does.
class SdlTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sysInit()); }
    // The program keeps its images to the end by design; a test releases
    // what it loaded, so that the leak check at exit (sanitizer build) sees
    // only what the code under test lost.
    void TearDown() override {
        while (!loadedImages.empty()) {
            gfxFreeImage(*loadedImages.begin());
        }
    }
};

inline Uint16 mapRgb(Uint8 r, Uint8 g, Uint8 b) {
    return static_cast<Uint16>(SDL_MapRGB(screen->format, r, g, b));
}

// Collects what is written to std::cout while it lives.
class CoutCapture {
  public:
    CoutCapture() : saved(std::cout.rdbuf(captured.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(saved); }
    std::string text() const { return captured.str(); }

  private:
    std::ostringstream captured;
    std::streambuf* saved;
};

inline void pushButton(Uint8 button, bool down = true) {
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = 0;
    event.jbutton.button = button;
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// The most memory the process has held at once so far, in KiB.
inline long peakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
