// The keyboard mode of "vpad run": when standard input is a terminal and no
// script is given, single keys press the pad's buttons, each echoed on
// standard error, until the program exits; the terminal is restored after.
// Keys typed into the program's own window (window_keys.h) press them too,
// then and when no terminal gives keys.
#pragma once

#include "pad.h"
#include "pad_fifo.h"
#include "terminal_view.h"
#include "window_keys.h"

namespace vpad {

// What each key does, for "vpad --help" and the 'h' key.
extern const char KEY_GUIDE[];

// readyFd: the ready pipe's read end, or -1 to press at once (--no-wait).
// Keys pressed before the program listens are kept and pressed then; the
// pad's public name appears at that moment too. view, unless null, is kept
// drawing while keys are awaited, and stopped when the program has ended.
void runKeyboard(Pad& pad, PadFifo& fifo, int readyFd, TerminalView* view, WindowKeys& window);

// The window's keys alone, until the program exits (the program listens).
void runWindowKeys(Pad& pad, WindowKeys& window);

} // namespace vpad
