// Platform layer: the program's only contact with SDL start-up, input, time
// and the process around it. Everything here runs on the main thread.
#pragma once

#include <cstdint>

struct SDL_Surface;

// The 320x240 16-bit display surface, owned by SDL. Null until sysInit has
// run, and null after a failed sysInit.
extern SDL_Surface* screen;

// Joystick button numbers run from 0 to BUTTON_COUNT - 1.
constexpr int BUTTON_COUNT = 19;

// Called once by main before anything else: puts /dev/null on any of the
// standard descriptors 0-2 that is closed and remembers what the process was
// started with (for the hand-over), then starts SDL's timer, audio,
// video and joystick subsystems (each on its own when SDL_Init fails part-way),
// the display, titled "Stopwatch" where it is a window, and joystick 0.
// False when the video mode cannot be set, and when a joystick is there but
// too few descriptors are left under the limit to open it (said on standard
// error, within half a second as the hand-over's writes): without its
// buttons the program could not even be quit.
bool sysInit();

// Called once by main at the very end: hands the console to the menu program
// by replacing this process with it, after writing its trace line and
// flushing standard output so that the trace is not lost with the old process
// (all within half a second, whatever standard output is: the trace may be
// lost to a reader that takes nothing, never the hand-over; where no timer
// can bound the writes, nothing is written and the trace is dropped). The
// menu program inherits the descriptors and ignored signals this process was
// started with, not those it opened or changed. Returns only when the exec
// fails (saying why on standard error, within another half second, unless
// there is no menu program at all), and then with SDL shut down (screen null
// again): the process is about to end, and the console must be left as it
// was found.
void sysShutdown();

// The same hand-over with the trace as it stands, no line of its own: main
// calls it when sysInit failed, since on the console a program that ends
// without starting the menu leaves it with no program at all.
void sysHandOver();

// Called by the frame loop once per pass: rewrites all BUTTON_COUNT flags,
// setting flag n for every press of button n that arrived since the previous
// call, and empties SDL's event queue. True when any flag was set.
bool sysPollButtons(std::uint8_t* buttons);

// printf-style debug trace on standard output; each message brings its own
// line end. Safe before sysInit. Not reentrant (one shared buffer).
void sysLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Millisecond frame clock on SDL's tick counter. main calls start once before
// the first frame and tick at the top of every frame, then reads delta.
class FrameTimer {
  public:
    std::uint32_t now;   // ticks read by the latest start or tick
    std::uint32_t last;  // the value now had before the latest tick
    std::uint32_t delta; // now - last, modulo 2^32 so a counter wrap is harmless

    void start();
    void tick();
};
