// vpad: a virtual 19-button pad for SDL 1.2 programs on machines without a
// joystick.
//
//   vpad run [--fifo PATH] [--script FILE|-] [--hold MS] [--no-wait] [--preload LIB]
//            -- PROGRAM [ARGS...]
//   vpad send [--wait SECONDS] [--hold MS] FIFO COMMAND...   (or FIFO - for stdin)
//
// "run" makes a named pipe, starts PROGRAM with SDL_JOYSTICK_DEVICE naming it
// and libvpad_preload.so in LD_PRELOAD (which makes SDL see 19 buttons on it),
// waits until PROGRAM listens to the pad, then drives it: from a script, from
// the keyboard when standard input is a terminal, or not at all so that
// "vpad send" can drive it from elsewhere. It exits when PROGRAM exits, with
// PROGRAM's status.
#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef VPAD_PRELOAD_DEFAULT
#define VPAD_PRELOAD_DEFAULT ""
#endif

namespace {

constexpr int BUTTON_COUNT = 19;
constexpr int DEFAULT_HOLD_MS = 50;
// How often waits look at whether the program is still running.
constexpr int POLL_MS = 50;
constexpr const char* PRELOAD_NAME = "libvpad_preload.so";

const char USAGE[] =
    "usage:\n"
    "  vpad run [--fifo PATH] [--script FILE|-] [--hold MS] [--no-wait] [--preload LIB]\n"
    "           -- PROGRAM [ARGS...]\n"
    "  vpad send [--wait SECONDS] [--hold MS] FIFO COMMAND...\n"
    "  vpad send [--wait SECONDS] [--hold MS] FIFO -      (commands from standard input)\n"
    "\n"
    "run: starts PROGRAM with a virtual 19-button pad as SDL joystick 0 and exits\n"
    "with its status. Buttons are held back until PROGRAM has enabled joystick\n"
    "events (SDL drops whatever arrives before); --no-wait skips that for programs\n"
    "that never call SDL_JoystickEventState. The pad is driven by --script (a\n"
    "file, or - for standard input), else by the keyboard when standard input is a\n"
    "terminal, else only by 'vpad send'. --fifo PATH: where 'vpad send' finds the\n"
    "pad (default: in a new temporary directory); unless PATH is an existing FIFO,\n"
    "vpad creates it only once PROGRAM listens and removes it at the end.\n"
    "PROGRAM's standard input is /dev/null.\n"
    "\n"
    "send: drives the pad of a running 'vpad run --fifo FIFO', waiting up to\n"
    "--wait seconds (default 30) for FIFO to appear.\n"
    "\n"
    "commands: down B [B...] | up B [B...] | press B [B...] | sleep MS\n"
    "  buttons 0..18; several buttons in one command travel in one write, so the\n"
    "  program sees them in the same frame; press holds for --hold ms (default 50).\n"
    "  Any number of commands per line; '#' starts a comment.\n"
    "  example: vpad send /tmp/pad press 10 sleep 1500 press 11 press 12 8\n";

const char KEY_GUIDE[] = "  Space or s   start/stop   (button 10)\n"
                         "  Enter or l   split/reset  (button 11)\n"
                         "  t            start/stop   (button 13)\n"
                         "  r            split/reset  (button 12)\n"
                         "  q or Esc     quit         (button 9)\n"
                         "  0-9          button 0-9\n"
                         "  h or ?       this help\n"
                         "  Ctrl-C       interrupt the program (twice: kill it)\n";

// ---------------------------------------------------------------------------
// Commands

struct Command {
    enum Kind { Down, Up, Press, Sleep } kind;
    std::vector<int> buttons;
    int ms = 0;
};

bool parseNumber(const std::string& text, long max, long& out) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    out = std::strtol(text.c_str(), nullptr, 10);
    return out <= max;
}

std::vector<std::string> tokenize(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> tokens;
    std::string token;
    while (in >> token) {
        tokens.push_back(token);
    }
    return tokens;
}

