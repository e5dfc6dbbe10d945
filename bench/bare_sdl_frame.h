// The floor a frame of the program is held against: one frame made of the
// very SDL calls a frame of the program makes, in the same order, written in
// plain SDL with none of the program's code. It shows a fixed 00:00:00, as the
// program does while its stopwatch stands at zero, so both blit the same pixels.
#pragma once

#include <SDL.h>

// Starts SDL as the program's start-up does: the same subsystems, the
// 320x240 16-bit software display, no cursor, joystick 0 with its events on.
// Null when the display cannot be set.
SDL_Surface* bareSdlStart();

class BareSdlFrame {
  public:
    // Loads the glyph strip and converts it to the screen's format with the
    // magenta key, as the program's image loader does.
    explicit BareSdlFrame(SDL_Surface* screen);
    ~BareSdlFrame();
    BareSdlFrame(const BareSdlFrame&) = delete;
    BareSdlFrame& operator=(const BareSdlFrame&) = delete;

    bool ready() const { return strip != nullptr; }
    // Reads the tick counter, drains the event queue, clears the screen to
    // black, blits the eight cells with their alpha set, and flips.
    void run();

  private:
    SDL_Surface* screen;
    SDL_Surface* strip = nullptr;
    Uint32 now = 0;
};
