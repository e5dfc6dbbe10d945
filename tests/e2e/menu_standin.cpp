// Stands in for the console's menu program in the hand-over test: records
// its process id, working directory, arguments, environment, open
// descriptors and signal state (format in menu_namespace.h), then exits with
// MENU_STANDIN_STATUS.
#include "menu_namespace.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
// The + 1 takes in the terminating NUL: key "fd" with value "7" goes out as five bytes. An empty
// value still writes its NUL, which keeps keys and values in step for the reader.
void field(std::FILE* out, const char* key, const std::string& value) {
    std::fwrite(key, 1, std::char_traits<char>::length(key) + 1, out);
    std::fwrite(value.c_str(), 1, value.size() + 1, out);
}

// Before anything here opens a file of its own.
std::vector<std::string> openDescriptors() {
    std::vector<std::string> found;
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(listing)) {
        // Reading the directory takes a descriptor, which is listed too and must not count as
        // inherited. The entries "." and ".." are no descriptors.
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(listing)) {
            found.push_back(entry->d_name);
        }
    }
    closedir(listing);
    return found;
}

std::vector<std::string> signalLines() {
    std::vector<std::string> found;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // Searching back from position 0 can match only at the line's start. The line is kept
        // whole, so it compares equal to what grep took from the same file.
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}
} // namespace

int main(int argc, char** argv) {
    // Taken before the record is opened, or the record's own descriptor would be listed as handed
    // down.
    const std::vector<std::string> descriptors = openDescriptors();
    const std::vector<std::string> signals = signalLines();
    const char* path = std::getenv(MENU_RECORD_VARIABLE);
    std::FILE* out = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (out == nullptr) {
        return 1;
    }
    char cwd[4096];
    field(out, "pid", std::to_string(getpid()));
    field(out, "cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    for (int i = 0; i < argc; ++i) {
        field(out, "arg", argv[i]);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        field(out, "env", *entry);
    }
    for (const std::string& fd : descriptors) {
        field(out, "fd", fd);
    }
    for (const std::string& line : signals) {
        field(out, "signals", line);
    }
    // Closing writes out what is still buffered, so a failure there ends in 1 rather than 42.
    return std::fclose(out) == 0 ? MENU_STANDIN_STATUS : 1;
}
