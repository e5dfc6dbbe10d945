#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
// Only async-signal-safe calls from here on: the child of a fork.
[[noreturn]] void execChild(const SpawnOptions& options, char** argv, char** envp, pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(127);
    }
    // A test started from a shell may have inherited ignored signals; the
    // program under test must see the dispositions a user's shell gives it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        signal(sig, SIG_DFL);
    }
    if (options.passFd >= 0) {
        dup2(options.passFd, 3);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(options.stderrPath.empty() ? "/dev/null" : options.stderrPath.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) {
        _exit(127);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    const int keep = options.passFd >= 0 ? 4 : 3;
    for (int fd = keep; fd < 1024; ++fd) {
        close(fd);
    }
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) {
        _exit(127);
    }
    execvpe(argv[0], argv, envp);
    _exit(127);
}
} // namespace

bool Child::start(const SpawnOptions& options) {
    kill();
    status_ = -1;
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const auto named = [&name](const std::string& other) {
            return other == name || other.rfind(name + "=", 0) == 0;
        };
        if (std::none_of(options.unsetEnv.begin(), options.unsetEnv.end(), named) &&
            std::none_of(options.setEnv.begin(), options.setEnv.end(), named)) {
            env.push_back(text);
        }
    }
    env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
    std::vector<char*> argv, envp;
    for (const std::string& arg : options.argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    for (const std::string& entry : env) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        execChild(options, argv.data(), envp.data(), parent);
    }
    if (pid_ < 0) {
        return false;
    }
    // Also from this side, so that a kill() right after start reaches the group.
    setpgid(pid_, pid_);
    return true;
}

// WNOWAIT: the exit is read, the zombie left for kill(). Reaped here, its id
// could go to a new process that leads a group of its own, in this test or
// another, before kill()'s SIGKILL to the group.
bool Child::running() {
    if (pid_ <= 0 || status_ >= 0) {
        return false;
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_) {
        return true;
    }
    status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return false;
}

bool Child::wait(int timeoutMs) {
    const std::int64_t end = nowMs() + timeoutMs;
    while (running()) {
        if (nowMs() >= end) {
            return false;
        }
        sleepMs(5);
    }
    return status_ >= 0;
}

void Child::kill() {
    if (pid_ <= 0) {
        return;
    }
    // The group outlives its leader when the leader exited first; its other
    // members (the program under vpad, say) still go. The leader is not yet
    // reaped, so the group is still this child's.
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    if (waitpid(pid_, &raw, 0) == pid_ && status_ < 0) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    pid_ = -1;
}

void Child::stop(int timeoutMs) {
    if (running()) {
        ::kill(pid_, SIGTERM);
        wait(timeoutMs);
    }
    kill();
}

int runToEnd(const SpawnOptions& options, int timeoutMs) {
    Child child;
    if (!child.start(options) || !child.wait(timeoutMs)) {
        return -1;
    }
    return child.exitStatus();
}

std::int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace {
// The state letter and the parent from /proc/PID/stat; false when there is no
// such process. The command name before them is in parentheses and may
// itself contain blanks and parentheses.
bool processStat(const std::string& pid, char& state, long& parent) {
    const std::string stat = readFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream rest(stat.substr(close + 1));
    return static_cast<bool>(rest >> state >> parent);
}
} // namespace

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(proc)) {
        const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
        char state = 0;
        long parent = 0;
        if (candidate > 0 && processStat(entry->d_name, state, parent) && parent == pid) {
            found.push_back(candidate);
        }
    }
    closedir(proc);
    return found;
}

bool processEnded(pid_t pid) {
    char state = 0;
    long parent = 0;
    return !processStat(std::to_string(pid), state, parent) || state == 'Z' || state == 'X';
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/stopwatch-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}
