#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vpad {
namespace {

pid_t g_child = 0;
volatile sig_atomic_t g_childForSignals = 0;
bool g_childDone = false;
int g_childStatus = 0;

void childFinished(int status) {
    g_childDone = true;
    g_childStatus = status;
    g_childForSignals = 0;
}

// Signals the terminal sends to the whole foreground group already reached
// the program, so those are not sent a second time.
void forwardSignal(int sig, siginfo_t* info, void*) {
    pid_t child = g_childForSignals;
    if (child > 0 && info->si_code != SI_KERNEL) {
        kill(child, sig);
    }
}

// ld.so splits LD_PRELOAD at spaces and colons and has no way to escape
// either: a library whose path holds one is named by a descriptor of vpad's
// own, by its name in /proc. vpad outlives the program, so that name holds
// for every exec on the way to the program (a launcher, valgrind) and after
// it (the menu), and the program inherits no descriptor for it.
std::string preloadName(const std::string& path) {
    if (path.find_first_of(" :") == std::string::npos) {
        return path;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); // held to vpad's end
    return fd >= 0 ? "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd) : path;
}

} // namespace

pid_t startProgram(char** argv, const std::string& padDevice, const std::string& preload,
                   const ReadyPipe* ready, int outputFd) {
    const pid_t parent = getpid();
    const std::string preloadPath = preloadName(preload);
    const pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0) {
            g_child = pid;
            g_childForSignals = pid;
        }
        return pid;
    }
    // If vpad is killed outright, the program must not linger without a pad,
    // and a program such as the stopwatch ignores every signal it may.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(127);
    }
    signal(SIGPIPE, SIG_DFL);
    // The keyboard (or the script on standard input) is vpad's, not the
    // program's.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) {
            close(null);
        }
    }
    if (outputFd >= 0) {
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
    }
    std::string ldPreload = preloadPath;
    const char* existing = std::getenv("LD_PRELOAD");
    if (existing != nullptr && *existing != '\0') {
        ldPreload += ":";
        ldPreload += existing;
    }
    setenv("SDL_JOYSTICK_DEVICE", padDevice.c_str(), 1);
    setenv("LD_PRELOAD", ldPreload.c_str(), 1);
    // A program built with AddressSanitizer refuses to start when a preloaded
    // library comes before its runtime; the order is harmless here (ours only
    // forwards to whatever comes next), so that check is turned off. Other
    // programs ignore the variable.
    std::string asanOptions;
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan != nullptr && *asan != '\0') {
        asanOptions = asan;
    }
    if (asanOptions.find("verify_asan_link_order") == std::string::npos) {
        asanOptions += asanOptions.empty() ? "" : ":";
        asanOptions += "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    }
    if (ready != nullptr) {
        fcntl(ready->writeFd, F_SETFD, 0); // inherited across exec
        const std::string readyValue =
            std::to_string(ready->writeFd) + ":" + std::to_string(ready->inode);
        setenv("VPAD_READY", readyValue.c_str(), 1);
    } else {
        unsetenv("VPAD_READY");
    }
    execvp(argv[0], argv);
    std::fprintf(stderr, "vpad: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

bool childRunning() {
    if (g_child == 0) {
        return true; // "send": there is no program of ours to watch
    }
    if (!g_childDone) {
        int status = 0;
        if (waitpid(g_child, &status, WNOHANG) == g_child) {
            childFinished(status);
        }
    }
    return !g_childDone;
}

void waitForChild() {
    while (!g_childDone) {
        int status = 0;
        pid_t r = waitpid(g_child, &status, 0);
        if (r == g_child) {
            childFinished(status);
        } else if (r < 0 && errno != EINTR) {
            std::perror("vpad: waitpid");
            childFinished(1 << 8);
        }
    }
}

int childExitCode() {
    if (WIFEXITED(g_childStatus)) {
        return WEXITSTATUS(g_childStatus);
    }
    if (WIFSIGNALED(g_childStatus)) {
        return 128 + WTERMSIG(g_childStatus);
    }
    return 1;
}

void signalChild(int sig) {
    if (g_child > 0) {
        kill(g_child, sig);
    }
}

void installSignalForwarding() {
    struct sigaction action {};
    action.sa_sigaction = forwardSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(sig, &action, nullptr);
    }
}

std::uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

bool sleepMs(int ms) {
    const std::uint32_t start = nowMs();
    for (;;) {
        if (!childRunning()) {
            return false;
        }
        const std::uint32_t elapsed = nowMs() - start;
        if (elapsed >= static_cast<std::uint32_t>(ms)) {
            return true;
        }
        const std::uint32_t left = static_cast<std::uint32_t>(ms) - elapsed;
        poll(nullptr, 0, static_cast<int>(left < POLL_MS ? left : POLL_MS));
    }
}

} // namespace vpad
