// What the buttons pressed in one frame mean: at most one action, the first
// of split/reset (11, 12), start/stop (10, 13) and quit (9, 8) whose buttons
// went down. Every other button means nothing. Needs no SDL.
#pragma once

#include <cstdint>

enum ButtonAction { ACTION_NONE, ACTION_SPLIT_RESET, ACTION_START_STOP, ACTION_QUIT };

// buttons: BUTTON_COUNT flags as filled by sysPollButtons.
ButtonAction buttonAction(const std::uint8_t* buttons);
