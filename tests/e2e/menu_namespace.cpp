#include "menu_namespace.h"
#include "process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

MenuRecord readMenuRecord(const std::string& path) {
    MenuRecord record;
    const std::string text = readFile(path);
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos) {
            return record; // cut short: treated as no record
        }
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Words pair up as key, then value. The bound drops an odd last word: of five, the pairs at 0
    // and 2 are read and word 4 is left.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string& key = words[i];
        const std::string& value = words[i + 1];
        if (key == "pid") {
            record.pid = static_cast<pid_t>(std::atol(value.c_str()));
        } else if (key == "cwd") {
            record.cwd = value;
        } else if (key == "arg") {
            record.args.push_back(value);
        } else if (key == "env") {
            record.env.push_back(value);
        } else if (key == "fd") {
            record.fds.push_back(value);
        } else if (key == "signals") {
            record.signals.push_back(value);
        }
    }
    // Without a pid pair the field keeps its -1, and atol makes 0 of text that is no number; both
    // count as no record.
    record.found = record.pid > 0;
    return record;
}

std::vector<std::string> menuNamespacePrefix(const std::string& scratchDir) {
    return {"unshare",        "--mount", "--propagation",
            "private",        "sh",      E2E_MENU_NAMESPACE_SCRIPT,
            E2E_MENU_STANDIN, scratchDir};
}

bool menuNamespaceAvailable(std::string& why) {
    if (geteuid() != 0) {
        why = "making a private mount namespace needs root";
        return false;
    }
    TempDir dir;
    SpawnOptions probe;
    probe.argv = menuNamespacePrefix(dir / "ns");
    probe.argv.insert(probe.argv.end(), {"test", "-x", MENU_PATH});
    probe.stderrPath = dir / "err";
    if (dir.path().empty() || mkdir((dir / "ns").c_str(), 0700) != 0) {
        why = "cannot make a scratch directory";
        return false;
    }
    const int status = runToEnd(probe, HANG_MS);
    if (status != 0) {
        why = "cannot make the mount namespace with the stand-in menu (status " +
              std::to_string(status) + "): " + readFile(dir / "err");
        return false;
    }
    return true;
}