// Turns "press 10 sleep 200 down 1 2" into commands; a verb takes the numbers
// that follow it, so any number of commands fit on one line.
bool parseCommands(const std::vector<std::string>& tokens, std::vector<Command>& out,
                   std::string& error) {
    size_t i = 0;
    while (i < tokens.size()) {
        const std::string& verb = tokens[i++];
        Command command{Command::Sleep, {}, 0};
        if (verb == "down") {
            command.kind = Command::Down;
        } else if (verb == "up") {
            command.kind = Command::Up;
        } else if (verb == "press") {
            command.kind = Command::Press;
        } else if (verb == "sleep") {
            command.kind = Command::Sleep;
        } else {
            error = "unknown command '" + verb + "' (down, up, press, sleep)";
            return false;
        }
        std::vector<long> numbers;
        long value = 0;
        while (i < tokens.size() && parseNumber(tokens[i], LONG_MAX, value)) {
            numbers.push_back(value);
            ++i;
        }
        if (command.kind == Command::Sleep) {
            if (numbers.size() != 1 || numbers[0] > INT_MAX) {
                error = "sleep takes one number of milliseconds";
                return false;
            }
            command.ms = static_cast<int>(numbers[0]);
        } else {
            if (numbers.empty()) {
                error = verb + " needs at least one button number (0.." +
                        std::to_string(BUTTON_COUNT - 1) + ")";
                return false;
            }
            for (long n : numbers) {
                if (n >= BUTTON_COUNT) {
                    error = "button " + std::to_string(n) + " does not exist (0.." +
                            std::to_string(BUTTON_COUNT - 1) + ")";
                    return false;
                }
                command.buttons.push_back(static_cast<int>(n));
            }
        }
        out.push_back(command);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The program being driven (only in "run")

pid_t g_child = 0;
volatile sig_atomic_t g_childForSignals = 0;
bool g_childDone = false;
int g_childStatus = 0;

void childFinished(int status) {
    g_childDone = true;
    g_childStatus = status;
    g_childForSignals = 0;
}

bool childRunning() {
    if (g_child == 0) {
        return true; // "send": there is no program of ours to watch
    }
    if (!g_childDone) {
        int status = 0;
        if (waitpid(g_child, &status, WNOHANG) == g_child) {
            childFinished(status);
        }
    }
    return !g_childDone;
}

void waitForChild() {
    while (!g_childDone) {
        int status = 0;
        pid_t r = waitpid(g_child, &status, 0);
        if (r == g_child) {
            childFinished(status);
        } else if (r < 0 && errno != EINTR) {
            std::perror("vpad: waitpid");
            childFinished(1 << 8);
        }
    }
}

int childExitCode() {
    if (WIFEXITED(g_childStatus)) {
        return WEXITSTATUS(g_childStatus);
    }
    if (WIFSIGNALED(g_childStatus)) {
        return 128 + WTERMSIG(g_childStatus);
    }
    return 1;
}

// Someone stopping vpad (kill, a test harness's timeout) means stopping the
// program. Signals the terminal sends to the whole foreground group already
// reached the program, so those are not sent a second time.
void forwardSignal(int sig, siginfo_t* info, void*) {
    pid_t child = g_childForSignals;
    if (child > 0 && info->si_code != SI_KERNEL) {
        kill(child, sig);
    }
}

void installSignalForwarding() {
    struct sigaction action {};
    action.sa_sigaction = forwardSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(sig, &action, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Writing to the pad

std::uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Sleeps, but gives up early (returning false) once the program has exited.
bool sleepMs(int ms) {
    const std::uint32_t start = nowMs();
    for (;;) {
        if (!childRunning()) {
            return false;
        }
        const std::uint32_t elapsed = nowMs() - start;
        if (elapsed >= static_cast<std::uint32_t>(ms)) {
            return true;
        }
        const std::uint32_t left = static_cast<std::uint32_t>(ms) - elapsed;
        poll(nullptr, 0, static_cast<int>(left < POLL_MS ? left : POLL_MS));
    }
}

class Pad {
  public:
    Pad(int fd, int holdMs) : fd_(fd), holdMs_(holdMs) {}

    // False when a button could not be pressed: the program exited, or the pad
    // closed under "vpad send" because "vpad run" ended.
    bool run(const Command& command) {
        switch (command.kind) {
        case Command::Down:
            return set(command.buttons, true);
        case Command::Up:
            return set(command.buttons, false);
        case Command::Press:
            return set(command.buttons, true) && sleepMs(holdMs_) && set(command.buttons, false);
        case Command::Sleep:
            return closed_ || sleepMs(command.ms);
        }
        return false;
    }

    bool run(const std::vector<Command>& commands) {
        for (const Command& command : commands) {
            if (!run(command)) {
                return false;
            }
        }
        return true;
    }

    bool closed() const { return closed_; }

  private:
    // All buttons in one write() of at most 19 records (under PIPE_BUF, so
    // atomic): SDL's driver reads them in one go, in the same frame.
    bool set(const std::vector<int>& buttons, bool down) {
        if (closed_) {
            // Releasing buttons of a program that has gone is not a failure:
            // it is what happens after pressing its quit button.
            return !down;
        }
        std::vector<js_event> events;
        const std::uint32_t time = nowMs();
        for (int button : buttons) {
            js_event e{};
            e.time = time;
            e.value = down ? 1 : 0;
            e.type = JS_EVENT_BUTTON;
            e.number = static_cast<std::uint8_t>(button);
            events.push_back(e);
        }
        return writeAll(events.data(), events.size() * sizeof(js_event)) || !down;
    }

    bool writeAll(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = write(fd_, p, size);
            if (n > 0) {
                p += n;
                size -= static_cast<size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                // The pipe is full because the program is not reading; wait,
                // unless it is gone.
                if (!childRunning()) {
                    return false;
                }
                pollfd pfd{fd_, POLLOUT, 0};
                poll(&pfd, 1, POLL_MS);
            } else if (n < 0 && errno == EPIPE) {
                closed_ = true;
                return false;
            } else if (n < 0 && errno != EINTR) {
                std::fprintf(stderr, "vpad: writing to the pad: %s\n", std::strerror(errno));
                closed_ = true;
                return false;
            }
        }
        return true;
    }

    int fd_;
    int holdMs_;
    bool closed_ = false;
};

// Reads lines from a descriptor without blocking past the program's exit.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum Result { Line, Eof, Stopped };

    Result next(std::string& line) {
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return Line;
            }
            if (eof_) {
                if (buffer_.empty()) {
                    return Eof;
                }
                line.swap(buffer_);
                buffer_.clear();
                return Line;
            }
            if (!childRunning()) {
                return Stopped;
            }
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, POLL_MS) <= 0) {
                continue;
            }
            char chunk[512];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                eof_ = true;
            }
        }
    }

  private:
    int fd_;
    std::string buffer_;
    bool eof_ = false;
};

