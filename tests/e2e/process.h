// Child processes for the end-to-end tests. Each child runs in a process group
// of its own, with signal handling reset to the defaults, and dies with the
// test process (SIGKILL on the parent's death), so a failing or killed test
// leaves nothing running. A Child that goes out of scope kills its whole group
// and reaps it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct SpawnOptions {
    std::vector<std::string> argv;     // argv[0] is looked up in PATH
    std::vector<std::string> setEnv;   // "NAME=value", added or replacing
    std::vector<std::string> unsetEnv; // names removed from the inherited environment
    std::string workDir;               // empty: the test's own
    std::string stdoutPath;            // empty: /dev/null
    std::string stderrPath;            // empty: /dev/null
    int passFd = -1;                   // a descriptor the child gets as descriptor 3
};

class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(); }

    // False only when fork fails; a program that cannot be executed exits 127.
    bool start(const SpawnOptions& options);
    pid_t pid() const { return pid_; }
    // Whether the child is still running. One that has ended stays a zombie
    // until kill(), so that its id and its group's are no other process's.
    bool running();
    // Waits up to timeoutMs for the child to exit; true once it has.
    bool wait(int timeoutMs);
    // The exit status, or 128 + the signal that ended it; -1 while running.
    int exitStatus() const { return status_; }
    // SIGKILL to the child's whole group, then reaps the child.
    void kill();
    // SIGTERM first, so that a server can clean up after itself; kill() if
    // the child is still there after timeoutMs.
    void stop(int timeoutMs);

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a command to its end (at most timeoutMs; killed after that) and
// returns its exit status, or -1 when it had to be killed.
int runToEnd(const SpawnOptions& options, int timeoutMs);

// How long a wait for something that must happen may last before it counts
// as a hang. Each of these waits ends as soon as its event comes; on a loaded
// machine an event may take seconds (a server's start, a program's first
// frame), never a minute.
constexpr int HANG_MS = 60000;

// Milliseconds on the monotonic clock.
std::int64_t nowMs();
void sleepMs(int ms);

// The processes whose parent is pid, from /proc.
std::vector<pid_t> childrenOf(pid_t pid);
// Whether a process that is not our child has ended: it is gone, or a zombie
// that whoever took it over has not yet reaped.
bool processEnded(pid_t pid);

std::string readFile(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes out of scope.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
