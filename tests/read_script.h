// Reads that fail on demand, for a test program linked with its reads
// wrapped (-Wl,--wrap=read): while readScript is armed, each read takes the
// next error of its script, if any, and only then reads the file; every read
// is counted. Included by one file of the program, which it gives the
// wrapper.
#pragma once

#include <cerrno>
#include <deque>
#include <unistd.h>

struct ReadScript {
    bool armed = false;
    std::deque<int> errors;
    int reads = 0;
};
inline ReadScript readScript;

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);
extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    if (readScript.armed) {
        ++readScript.reads;
        if (!readScript.errors.empty()) {
            errno = readScript.errors.front();
            readScript.errors.pop_front();
            return -1;
        }
    }
    return __real_read(fd, buffer, count);
}
