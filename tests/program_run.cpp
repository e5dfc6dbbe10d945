#include "program_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if !defined(STOPWATCH_PROGRAM) || !defined(VPAD_PROGRAM) || !defined(FRAME_COUNT_PRELOAD)
#error "define STOPWATCH_PROGRAM, VPAD_PROGRAM and FRAME_COUNT_PRELOAD as paths from the build"
#endif

namespace {
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int exitStatus(int wait) {
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

// ld.so splits LD_PRELOAD at spaces and colons, and a build's paths hold
// whatever its checkout's path holds: each library goes in by a link in the
// run's own folder.
std::string linkedInto(const std::string& folder, const std::string& library) {
    const std::string link = folder + "/" + library.substr(library.rfind('/') + 1);
    return symlink(library.c_str(), link.c_str()) == 0 ? link : library;
}
} // namespace

std::string makeTempDirectory() {
    char pattern[] = "/tmp/stopwatch-run-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

void removeDirectory(const std::string& path) {
    if (!path.empty()) {
        std::system(("rm -rf '" + path + "'").c_str());
    }
}

ProgramRun runProgram(const std::string& directory, const std::vector<std::string>& sends,
                      int limitSeconds, const std::string& launcher, long minFrames,
                      const std::string& preload) {
    const std::string work = makeTempDirectory();
    const std::string pad = work + "/pad";
    // The program leaves its glyph strip to the end of the process by design,
    // so the sanitizer build's leak check is off for the program itself; the
    // memcheck test watches its memory instead. timeout kills its whole
    // process group: the pad and the program (which ignores SIGTERM).
    std::string command = "cd '" + directory + "' && ";
    command += "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ";
    command += "STOPWATCH_FRAME_COUNT='" + work + "/frames' ";
    command += "LD_PRELOAD='" + linkedInto(work, FRAME_COUNT_PRELOAD) +
               (preload.empty() ? "" : ":" + linkedInto(work, preload)) + "' ";
    command += "timeout -s KILL " + std::to_string(limitSeconds) + " ";
    command += "'" VPAD_PROGRAM "' run --fifo '" + pad + "' -- " + launcher + " ";
    command += "'" STOPWATCH_PROGRAM "' >'" + work + "/out' 2>'" + work + "/err' </dev/null";
    std::FILE* running = popen(command.c_str(), "r");

    ProgramRun run;
    // True when the commands reached the running program. Only the first
    // send waits for the pad to appear.
    auto send = [&](const std::string& commands) {
        const bool first = run.delivered + run.quitPresses == 0;
        std::ofstream(work + "/send") << commands << "\n";
        const std::string wait = std::to_string(first ? limitSeconds : 0);
        return std::system(("'" VPAD_PROGRAM "' send --wait " + wait + " '" + pad + "' - <'" +
                            work + "/send' 2>>'" + work + "/err'")
                               .c_str()) == 0;
    };
    while (run.delivered < static_cast<int>(sends.size()) &&
           send(sends[static_cast<std::size_t>(run.delivered)])) {
        ++run.delivered;
    }
    if (run.delivered == static_cast<int>(sends.size())) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (std::atol(readFile(work + "/frames").c_str()) < minFrames &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        while (send(run.quitPresses == 0 ? "press 9" : "sleep 100 press 9")) {
            ++run.quitPresses;
        }
    }
    run.status = running != nullptr ? exitStatus(pclose(running)) : -1;
    run.trace = readFile(work + "/out");
    run.errors = readFile(work + "/err");
    run.frames = std::atol(readFile(work + "/frames").c_str());
    removeDirectory(work);
    return run;
}
