// The pad's command language: "down B...", "up B...", "press B...", "sleep MS".
// vpad's option parsing, its script loader and its command streams call these
// to turn text into commands before anything touches the pad.
#pragma once

#include <string>
#include <vector>

namespace vpad {

constexpr int BUTTON_COUNT = 19;

struct Command {
    enum Kind { Down, Up, Press, Sleep } kind;
    std::vector<int> buttons;
    int ms = 0;
};

// A decimal number of at most 9 digits, no sign, not above max.
bool parseNumber(const std::string& text, long max, long& out);

// The words of a line, up to a '#' that starts a comment.
std::vector<std::string> tokenize(const std::string& line);

// Appends the commands the tokens spell to out; on a mistake, says what is
// wrong in error and returns false.
bool parseCommands(const std::vector<std::string>& tokens, std::vector<Command>& out,
                   std::string& error);

} // namespace vpad