// Runs commands line by line as they arrive, so a test can feed a running
// program step by step through a pipe. A bad line is reported and skipped.
// Returns false if a button could not be pressed.
bool runCommandStream(Pad& pad, int fd, bool& hadErrors) {
    LineReader reader(fd);
    std::string line;
    int lineNo = 0;
    for (;;) {
        LineReader::Result r = reader.next(line);
        if (r != LineReader::Line) {
            return r == LineReader::Eof;
        }
        ++lineNo;
        std::vector<Command> commands;
        std::string error;
        if (!parseCommands(tokenize(line), commands, error)) {
            std::fprintf(stderr, "vpad: line %d: %s\n", lineNo, error.c_str());
            hadErrors = true;
            continue;
        }
        if (!pad.run(commands)) {
            return false;
        }
    }
}

// ---------------------------------------------------------------------------
// The pad's pipe (only in "run")
//
// It is held open read-write by vpad for the whole run:
//  - SDL opens the device with a blocking O_RDONLY open (three times: when it
//    scans, for the name, and to read), which only returns while a writer
//    exists;
//  - between those opens SDL has it closed, and with no reader at all
//    anything written would fail with EPIPE; this reader keeps the buffer
//    alive (it never reads, so everything is left for SDL);
//  - SDL never reads end-of-file, even between two "vpad send" runs.
//
// A pipe vpad creates has two names: the one SDL is given exists from the
// start, since SDL opens it inside SDL_Init; the one "vpad send" looks for is
// added as a second link only once the program listens, so a sender that
// finds it cannot lose buttons to the program's start-up.

struct PadFifo {
    std::string sdlPath;    // absolute; what SDL_JOYSTICK_DEVICE names
    std::string publicPath; // absolute; where "vpad send" finds it
    bool created = false;   // vpad made it, and removes both names
    bool published = false; // publicPath was linked by vpad
    std::string tempDir;
    int fd = -1;
};

