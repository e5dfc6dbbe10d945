// vpad: a virtual 19-button pad for SDL 1.2 programs on machines without a
// joystick.
//
//   vpad run [--fifo PATH] [--script FILE|-] [--hold MS] [--no-wait] [--preload LIB]
//            [--view XWD-FILE] -- PROGRAM [ARGS...]
//   vpad send [--wait SECONDS] [--hold MS] FIFO COMMAND...   (or FIFO - for stdin)
//
// "run" makes a named pipe, starts PROGRAM with SDL_JOYSTICK_DEVICE naming it
// and libvpad_preload.so in LD_PRELOAD (which makes SDL see 19 buttons on it),
// waits until PROGRAM listens to the pad, then drives it: from a script, from
// the keyboard when standard input is a terminal, or not at all so that
// "vpad send" can drive it from elsewhere. With --view, the keyboard mode also
// shows the X server's screen in the terminal. It exits when PROGRAM exits,
// with PROGRAM's status.
//
// This file reads the two commands' options and puts the parts together:
//   command.h         the command language
//   command_stream.h  commands from a script file or a stream
//   pad.h             writing button events into the pad
//   pad_fifo.h        the pad's named pipe and its two names
//   ready_pipe.h      knowing when the program listens
//   keyboard.h        the keyboard mode
//   terminal_view.h   the screen in the terminal, with the output below it
//   half_block_picture.h, xwd_screen.h, output_log.h   its parts
//   child.h           the program being driven, and waits that end with it
#include "child.h"
#include "command.h"
#include "command_stream.h"
#include "keyboard.h"
#include "pad.h"
#include "pad_fifo.h"
#include "ready_pipe.h"
#include "terminal_view.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef VPAD_PRELOAD_DEFAULT
#define VPAD_PRELOAD_DEFAULT ""
#endif

namespace vpad {
namespace {

constexpr int DEFAULT_HOLD_MS = 50;
constexpr const char* PRELOAD_NAME = "libvpad_preload.so";

const char USAGE[] =
    "usage:\n"
    "  vpad run [--fifo PATH] [--script FILE|-] [--hold MS] [--no-wait] [--preload LIB]\n"
    "           [--view XWD-FILE] -- PROGRAM [ARGS...]\n"
    "  vpad send [--wait SECONDS] [--hold MS] FIFO COMMAND...\n"
    "  vpad send [--wait SECONDS] [--hold MS] FIFO -      (commands from standard input)\n"
    "\n"
    "run: starts PROGRAM with a virtual 19-button pad as SDL joystick 0 and exits\n"
    "with its status. Buttons are held back until PROGRAM has enabled joystick\n"
    "events (SDL drops whatever arrives before); --no-wait skips that for programs\n"
    "that never call SDL_JoystickEventState. The pad is driven by --script (a\n"
    "file, or - for standard input), else by the keyboard when standard input is a\n"
    "terminal and by keys typed into PROGRAM's window on $DISPLAY, and always by\n"
    "'vpad send'. --fifo PATH: where 'vpad send' finds the pad (default: in a new\n"
    "temporary directory); unless PATH is an existing FIFO,\n"
    "vpad creates it only once PROGRAM listens and removes it at the end.\n"
    "PROGRAM's standard input is /dev/null. --view XWD-FILE: with the keyboard,\n"
    "show an X server's screen kept in that file (Xvfb -fbdir DIR keeps\n"
    "DIR/Xvfb_screen0) live in the terminal, with PROGRAM's output below it.\n"
    "\n"
    "send: drives the pad of a running 'vpad run --fifo FIFO', waiting up to\n"
    "--wait seconds (default 30) for FIFO to appear.\n"
    "\n"
    "commands: down B [B...] | up B [B...] | press B [B...] | sleep MS\n"
    "  buttons 0..18; several buttons in one command travel in one write, so the\n"
    "  program sees them in the same frame; press holds for --hold ms (default 50).\n"
    "  Any number of commands per line; '#' starts a comment.\n"
    "  example: vpad send /tmp/pad press 10 sleep 1500 press 11 press 12 8\n";

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isReadableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

// --preload, then $VPAD_PRELOAD, then beside this executable (the build puts
// both there), then where the build put it.
std::string findPreload(const std::string& option) {
    if (!option.empty()) {
        return isReadableFile(option) ? absolutePath(option) : std::string();
    }
    const char* env = std::getenv("VPAD_PRELOAD");
    if (env != nullptr && *env != '\0') {
        return isReadableFile(env) ? absolutePath(env) : std::string();
    }
    const std::string self = absolutePath("/proc/self/exe");
    if (!self.empty()) {
        const std::string beside = directoryOf(self) + "/" + PRELOAD_NAME;
        if (isReadableFile(beside)) {
            return beside;
        }
    }
    const std::string built = VPAD_PRELOAD_DEFAULT;
    return isReadableFile(built) ? built : std::string();
}

bool takeValue(int argc, char** argv, int& i, std::string& value) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "vpad: %s needs a value\n", argv[i]);
        return false;
    }
    value = argv[++i];
    return true;
}

