// Start state of the process, kept for the hand-over.
#include "sys/inheritance.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <vector>

namespace {
// In ascending order. A parent may hand down any number of descriptors, at
// any numbers; what the program opens lands above or between them.
std::vector<int> inheritedDescriptors;
sigset_t ignoredAtStart;
bool remembered = false;

// Every open descriptor, as /proc lists them (whatever their numbers), or,
// without /proc, as fcntl finds them below the limit on descriptors, the
// bound on what the program itself can open.
std::vector<int> openDescriptors() {
    std::vector<int> found;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(listing)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd != dirfd(listing)) {
                found.push_back(static_cast<int>(fd));
            }
        }
        closedir(listing);
        return found;
    }
    rlimit limit{};
    const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
    for (rlim_t fd = 0; fd < end; ++fd) {
        if (fcntl(static_cast<int>(fd), F_GETFD) != -1) {
            found.push_back(static_cast<int>(fd));
        }
    }
    return found;
}

bool isIgnored(int signal) {
    struct sigaction action {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}
} // namespace

void rememberInheritance() {
    inheritedDescriptors = openDescriptors();
    std::sort(inheritedDescriptors.begin(), inheritedDescriptors.end());
    sigemptyset(&ignoredAtStart);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (isIgnored(signal)) {
            sigaddset(&ignoredAtStart, signal);
        }
    }
    remembered = true;
}

void restoreInheritance() {
    if (!remembered) {
        return;
    }
    for (int fd : openDescriptors()) {
        if (!std::binary_search(inheritedDescriptors.begin(), inheritedDescriptors.end(), fd)) {
            const int flags = fcntl(fd, F_GETFD);
            if (flags != -1) {
                fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
    // A handler never crosses an exec, so only ignoring has to be set right:
    // SDL ignores signals of its own (SIGALRM among them) that the menu
    // program would otherwise never receive.
    for (int signal = 1; signal < NSIG; ++signal) {
        const bool wasIgnored = sigismember(&ignoredAtStart, signal) == 1;
        if (isIgnored(signal) != wasIgnored) {
            struct sigaction action {};
            action.sa_handler = wasIgnored ? SIG_IGN : SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    }
}
