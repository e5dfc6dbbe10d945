// Stands in for the console's menu program in the hand-over test: records
// its process id, working directory, arguments and environment (format in
// menu_namespace.h), then exits with MENU_STANDIN_STATUS.
#include "menu_namespace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void field(std::FILE* out, const char* key, const std::string& value) {
    std::fwrite(key, 1, std::char_traits<char>::length(key) + 1, out);
    std::fwrite(value.c_str(), 1, value.size() + 1, out);
}
} // namespace

int main(int argc, char** argv) {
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
    return std::fclose(out) == 0 ? MENU_STANDIN_STATUS : 1;
}