std::string absolutePath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::string();
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool openPadFifo(const std::string& requested, PadFifo& fifo) {
    if (requested.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vpad.XXXXXX";
        std::vector<char> buf(dir.begin(), dir.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            std::fprintf(stderr, "vpad: mkdtemp %s: %s\n", dir.c_str(), std::strerror(errno));
            return false;
        }
        fifo.tempDir = absolutePath(buf.data());
        fifo.publicPath = fifo.tempDir + "/pad";
        fifo.sdlPath = fifo.tempDir + "/.pad-sdl";
        fifo.created = true;
    } else {
        const size_t slash = requested.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : requested.substr(0, slash + 1);
        const std::string base = requested.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::string absDir = absolutePath(dir);
        if (absDir.empty() || base.empty()) {
            std::fprintf(stderr, "vpad: bad --fifo %s\n", requested.c_str());
            return false;
        }
        fifo.publicPath = absDir + "/" + base;
        struct stat st {};
        if (stat(fifo.publicPath.c_str(), &st) == 0) {
            if (!S_ISFIFO(st.st_mode)) {
                std::fprintf(stderr, "vpad: %s exists and is not a FIFO\n", requested.c_str());
                return false;
            }
            // Someone else's pipe: used as it is, visible from the start.
            fifo.sdlPath = fifo.publicPath;
        } else {
            fifo.sdlPath = absDir + "/." + base + ".vpad-" + std::to_string(getpid());
            fifo.created = true;
        }
    }
    if (fifo.created && mkfifo(fifo.sdlPath.c_str(), 0600) != 0) {
        std::fprintf(stderr, "vpad: mkfifo %s: %s\n", fifo.sdlPath.c_str(), std::strerror(errno));
        fifo.created = false;
        return false;
    }
    fifo.fd = open(fifo.sdlPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo.fd < 0) {
        std::fprintf(stderr, "vpad: opening %s: %s\n", fifo.sdlPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void publishPadFifo(PadFifo& fifo) {
    if (!fifo.created || fifo.published) {
        return;
    }
    if (link(fifo.sdlPath.c_str(), fifo.publicPath.c_str()) != 0) {
        std::fprintf(stderr, "vpad: cannot create %s: %s\n", fifo.publicPath.c_str(),
                     std::strerror(errno));
        return;
    }
    fifo.published = true;
}

void closePadFifo(PadFifo& fifo) {
    // The public name goes first, so no sender finds a pad nobody reads.
    if (fifo.published) {
        unlink(fifo.publicPath.c_str());
    }
    if (fifo.fd >= 0) {
        close(fifo.fd);
    }
    if (fifo.created) {
        unlink(fifo.sdlPath.c_str());
    }
    if (!fifo.tempDir.empty()) {
        rmdir(fifo.tempDir.c_str());
    }
}

// ---------------------------------------------------------------------------
// Knowing when the program listens
//
// The preload library writes one byte to this pipe after the program's
// SDL_JoystickEventState(SDL_ENABLE) returns; see vpad_preload.c for why
// buttons sent earlier are lost.

struct ReadyPipe {
    int readFd = -1;
    int writeFd = -1;
    unsigned long long inode = 0;
};

bool openReadyPipe(ReadyPipe& ready) {
    int fds[2];
    struct stat st {};
    if (pipe2(fds, O_CLOEXEC) != 0 || fstat(fds[1], &st) != 0) {
        std::perror("vpad: pipe");
        return false;
    }
    ready.readFd = fds[0];
    ready.writeFd = fds[1];
    ready.inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

enum class Listening { Yes, NotYet, Exited };

// One look at the pipe, waiting at most POLL_MS.
Listening checkListening(int readyFd) {
    pollfd pfd{readyFd, POLLIN, 0};
    if (poll(&pfd, 1, POLL_MS) > 0) {
        char byte = 0;
        ssize_t n = read(readyFd, &byte, 1);
        if (n == 1) {
            return Listening::Yes;
        }
        if (n == 0 && childRunning()) {
            // Every copy of the write end was closed without a word: the
            // program closed descriptors it inherited, and will never tell.
            std::fprintf(stderr, "vpad: cannot tell when the program listens; "
                                 "sending buttons from now on\n");
            return Listening::Yes;
        }
    }
    return childRunning() ? Listening::NotYet : Listening::Exited;
}

// Waits until the program listens. Returns false if it exited first.
bool waitUntilListening(int readyFd) {
    const std::uint32_t start = nowMs();
    bool hinted = false;
    for (;;) {
        const Listening state = checkListening(readyFd);
        if (state != Listening::NotYet) {
            return state == Listening::Yes;
        }
        if (!hinted && nowMs() - start > 10000) {
            std::fprintf(stderr, "vpad: still waiting for the program to call "
                                 "SDL_JoystickEventState(SDL_ENABLE) (use --no-wait if it "
                                 "never does)\n");
            hinted = true;
        }
    }
}

// ---------------------------------------------------------------------------
// The keyboard

termios g_savedTerminal{};
bool g_terminalRaw = false;

void restoreTerminal() {
    if (g_terminalRaw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        g_terminalRaw = false;
    }
}

// Single keys without Enter and without echo. Output processing stays on so
// the program's own lines still print normally on the same terminal; signal
// keys are off so Ctrl-C is handled here, once, by vpad.
bool enterRawTerminal() {
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) {
        return false;
    }
    termios raw = g_savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        return false;
    }
    g_terminalRaw = true;
    std::atexit(restoreTerminal);
    return true;
}

const char* buttonMeaning(int button) {
    switch (button) {
    case 10:
    case 13:
        return "start/stop";
    case 11:
    case 12:
        return "split/reset";
    case 8:
    case 9:
        return "quit";
    default:
        return nullptr;
    }
}

int buttonForKey(unsigned char key) {
    switch (key) {
    case ' ':
    case 's':
        return 10;
    case '\r':
    case '\n':
    case 'l':
        return 11;
    case 't':
        return 13;
    case 'r':
        return 12;
    case 'q':
    case 27:
        return 9;
    default:
        return key >= '0' && key <= '9' ? key - '0' : -1;
    }
}

// Reads what the terminal has, turning keys into buttons (appended to
// buttons) and acting at once on the keys that are not buttons. Returns false
// when the terminal is gone.
bool readKeys(std::vector<int>& buttons, int& interrupts) {
    unsigned char keys[64];
    ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char key = keys[i];
        if (key == 27) {
            // A lone Esc means quit; Esc followed by more bytes is an arrow
            // or function key, which is ignored whole.
            bool more = i + 1 < n;
            if (!more) {
                pollfd next{STDIN_FILENO, POLLIN, 0};
                if (poll(&next, 1, 30) > 0) {
                    unsigned char rest[32];
                    more = read(STDIN_FILENO, rest, sizeof rest) > 0;
                }
            }
            if (more) {
                break;
            }
        }
        if (key == 3) { // Ctrl-C
            const bool first = interrupts++ == 0;
            std::fprintf(stderr, "vpad: sending %s to the program%s\n",
                         first ? "SIGINT" : "SIGKILL", first ? " (Ctrl-C again kills it)" : "");
            kill(g_child, first ? SIGINT : SIGKILL);
            continue;
        }
        if (key == 'h' || key == '?') {
            std::fprintf(stderr, "%s", KEY_GUIDE);
            continue;
        }
        const int button = buttonForKey(key);
        if (button < 0) {
            if (key >= ' ' && key < 127) {
                std::fprintf(stderr, "vpad: key '%c' does nothing (h for help)\n", key);
            }
            continue;
        }
        const char* meaning = buttonMeaning(button);
        if (meaning != nullptr) {
            std::fprintf(stderr, "%s: button %d\n", meaning, button);
        } else {
            std::fprintf(stderr, "button %d\n", button);
        }
        buttons.push_back(button);
    }
    return true;
}

void runKeyboard(Pad& pad, PadFifo& fifo, int readyFd) {
    const bool raw = enterRawTerminal();
    std::fprintf(stderr, "vpad: virtual pad for the program; keys:\n%s", KEY_GUIDE);
    if (!raw) {
        std::fprintf(stderr, "vpad: cannot read single keys here; end each key with Enter\n");
    }
    bool listening = readyFd < 0;
    if (listening) {
        publishPadFifo(fifo);
    }
    bool terminalOpen = true;
    int interrupts = 0;
    std::vector<int> pending; // pressed before the program listened
    while (childRunning()) {
        if (!listening) {
            const Listening state = checkListening(readyFd);
            if (state == Listening::Exited) {
                break;
            }
            if (state == Listening::Yes) {
                listening = true;
                publishPadFifo(fifo);
            }
        }
        if (listening) {
            for (int button : pending) {
                if (!pad.run(Command{Command::Press, {button}, 0})) {
                    break;
                }
            }
            pending.clear();
        }
        if (!terminalOpen) {
            poll(nullptr, 0, POLL_MS);
            continue;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        if (poll(&pfd, 1, listening ? POLL_MS : 0) > 0) {
            // With the terminal gone the pad stays attached until the program
            // ends.
            terminalOpen = readKeys(pending, interrupts);
        }
    }
    restoreTerminal();
}

// ---------------------------------------------------------------------------
// Commands of the tool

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

pid_t startProgram(char** argv, const PadFifo& fifo, const std::string& preload,
                   const ReadyPipe* ready) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // If vpad is killed outright, the program should not linger without a pad.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127);
    }
    signal(SIGPIPE, SIG_DFL);
    // The keyboard (or the script on standard input) is vpad's, not the
    // program's.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) {
            close(null);
        }
    }
    std::string ldPreload = preload;
    const char* existing = std::getenv("LD_PRELOAD");
    if (existing != nullptr && *existing != '\0') {
        ldPreload += ":";
        ldPreload += existing;
    }
    setenv("SDL_JOYSTICK_DEVICE", fifo.sdlPath.c_str(), 1);
    setenv("LD_PRELOAD", ldPreload.c_str(), 1);
    // A program built with AddressSanitizer refuses to start when a preloaded
    // library comes before its runtime; the order is harmless here (ours only
    // forwards to whatever comes next), so that check is turned off. Other
    // programs ignore the variable.
    std::string asanOptions;
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan != nullptr && *asan != '\0') {
        asanOptions = asan;
    }
    if (asanOptions.find("verify_asan_link_order") == std::string::npos) {
        asanOptions += asanOptions.empty() ? "" : ":";
        asanOptions += "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    }
    if (ready != nullptr) {
        fcntl(ready->writeFd, F_SETFD, 0); // inherited across exec
        const std::string readyValue =
            std::to_string(ready->writeFd) + ":" + std::to_string(ready->inode);
        setenv("VPAD_READY", readyValue.c_str(), 1);
    } else {
        unsetenv("VPAD_READY");
    }
    execvp(argv[0], argv);
    std::fprintf(stderr, "vpad: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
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

bool loadScript(const std::string& file, std::vector<Command>& commands) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "vpad: cannot read %s\n", file.c_str());
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string error;
        if (!parseCommands(tokenize(line), commands, error)) {
            std::fprintf(stderr, "vpad: %s:%d: %s\n", file.c_str(), lineNo, error.c_str());
            return false;
        }
    }
    return true;
}

int cmdRun(int argc, char** argv) {
    std::string fifoOption, script, preloadOption;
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
    signal(SIGPIPE, SIG_IGN);
    installSignalForwarding();
    g_child = startProgram(programArgv, fifo, preload, waitForListening ? &ready : nullptr);
    if (g_child < 0) {
        std::perror("vpad: fork");
        closePadFifo(fifo);
        return 2;
    }
    g_childForSignals = g_child;
    if (ready.writeFd >= 0) {
        close(ready.writeFd); // only the program's copy remains
    }

    Pad pad(fifo.fd, holdMs);
    const bool keyboard = script.empty() && isatty(STDIN_FILENO);
    if (keyboard) {
        runKeyboard(pad, fifo, ready.readFd);
    } else if (!waitForListening || waitUntilListening(ready.readFd)) {
        publishPadFifo(fifo);
        if (script == "-") {
            bool hadErrors = false;
            runCommandStream(pad, STDIN_FILENO, hadErrors);
        } else if (!script.empty()) {
            pad.run(commands);
        } else {
            std::fprintf(stderr, "vpad: drive the pad with: vpad send %s COMMAND...\n",
                         fifo.publicPath.c_str());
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

int main(int argc, char** argv) {
    ensureStandardDescriptors();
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
