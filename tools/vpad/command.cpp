/*
 * Turns command text into Command values without keeping state between calls. tokenize cuts a line
 * into words, and parseCommands walks them, taking a verb and then numbers for as long as
 * parseNumber accepts the next word. The first word it refuses is read as the next verb.
 */
#include "command.h"

#include <climits>
#include <cstdlib>
#include <sstream>

namespace vpad {

bool parseNumber(const std::string& text, long max, long& out) {
    // Nine digits are at most 999999999, which fits even a 32-bit long, so strtol below cannot
    // overflow.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // out is overwritten even when the value exceeds max and the result is false.
    out = std::strtol(text.c_str(), nullptr, 10);
    return out <= max;
}

std::vector<std::string> tokenize(const std::string& line) {
    // Without a '#', find returns npos and substr keeps the whole line.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> tokens;
    std::string token;
    while (in >> token) {
        tokens.push_back(token);
    }
    return tokens;
}

// A verb takes the numbers that follow it, so any number of commands fit on
// one line: "press 10 sleep 200 down 1 2".
bool parseCommands(const std::vector<std::string>& tokens, std::vector<Command>& out,
                   std::string& error) {
    size_t i = 0;
    while (i < tokens.size()) {
        const std::string& verb = tokens[i++];
        Command command{Command::Sleep, {}, 0};
        if (verb == "down") {
            command.kind = Command::Down;
        } else if (verb == "up") {
            command.kind = Command::Up;
        } else if (verb == "press") {
            command.kind = Command::Press;
        } else if (verb == "sleep") {
            command.kind = Command::Sleep;
        } else {
            error = "unknown command '" + verb + "' (down, up, press, sleep)";
            return false;
        }
        std::vector<long> numbers;
        long value = 0;
        // A malformed number ends the list too: in "press 1 2x", "2x" becomes the next verb and is
        // reported as an unknown command.
        while (i < tokens.size() && parseNumber(tokens[i], LONG_MAX, value)) {
            numbers.push_back(value);
            ++i;
        }
        if (command.kind == Command::Sleep) {
            if (numbers.size() != 1 || numbers[0] > INT_MAX) {
                error = "sleep takes one number of milliseconds";
                return false;
            }
            command.ms = static_cast<int>(numbers[0]);
        } else {
            if (numbers.empty()) {
                error = verb + " needs at least one button number (0.." +
                        std::to_string(BUTTON_COUNT - 1) + ")";
                return false;
            }
            for (long n : numbers) {
                // No lower bound is needed, as parseNumber refuses a minus sign.
                if (n >= BUTTON_COUNT) {
                    error = "button " + std::to_string(n) + " does not exist (0.." +
                            std::to_string(BUTTON_COUNT - 1) + ")";
                    return false;
                }
                command.buttons.push_back(static_cast<int>(n));
            }
        }
        // Commands completed before a later mistake stay in out, so "down 1 jump" leaves one there
        // despite returning false.
        out.push_back(command);
    }
    return true;
}

} // namespace vpad
