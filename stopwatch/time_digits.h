// How a stopwatch time reads on the display: the six digits of minutes,
// seconds and hundredths. Needs no SDL.
#pragma once

#include <cstdint>

// Digits for the cells tens-of-minutes, minutes, tens-of-seconds, seconds,
// tens-of-hundredths, hundredths. Hundredths are truncated, not rounded.
// From 100 minutes on the tens-of-minutes digit is NO_DIGIT (a blank cell)
// while the minutes cell keeps showing the last digit of the minutes.
struct TimeDigits {
    static constexpr int NO_DIGIT = -1;
    int cell[6];
};

TimeDigits timeDigits(std::uint32_t milliseconds);
