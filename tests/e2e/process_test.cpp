// The children's own harness: a Child whose program has ended must keep its
// process group to itself until it is killed, or its SIGKILL to the group
// reaches whichever process took the id next (on a busy machine, another
// test's vpad). The next id is forced in a private pid namespace.
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int SKIP = 77;

bool setNextPid(pid_t last) {
    const int fd = open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const std::string text = std::to_string(last);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Runs as the first process of the namespace. 0: the other group survived.
int endedChildThenNewGroup() {
    Child ended;
    SpawnOptions options;
    options.argv = {"true"};
    if (!ended.start(options) || !ended.wait(HANG_MS)) {
        return 2;
    }
    // The next process gets the ended child's id if it is free.
    if (!setNextPid(ended.pid() - 1)) {
        return SKIP;
    }
    const pid_t other = fork();
    if (other == 0) {
        setpgid(0, 0);
        pause();
        _exit(0);
    }
    setpgid(other, other);
    ended.kill();
    sleepMs(100);
    int raw = 0;
    const bool survived = waitpid(other, &raw, WNOHANG) == 0;
    ::kill(other, SIGKILL);
    waitpid(other, &raw, 0);
    return survived ? 0 : 1;
}

TEST(ChildTest, AnEndedChildsKillReachesNoOtherGroup) {
    const pid_t outer = fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        if (unshare(CLONE_NEWPID) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
            _exit(SKIP);
        }
        const pid_t first = fork();
        if (first == 0) {
            _exit(endedChildThenNewGroup());
        }
        int raw = 0;
        _exit(first > 0 && waitpid(first, &raw, 0) == first && WIFEXITED(raw) ? WEXITSTATUS(raw)
                                                                               : 3);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(outer, &raw, 0), outer);
    ASSERT_TRUE(WIFEXITED(raw));
    if (WEXITSTATUS(raw) == SKIP) {
        GTEST_SKIP() << "no private pid namespace whose next id can be set";
    }
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "1: the SIGKILL to the ended child's group killed the "
                                      "process that took its id";
}

} // namespace
