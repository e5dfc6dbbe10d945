// The console's menu program, stood in for. /usr/gp2x/gp2xmenu exists only
// inside a private mount namespace, where an overlay on /usr (its changes in
// a tmpfs) holds the stand-in (menu_standin.cpp); the machine's own file
// system is never touched. Making the namespace takes root.
//
// The stand-in writes what it was started with to the file named by
// MENU_RECORD_VARIABLE, so it finds the file only through the environment it
// inherited, then exits with MENU_STANDIN_STATUS.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

constexpr const char* MENU_PATH = "/usr/gp2x/gp2xmenu";
constexpr const char* MENU_RECORD_VARIABLE = "STOPWATCH_E2E_MENU_RECORD";
constexpr int MENU_STANDIN_STATUS = 42;

// The record: "pid", "cwd", then one "arg" per argument and one "env" per
// environment entry, in order, then one "fd" per open descriptor (its number)
// and the "signals" lines of /proc/self/status ("SigBlk:", "SigIgn:"), each
// key and each value ending in a NUL byte.
struct MenuRecord {
    bool found = false;
    pid_t pid = -1;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> fds;
    std::vector<std::string> signals;
};
MenuRecord readMenuRecord(const std::string& path);

// The command words to put before a command so that it runs in such a
// namespace; scratchDir is an empty directory for the tmpfs.
std::vector<std::string> menuNamespacePrefix(const std::string& scratchDir);

// Whether the namespace can be made here, and if not, why.
bool menuNamespaceAvailable(std::string& why);
