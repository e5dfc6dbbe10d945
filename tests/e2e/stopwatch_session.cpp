/*
 * Runs the program under a virtual pad on a private display and exchanges everything with it
 * through files in the session's temporary directory: a FIFO for presses, a trace and logs for
 * output. start() must succeed first; it brings up the display, whose name goes into the program's
 * environment, then the pad, then looks up the program's process. Each press is a separate vpad
 * process run to its end.
 */
#include "stopwatch_session.h"
#include "menu_namespace.h"

#include <sys/stat.h>

#include <sstream>

namespace {
// A path that does not exist yet is simply not a FIFO, which lets start() poll with this.
bool isFifo(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
} // namespace

std::string stopwatchBinary() {
    return E2E_STOPWATCH;
}
std::string vpadBinary() {
    return E2E_VPAD;
}
std::string sourceDir() {
    return E2E_SOURCE_DIR;
}

bool StopwatchSession::start(const SessionOptions& options, std::string& error) {
    if (dir_.path().empty()) {
        error = "cannot make a temporary directory";
        return false;
    }
    if (!display_.start(dir_ / "xvfb.log", error)) {
        return false;
    }
    SpawnOptions run;
    if (options.withMenu) {
        if (mkdir((dir_ / "ns").c_str(), 0700) != 0) {
            error = "cannot make " + (dir_ / "ns");
            return false;
        }
        run.argv = menuNamespacePrefix(dir_ / "ns");
        run.setEnv.push_back(std::string(MENU_RECORD_VARIABLE) + "=" + (dir_ / "menu-record"));
    }
    // vpad makes the FIFO only once the program has enabled joystick events,
    // so its appearance says that presses from now on reach the program.
    const std::string fifo = dir_ / "pad";
    // Each part of the command line runs what follows it: the menu prefix if any, vpad, the
    // launcher words, the program.
    run.argv.insert(run.argv.end(), {E2E_VPAD, "run", "--fifo", fifo, "--"});
    run.argv.insert(run.argv.end(), options.launcher.begin(), options.launcher.end());
    run.argv.push_back(stopwatchBinary());
    // The program never plays sound; the dummy audio driver keeps SDL from
    // probing sound hardware that a test machine does not have.
    run.setEnv.insert(run.setEnv.end(), {"DISPLAY=" + display_.name(), "SDL_AUDIODRIVER=dummy"});
    run.setEnv.insert(run.setEnv.end(), options.env.begin(), options.env.end());
    // Only inherited values are dropped; Child::start appends setEnv afterwards, so options.env
    // can still set either name.
    run.unsetEnv = {"SDL_VIDEODRIVER", "SDL_JOYSTICK_DEVICE"};
    run.workDir = options.workDir.empty() ? sourceDir() : options.workDir;
    run.stdoutPath = dir_ / "trace";
    run.stderrPath = dir_ / "vpad.log";
    if (!pad_.start(run)) {
        error = "cannot start vpad";
        return false;
    }
    const std::int64_t end = nowMs() + HANG_MS;
    // running() also records the exit status, so the message shows it if the pad ended early and
    // -1 if the wait timed out.
    while (!isFifo(fifo)) {
        if (!pad_.running() || nowMs() > end) {
            error = "the program did not start listening to its pad (status " +
                    std::to_string(pad_.exitStatus()) + ")\n" + logs();
            return false;
        }
        sleepMs(5);
    }
    // A launcher that execs keeps its process id, so the one child is the program. One that forked
    // would still count as one child, and program_ would hold the launcher's id.
    const std::vector<pid_t> children = childrenOf(pad_.pid());
    if (children.size() != 1) {
        error = "vpad runs " + std::to_string(children.size()) + " programs, not one";
        return false;
    }
    program_ = children[0];
    return true;
}

bool StopwatchSession::press(const std::string& buttons, Moment& when, std::string& error) {
    SpawnOptions send;
    send.argv = {E2E_VPAD, "send", "--wait",     std::to_string(HANG_MS / 1000),
                 "--hold", "100",  dir_ / "pad", "press"};
    // "12 8" becomes two arguments of one send command, which keeps the buttons in the same press.
    std::istringstream words(buttons);
    for (std::string button; words >> button;) {
        send.argv.push_back(button);
    }
    send.stderrPath = dir_ / "send.log";
    // The bounds enclose the sender's whole run, its startup and the 100 ms hold included, so the
    // press itself lies somewhere between them.
    when.from = nowMs();
    const int status = runToEnd(send, HANG_MS);
    when.to = nowMs();
    if (status != 0) {
        error = "vpad send press " + buttons + " failed: " + readFile(send.stderrPath);
        return false;
    }
    return true;
}

bool StopwatchSession::capture(RgbImage& screen, Moment& when, std::string& error) {
    // Both bounds are filled in even when the capture fails.
    when.from = nowMs();
    const bool ok = display_.capture(screen, error);
    when.to = nowMs();
    return ok;
}

// readFile gives an empty string for a file that cannot be opened, so this also works after an
// early failure.
std::string StopwatchSession::logs() const {
    return "trace: " + trace() + "\nXvfb log: " + readFile(dir_ / "xvfb.log") +
           "\nvpad log: " + readFile(dir_ / "vpad.log");
}