bool parseHold(const std::string& text, int& holdMs) {
    long value = 0;
    if (!parseNumber(text, 60000, value)) {
        std::fprintf(stderr, "vpad: --hold takes milliseconds (0..60000)\n");
        return false;
    }
    holdMs = static_cast<int>(value);
    return true;
}

int cmdRun(int argc, char** argv) {
    std::string fifoOption, script, preloadOption, viewFile;
    int holdMs = DEFAULT_HOLD_MS;
    bool waitForListening = true;
    int i = 2;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "--") {
            ++i;
            break;
        } else if (arg == "--fifo") {
            if (!takeValue(argc, argv, i, fifoOption)) {
                return 2;
            }
        } else if (arg == "--script") {
            if (!takeValue(argc, argv, i, script)) {
                return 2;
            }
        } else if (arg == "--view") {
            if (!takeValue(argc, argv, i, viewFile)) {
                return 2;
            }
        } else if (arg == "--preload") {
            if (!takeValue(argc, argv, i, preloadOption)) {
                return 2;
            }
        } else if (arg == "--hold") {
            if (!takeValue(argc, argv, i, value) || !parseHold(value, holdMs)) {
                return 2;
            }
        } else if (arg == "--no-wait") {
            waitForListening = false;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "vpad: unknown option %s\n%s", arg.c_str(), USAGE);
            return 2;
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    char** programArgv = argv + i;

    const std::string preload = findPreload(preloadOption);
    if (preload.empty()) {
        std::fprintf(stderr,
                     "vpad: cannot find %s (looked at --preload, $VPAD_PRELOAD, beside vpad, "
                     "and %s)\n",
                     PRELOAD_NAME, VPAD_PRELOAD_DEFAULT);
        return 2;
    }
    std::vector<Command> commands;
    if (!script.empty() && script != "-" && !loadScript(script, commands)) {
        return 2;
    }

    PadFifo fifo;
    ReadyPipe ready;
    if (!openPadFifo(fifoOption, fifo) || (waitForListening && !openReadyPipe(ready))) {
        closePadFifo(fifo);
        return 2;
    }
    const bool keyboard = script.empty() && isatty(STDIN_FILENO);
    TerminalView view;
    bool viewing = false;
    if (!viewFile.empty()) {
        std::string error;
        if (!keyboard || !isatty(STDERR_FILENO)) {
            std::fprintf(stderr, "vpad: --view needs the keyboard and a terminal; not shown\n");
        } else if (!(viewing = view.start(viewFile, error))) {
            std::fprintf(stderr,
                         "vpad: no picture: %s; the keys and the program's output go on "
                         "here without it\n",
                         error.c_str());
        }
    }
    signal(SIGPIPE, SIG_IGN);
    installSignalForwarding();
    const pid_t program =
        startProgram(programArgv, fifo.sdlPath, preload, waitForListening ? &ready : nullptr,
                     viewing ? view.programOutputFd() : -1);
    if (program < 0) {
        std::perror("vpad: fork");
        closePadFifo(fifo);
        return 2;
    }
    if (ready.writeFd >= 0) {
        close(ready.writeFd); // only the program's copy remains
    }

    Pad pad(fifo.fd, holdMs);
    WindowKeys window(program);
    if (keyboard) {
        runKeyboard(pad, fifo, ready.readFd, viewing ? &view : nullptr, window);
    } else if (!waitForListening || waitUntilListening(ready.readFd)) {
        publishPadFifo(fifo);
        if (script == "-") {
            bool hadErrors = false;
            runCommandStream(pad, STDIN_FILENO, hadErrors);
        } else if (!script.empty()) {
            pad.run(commands);
        } else {
            // As this vpad was found, which need not be on the PATH.
            const std::string self = absolutePath("/proc/self/exe");
            std::fprintf(stderr, "vpad: drive the pad with: %s send %s COMMAND...\n",
                         self.empty() ? "vpad" : self.c_str(), fifo.publicPath.c_str());
            runWindowKeys(pad, window);
        }
    }
    waitForChild();
    closePadFifo(fifo);
    if (ready.readFd >= 0) {
        close(ready.readFd);
    }
    return childExitCode();
}

