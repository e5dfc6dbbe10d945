#include "virtual_display.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool VirtualDisplay::start(const std::string& logPath, std::string& error) {
    int ready[2];
    if (pipe(ready) != 0) {
        error = "pipe failed";
        return false;
    }
    // -displayfd: the server takes the first free display number and writes
    // it to descriptor 3 once it accepts clients. -noreset: SDL opens a
    // connection to probe the server and closes it before opening its real
    // ones; the server would reset when that last client leaves, and on a
    // busy machine the program then either cannot connect or hangs on a
    // connection made during the reset.
    SpawnOptions options;
    options.argv = {"Xvfb",       "-displayfd", "3",   "-screen", "0",
                    "320x240x16", "-nolisten",  "tcp", "-noreset"};
    options.stderrPath = logPath;
    options.passFd = ready[1];
    const bool started = server_.start(options);
    close(ready[1]);
    std::string number;
    const std::int64_t end = nowMs() + 10000;
    while (started && number.find('\n') == std::string::npos && nowMs() < end) {
        pollfd pfd{ready[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
            char buffer[16];
            const ssize_t n = read(ready[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(n));
        }
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb did not start: " + readFile(logPath);
        server_.kill();
        return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool VirtualDisplay::capture(const std::string& scratchDir, RgbImage& image, std::string& error) {
    SpawnOptions xwd;
    xwd.argv = {"xwd", "-root", "-silent", "-display", name_};
    xwd.stdoutPath = scratchDir + "/capture.xwd";
    xwd.stderrPath = scratchDir + "/capture.err";
    const int status = runToEnd(xwd, 10000);
    if (status != 0) {
        error = "xwd failed (" + std::to_string(status) + "): " + readFile(xwd.stderrPath);
        return false;
    }
    const std::string dump = readFile(xwd.stdoutPath);
    return decodeXwd(std::vector<std::uint8_t>(dump.begin(), dump.end()), image, error);
}
