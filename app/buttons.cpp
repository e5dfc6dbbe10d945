#include "app/buttons.h"

namespace {
struct Binding {
    int first, second;
    ButtonAction action;
};

// Order matters: a frame with both a stopwatch button and a quit button keeps
// running, so a quit is never taken by accident while using the watch.
constexpr Binding bindings[] = {
    {11, 12, ACTION_SPLIT_RESET},
    {10, 13, ACTION_START_STOP},
    {9, 8, ACTION_QUIT},
};
} // namespace

ButtonAction buttonAction(const std::uint8_t* buttons) {
    for (const Binding& binding : bindings) {
        if (buttons[binding.first] || buttons[binding.second]) {
            return binding.action;
        }
    }
    return ACTION_NONE;
}
