// Helpers shared by the tests that run against real SDL surfaces.
#pragma once

#include "sys/sys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

// Starts the platform layer on SDL's dummy drivers, as the program does.
class SdlTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sysInit()); }
};

// The raw pixel value at (x, y) of a 16-bit surface.
inline Uint16 pixel16(SDL_Surface* surface, int x, int y) {
    Uint16 value;
    std::memcpy(&value, static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 2,
                sizeof value);
    return value;
}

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
