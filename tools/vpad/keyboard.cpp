#include "keyboard.h"

#include "child.h"
#include "ready_pipe.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vpad {

const char KEY_GUIDE[] = "  Space or s   start/stop   (button 10)\n"
                         "  Enter or l   split/reset  (button 11)\n"
                         "  t            start/stop   (button 13)\n"
                         "  r            split/reset  (button 12)\n"
                         "  q or Esc     quit         (button 9)\n"
                         "  0-9          button 0-9\n"
                         "  h or ?       this help\n"
                         "  Ctrl-C       interrupt the program (twice: kill it)\n"
                         "  Ctrl-Z       stop, with the program, until the shell's fg\n";

namespace {

termios g_savedTerminal{};
bool g_terminalRaw = false;
volatile sig_atomic_t g_suspendAsked = 0;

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
    return true;
}

void askSuspend(int) {
    g_suspendAsked = 1;
}

// A SIGTSTP from elsewhere (kill -TSTP) is taken like Ctrl-Z, once the key
// loop sees it, so that the terminal is given back first.
void catchSuspend() {
    struct sigaction action {};
    action.sa_handler = askSuspend;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
}

// Gives the terminal back and stops the whole job (the program, the virtual X
// server, the scripts that started them), as Ctrl-Z does for any job; when
// the shell continues it (fg), takes the terminal again and draws anew. In a
// process group without job control the kernel drops the signal and this
// returns at once.
void suspend(TerminalView* view) {
    if (view != nullptr) {
        view->pause();
    }
    const bool raw = g_terminalRaw;
    restoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    kill(0, SIGTSTP);
    catchSuspend();
    g_suspendAsked = 0;
    if (raw) {
        enterRawTerminal();
        // What was typed while stopped was meant for the shell.
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
    if (view != nullptr) {
        view->resume();
    }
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

// Acts on one key as a terminal sends it: a button's key is echoed and its
// button appended to buttons; the keys that are not buttons act at once.
void takeKey(unsigned char key, std::vector<int>& buttons, int& interrupts) {
    if (key == 3) { // Ctrl-C
        const bool first = interrupts++ == 0;
        std::fprintf(stderr, "vpad: sending %s to the program%s\n", first ? "SIGINT" : "SIGKILL",
                     first ? " (Ctrl-C again kills it)" : "");
        signalChild(first ? SIGINT : SIGKILL);
        return;
    }
    if (key == 'h' || key == '?') {
        std::fprintf(stderr, "%s", KEY_GUIDE);
        return;
    }
    const int button = buttonForKey(key);
    if (button < 0) {
        if (key >= ' ' && key < 127) {
            std::fprintf(stderr, "vpad: key '%c' does nothing (h for help)\n", key);
        }
        return;
    }
    const char* meaning = buttonMeaning(button);
    if (meaning != nullptr) {
        std::fprintf(stderr, "%s: button %d\n", meaning, button);
    } else {
        std::fprintf(stderr, "button %d\n", button);
    }
    buttons.push_back(button);
}

// Reads what the terminal has, turning keys into buttons (appended to
// buttons). Returns false when the terminal is gone.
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
        if (key == 26) { // Ctrl-Z: what follows was typed after it
            g_suspendAsked = 1;
            break;
        }
        takeKey(key, buttons, interrupts);
    }
    return true;
}

// The keys typed into the program's window since the last look.
void readWindowKeys(WindowKeys& window, std::vector<int>& buttons, int& interrupts) {
    std::string keys;
    window.take(keys);
    for (char key : keys) {
        takeKey(static_cast<unsigned char>(key), buttons, interrupts);
    }
}

} // namespace

void runKeyboard(Pad& pad, PadFifo& fifo, int readyFd, TerminalView* view, WindowKeys& window) {
    const bool raw = enterRawTerminal();
    if (raw) {
        std::atexit(restoreTerminal);
    }
    catchSuspend();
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
        if (g_suspendAsked) {
            suspend(view);
        }
        const int wait = view != nullptr ? view->tick() : POLL_MS;
        if (!terminalOpen) {
            pollfd ready{window.fd(), POLLIN, 0};
            poll(&ready, 1, wait);
            readWindowKeys(window, pending, interrupts);
            continue;
        }
        pollfd ready[]{{STDIN_FILENO, POLLIN, 0}, {window.fd(), POLLIN, 0}};
        if (poll(ready, 2, listening ? wait : 0) > 0 && ready[0].revents != 0) {
            // With the terminal gone the pad stays attached until the program
            // ends.
            terminalOpen = readKeys(pending, interrupts);
        }
        readWindowKeys(window, pending, interrupts);
    }
    if (view != nullptr) {
        view->stop();
    }
    restoreTerminal();
}

} // namespace vpad

namespace vpad {

void runWindowKeys(Pad& pad, WindowKeys& window) {
    int interrupts = 0;
    while (childRunning()) {
        pollfd ready{window.fd(), POLLIN, 0};
        poll(&ready, 1, POLL_MS);
        std::vector<int> buttons;
        readWindowKeys(window, buttons, interrupts);
        for (int button : buttons) {
            pad.run(Command{Command::Press, {button}, 0});
        }
    }
}

} // namespace vpad
