/*
 * Checks that buttonAction reduces a full array of button flags to one action, with a table of
 * single buttons, combinations and buttons that command nothing, and with a flag whose value is
 * not 1.
 */
#include "app/buttons.h"
#include "sys/sys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
ButtonAction actionFor(const std::vector<int>& pressed) {
    std::uint8_t buttons[BUTTON_COUNT] = {};
    for (int button : pressed) {
        // The write is unchecked, so each number in a case must be below BUTTON_COUNT; the order
        // of the numbers makes no difference.
        buttons[button] = 1;
    }
    return buttonAction(buttons);
}

struct Case {
    std::vector<int> pressed;
    ButtonAction expected;
};
} // namespace

TEST(ButtonActionTest, FirstMatchingBindingWins) {
    const Case cases[] = {
        {{}, ACTION_NONE},
        {{11}, ACTION_SPLIT_RESET},
        {{12}, ACTION_SPLIT_RESET},
        {{10}, ACTION_START_STOP},
        {{13}, ACTION_START_STOP},
        {{9}, ACTION_QUIT},
        {{8}, ACTION_QUIT},
        {{12, 8}, ACTION_SPLIT_RESET}, // a watch button keeps a quit from ending the run
        {{13, 11}, ACTION_SPLIT_RESET},
        {{10, 9}, ACTION_START_STOP},
        {{0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18}, ACTION_NONE},
        {{7, 13, 18}, ACTION_START_STOP},
    };
    for (const Case& c : cases) {
        // The pointer difference is the row's index, counted from 0, so a failure names its row.
        EXPECT_EQ(actionFor(c.pressed), c.expected) << "case " << &c - cases;
    }
}

TEST(ButtonActionTest, AnyNonZeroFlagCounts) {
    std::uint8_t buttons[BUTTON_COUNT] = {};
    buttons[10] = 0xFF;
    EXPECT_EQ(buttonAction(buttons), ACTION_START_STOP);
}
