/*
 * Checks how a millisecond count splits into six digits: two each for minutes, seconds and
 * hundredths.
 */
#include "stopwatch/time_digits.h"

#include <gtest/gtest.h>

#include <array>

TEST(TimeDigitsTest, SplitsMillisecondsIntoCells) {
    constexpr int X = TimeDigits::NO_DIGIT;
    struct Case {
        std::uint32_t ms;
        std::array<int, 6> cells;
    };
    // Example: 754321 ms is 12 minutes and 34.321 seconds, giving 1 2, 3 4, 3 2. From 100 minutes
    // on, only the units of the minutes remain: 71582 minutes show as 2.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0}},
        {9, {0, 0, 0, 0, 0, 0}}, // hundredths truncate
        {19, {0, 0, 0, 0, 0, 1}},
        {59999, {0, 0, 5, 9, 9, 9}},
        {60000, {0, 1, 0, 0, 0, 0}},
        {754321, {1, 2, 3, 4, 3, 2}},
        {5999999, {9, 9, 5, 9, 9, 9}},
        {6000000, {X, 0, 0, 0, 0, 0}}, // 100 minutes: no tens cell
        {4294967295u, {X, 2, 4, 7, 2, 9}},
    };
    for (const Case& c : cases) {
        const TimeDigits digits = timeDigits(c.ms);
        EXPECT_EQ((std::array<int, 6>{digits.cell[0], digits.cell[1], digits.cell[2],
                                      digits.cell[3], digits.cell[4], digits.cell[5]}),
                  c.cells)
            << c.ms << " ms";
    }
}
