// Start state of the process, kept for the hand-over.
#include "sys/inheritance.h"

#include <bitset>
#include <csignal>
#include <fcntl.h>

namespace {
// Descriptors are handed out lowest first, so those the program opens land
// far below this; one the parent handed down above it is simply left alone.
constexpr int trackedDescriptors = 1024;

std::bitset<trackedDescriptors> inheritedDescriptors;
sigset_t ignoredAtStart;
bool remembered = false;

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

bool isIgnored(int signal) {
    struct sigaction action {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}
} // namespace

void rememberInheritance() {
    for (int fd = 0; fd < trackedDescriptors; ++fd) {
        inheritedDescriptors[static_cast<size_t>(fd)] = isOpen(fd);
    }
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
    for (int fd = 0; fd < trackedDescriptors; ++fd) {
        if (!inheritedDescriptors[static_cast<size_t>(fd)]) {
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
