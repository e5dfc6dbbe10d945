// Button polling: one frame's worth of joystick presses from SDL's queue.
#include "sys/sys.h"

#include <SDL.h>
#include <cstring>

bool sysPollButtons(std::uint8_t* buttons) {
    std::memset(buttons, 0, BUTTON_COUNT);
    bool pressed = false;
    SDL_Event event;
    // Draining the whole queue keeps it from filling up with events we ignore
    // (releases, quit requests, keys), which would otherwise crowd out presses.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_JOYBUTTONDOWN && event.jbutton.button < BUTTON_COUNT) {
            buttons[event.jbutton.button] = 1;
            pressed = true;
        }
    }
    return pressed;
}