// Opens the pad of a running "vpad run" for writing. A missing FIFO, or one
// without a reader yet, is waited for, so a script may start both at once.
int openForSend(const std::string& path, int waitSeconds) {
    const std::uint32_t start = nowMs();
    for (;;) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) {
            std::fprintf(stderr, "vpad: %s is not a FIFO\n", path.c_str());
            return -1;
        }
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
        if (errno != ENOENT && errno != ENXIO && errno != EINTR) {
            std::fprintf(stderr, "vpad: opening %s: %s\n", path.c_str(), std::strerror(errno));
            return -1;
        }
        if (nowMs() - start >= static_cast<std::uint32_t>(waitSeconds) * 1000u) {
            std::fprintf(stderr, "vpad: %s %s\n", path.c_str(),
                         errno == ENXIO ? "has no reader (is 'vpad run' still running?)"
                                        : "does not exist (is 'vpad run --fifo' running?)");
            return -1;
        }
        poll(nullptr, 0, POLL_MS);
    }
}

int cmdSend(int argc, char** argv) {
    int holdMs = DEFAULT_HOLD_MS;
    long waitSeconds = 30;
    int i = 2;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "--wait") {
            if (!takeValue(argc, argv, i, value)) {
                return 2;
            }
            if (!parseNumber(value, 3600, waitSeconds)) {
                std::fprintf(stderr, "vpad: --wait takes seconds (0..3600)\n");
                return 2;
            }
        } else if (arg == "--hold") {
            if (!takeValue(argc, argv, i, value) || !parseHold(value, holdMs)) {
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "vpad: unknown option %s\n%s", arg.c_str(), USAGE);
            return 2;
        } else {
            break;
        }
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    const std::string path = argv[i++];
    const bool fromStdin = argc - i == 1 && std::strcmp(argv[i], "-") == 0;
    std::vector<Command> commands;
    if (!fromStdin) {
        std::vector<std::string> tokens(argv + i, argv + argc);
        std::string error;
        if (!parseCommands(tokens, commands, error)) {
            std::fprintf(stderr, "vpad: %s\n", error.c_str());
            return 2;
        }
    }

    signal(SIGPIPE, SIG_IGN);
    const int fd = openForSend(path, static_cast<int>(waitSeconds));
    if (fd < 0) {
        return 1;
    }
    Pad pad(fd, holdMs);
    bool hadErrors = false;
    const bool ok = fromStdin ? runCommandStream(pad, STDIN_FILENO, hadErrors) : pad.run(commands);
    close(fd);
    if (!ok && pad.closed()) {
        std::fprintf(stderr, "vpad: the pad closed (its program exited) before every button "
                             "was pressed\n");
    }
    return ok && !hadErrors ? 0 : 1;
}

// Pipes and FIFOs opened later must not land on 0, 1 or 2 when vpad was
// started with those closed (as some CI runners do with standard input), or
// the program would get them as its standard streams.
void ensureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0) {
            break;
        }
    }
}

} // namespace
} // namespace vpad

int main(int argc, char** argv) {
    using namespace vpad;
    ensureStandardDescriptors();
    // The terminal view writes UTF-8 characters only where the locale says so.
    std::setlocale(LC_CTYPE, "");
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) {
        return cmdRun(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "send") == 0) {
        return cmdSend(argc, argv);
    }
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
        std::printf("%s\nkeys when 'run' reads the keyboard:\n%s", USAGE, KEY_GUIDE);
        return 0;
    }
    std::fprintf(stderr, "%s", USAGE);
    return 2;
}
