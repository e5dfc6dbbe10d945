/*
 * Runs a private Xvfb server as a child process and acts as its X client. start() must succeed
 * first: it learns the display number through a pipe and opens the one connection that capturing,
 * typing and title listing all share. Those calls wait for the server's answer, so they block
 * while stopServer() holds it suspended.
 */
#include "virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {
// One channel of a pixel, widened to 8 bits by shifting (see rgb_image.h).
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    // The mask needs at least one set bit, since only that ends this loop. With red mask 0xF800,
    // shift becomes 11 and bits 5, so a full red of 31 becomes 31 << 3 = 248.
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) {
        ++bits;
    }
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}
} // namespace

VirtualDisplay::~VirtualDisplay() {
    // A suspended server must run again first: closing the connection syncs with it, and it could
    // not act on a request to end.
    continueServer();
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
    }
    server_.stop(3000);
}

bool VirtualDisplay::start(const std::string& logPath, std::string& error) {
    int ready[2];
    if (pipe(ready) != 0) {
        error = "pipe failed";
        return false;
    }
    // -displayfd: the server takes the first free display number and writes
    // it to descriptor 3 once it accepts clients. -noreset: SDL opens a
    // connection to probe the server and closes it before opening its real
    // ones; the server would reset when that last client leaves, and on a
    // busy machine the program then either cannot connect or hangs on a
    // connection made during the reset.
    SpawnOptions options;
    options.argv = {"Xvfb",       "-displayfd", "3",   "-screen", "0",
                    "320x240x16", "-nolisten",  "tcp", "-noreset"};
    options.stderrPath = logPath;
    options.passFd = ready[1];
    const bool started = server_.start(options);
    // The server now holds the write end, so if it dies the read below returns 0 and the wait ends
    // early instead of lasting HANG_MS.
    close(ready[1]);
    std::string number;
    const std::int64_t end = nowMs() + HANG_MS;
    // The number may arrive in pieces, and only the newline shows it is whole: "1" could be the
    // start of "12". Polling for 100 ms at a time keeps the deadline checked.
    while (started && number.find('\n') == std::string::npos && nowMs() < end) {
        pollfd pfd{ready[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
            char buffer[16];
            const ssize_t n = read(ready[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(n));
        }
    }
    close(ready[0]);
    // Catches a failed launch, an early exit and a timeout alike, as none of them yields a
    // newline.
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb did not start: " + readFile(logPath);
        server_.kill();
        return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    connection_ = XOpenDisplay(name_.c_str());
    if (connection_ == nullptr) {
        error = "cannot connect to Xvfb on " + name_ + ": " + readFile(logPath);
        server_.kill();
        return false;
    }
    return true;
}

bool VirtualDisplay::capture(RgbImage& image, std::string& error) {
    Display* const display = connection_;
    XImage* shot = XGetImage(display, DefaultRootWindow(display), 0, 0,
                             static_cast<unsigned>(DisplayWidth(display, 0)),
                             static_cast<unsigned>(DisplayHeight(display, 0)), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        error = "XGetImage failed on " + name_;
        return false;
    }
    // Size and channel masks come from the returned image, so nothing here assumes 320x240 or 16
    // bits.
    image.width = shot->width;
    image.height = shot->height;
    image.pixels.resize(static_cast<size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.at(x, y) = {channel(pixel, shot->red_mask), channel(pixel, shot->green_mask),
                              channel(pixel, shot->blue_mask)};
        }
    }
    // Frees the pixel data along with the structure, so it must follow the last XGetPixel.
    XDestroyImage(shot);
    return true;
}

bool VirtualDisplay::typeKey(unsigned long keysym, std::string& error, unsigned long held) {
    const KeyCode key = XKeysymToKeycode(connection_, keysym);
    // Keycode 0 means that no key on this keyboard gives the keysym, which the test below turns
    // into an error.
    const KeyCode modifier = held != 0 ? XKeysymToKeycode(connection_, held) : 0;
    // The order of the operands is the order of the events: for c with Control held, Control down,
    // c down, c up, Control up.
    if (key == 0 || (held != 0 && modifier == 0) ||
        (modifier != 0 && !XTestFakeKeyEvent(connection_, modifier, True, CurrentTime)) ||
        !XTestFakeKeyEvent(connection_, key, True, CurrentTime) ||
        !XTestFakeKeyEvent(connection_, key, False, CurrentTime) ||
        (modifier != 0 && !XTestFakeKeyEvent(connection_, modifier, False, CurrentTime))) {
        error = "cannot type keysym " + std::to_string(keysym) + " on " + name_;
        return false;
    }
    // Sends the buffered events and waits until the server has processed them; False keeps events
    // already queued for this client.
    XSync(connection_, False);
    return true;
}

std::vector<std::string> VirtualDisplay::windowTitles() {
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Lists only the root's direct children, so titles of nested windows are not found. A failed
    // query gives an empty list.
    if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children,
                   &count) == 0) {
        return titles;
    }
    for (unsigned i = 0; i < count; ++i) {
        char* title = nullptr;
        if (XFetchName(connection_, children[i], &title) != 0 && title != nullptr) {
            titles.push_back(title);
            XFree(title);
        }
    }
    XFree(children);
    return titles;
}

void VirtualDisplay::stopServer() {
    // Once the child has ended, its pid may no longer name the server, so no signal is sent.
    if (server_.running()) {
        ::kill(server_.pid(), SIGSTOP);
    }
}

void VirtualDisplay::continueServer() {
    if (server_.running()) {
        ::kill(server_.pid(), SIGCONT);
    }
}

void VirtualDisplay::killServer() {
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
        // Keeps the destructor from closing the same connection again.
        connection_ = nullptr;
    }
    server_.kill();
}
