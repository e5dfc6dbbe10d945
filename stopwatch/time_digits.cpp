#include "stopwatch/time_digits.h"

namespace {
// The tens digit of a two-digit value, or NO_DIGIT when the value has more
// than two digits: a third digit has no cell, and a wrong tens digit would
// misread as a plausible time.
int tensDigit(std::uint32_t value) {
    return value <= 99 ? static_cast<int>(value / 10) : TimeDigits::NO_DIGIT;
}

int onesDigit(std::uint32_t value) {
    return static_cast<int>(value % 10);
}
} // namespace

TimeDigits timeDigits(std::uint32_t milliseconds) {
    const std::uint32_t minutes = milliseconds / 60000;
    const std::uint32_t seconds = (milliseconds % 60000) / 1000;
    const std::uint32_t hundredths = (milliseconds % 1000) / 10;
    return TimeDigits{{tensDigit(minutes), onesDigit(minutes), tensDigit(seconds),
                       onesDigit(seconds), tensDigit(hundredths), onesDigit(hundredths)}};
}
