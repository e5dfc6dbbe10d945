/*
 * Boots an ARM guest in an emulator and drives it over two unix sockets, one for the guest's
 * serial console and one for the emulator's monitor. boot() must succeed first, since it connects
 * both. Commands then go out on the serial line, and replies are picked out of the console's other
 * output by their "@@" prefixes. Screen dumps are asked for on the monitor, and come back through
 * a file in the object's own temporary directory. Waits for input are bounded by a deadline on
 * nowMs()'s clock.
 */
#include "device_guest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace {
int listenOn(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        return -1;
    }
    // The length check above leaves room for the terminating NUL: with Linux's 108-byte sun_path,
    // a path of at most 107 characters gets here.
    std::strcpy(address.sun_path, path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits until fd is readable or deadline (nowMs) passes.
bool readable(int fd, std::int64_t deadline) {
    pollfd entry{fd, POLLIN, 0};
    // The time left is worked out anew on each call, so a loop that passes the same deadline is
    // bounded as a whole, not per read. A closed peer also counts as readable; the read that
    // follows then reports the end.
    const std::int64_t left = deadline - nowMs();
    return left > 0 && poll(&entry, 1, static_cast<int>(left)) == 1;
}

int acceptBy(int listening, std::int64_t deadline) {
    const int fd =
        readable(listening, deadline) ? accept4(listening, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    // Each listener serves a single connection, so it is closed whether or not one came in time.
    close(listening);
    return fd;
}

// Appends what fd has to text; false at end of stream or on error.
bool readSome(int fd, std::string& text) {
    char buffer[4096];
    // This blocks when nothing has arrived, so callers ask readable() first.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    text.append(buffer, static_cast<size_t>(n));
    return true;
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        // A write may take only part of the text; the next round goes on from what was taken.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}
} // namespace

// The members go after this body in reverse order of declaration: qemu_ before dir_, so the
// directory with the sockets and the log outlives the emulator's handle.
Device::~Device() {
    if (serial_ >= 0) {
        close(serial_);
    }
    if (monitor_ >= 0) {
        close(monitor_);
    }
}

bool Device::boot(const std::string& imageDir, int memoryMiB, int timeoutMs,
                  std::string& error) {
    // One deadline covers all the steps below, from the connections to the agent's "ready".
    const std::int64_t deadline = nowMs() + timeoutMs;
    // Both sockets must be listening before the emulator starts, because it connects to them as a
    // client.
    const int serialListener = listenOn(dir_ / "serial");
    const int monitorListener = listenOn(dir_ / "monitor");
    if (serialListener < 0 || monitorListener < 0) {
        error = "cannot listen on sockets in " + dir_.path();
        return false;
    }
    SpawnOptions options;
    // The CoreTile's CLCD draws the console's panel (console-panel.dtsi);
    // the board's sound chip is given a silent output. -icount: the guest's
    // clock counts the instructions it runs, 8 ns each (a core of 125 million
    // a second, of the order of the handheld's), and real time only while
    // it idles, so that time the build machine's load takes from the
    // emulator does not pass inside the guest: a busy build machine makes
    // the tests slower, not the program's frames longer on its own clock.
    options.argv = {"qemu-system-arm",
                    "-M",
                    "vexpress-a9",
                    "-m",
                    std::to_string(memoryMiB),
                    "-icount",
                    "shift=3,sleep=on",
                    "-nic",
                    "none",
                    "-display",
                    "none",
                    "-audiodev",
                    "none,id=silent",
                    "-global",
                    "pl041.audiodev=silent",
                    "-no-reboot",
                    "-kernel",
                    imageDir + "/kernel",
                    "-dtb",
                    imageDir + "/board.dtb",
                    "-initrd",
                    imageDir + "/initramfs.cpio",
                    "-append",
                    "console=ttyAMA0 quiet panic=-1",
                    "-chardev",
                    "socket,id=serial,path=" + (dir_ / "serial"),
                    "-serial",
                    "chardev:serial",
                    "-chardev",
                    "socket,id=monitor,path=" + (dir_ / "monitor"),
                    "-mon",
                    "chardev=monitor,mode=readline"};
    options.stdoutPath = dir_ / "qemu.log";
    options.stderrPath = dir_ / "qemu.log";
    if (!qemu_.start(options)) {
        error = "cannot start qemu-system-arm";
        return false;
    }
    serial_ = acceptBy(serialListener, deadline);
    monitor_ = acceptBy(monitorListener, deadline);
    if (serial_ < 0 || monitor_ < 0) {
        error = "the emulator did not connect its serial port and monitor";
        return false;
    }
    // The monitor greets with a banner and its first prompt.
    for (std::string greeting; greeting.find("(qemu) ") == std::string::npos;) {
        if (!readable(monitor_, deadline) || !readSome(monitor_, greeting)) {
            error = "the monitor did not prompt";
            return false;
        }
    }
    // Boot messages before "@@ ready" are passed over here but kept in log_. With panic=-1 and
    // -no-reboot, a kernel panic ends the emulator, which closes the serial stream and so ends
    // this loop before the deadline.
    for (std::string line; readSerialLine(line, deadline);) {
        if (line == "@@ ready") {
            return true;
        }
        if (line.rfind("@@ error", 0) == 0) {
            error = "the guest agent failed: " + line;
            return false;
        }
    }
    error = "the guest did not come up within " + std::to_string(timeoutMs / 1000) + " s";
    return false;
}

bool Device::readSerialLine(std::string& line, std::int64_t deadline) {
    for (;;) {
        // A line already buffered is returned even when the deadline has passed. An unfinished one
        // stays for the next call: "@@ ok 5\r\n@@" yields "@@ ok 5" and leaves "@@" in pending_.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        std::string more;
        if (!readable(serial_, deadline) || !readSome(serial_, more)) {
            return false;
        }
        pending_ += more;
        // The raw bytes are logged before they are split, so a last line that never ended still
        // shows in log().
        log_ += more;
    }
}

// Replies carry nothing that ties them to their command: after a timeout, a late reply would be
// taken for the next command's. A caller should therefore send nothing more once a command went
// unanswered.
bool Device::command(const std::string& line, int timeoutMs, DeviceReply& reply,
                     std::string& error) {
    reply = DeviceReply{};
    if (!writeAll(serial_, line + "\n")) {
        error = "cannot write to the serial port";
        return false;
    }
    const std::int64_t deadline = nowMs() + timeoutMs;
    for (std::string received; readSerialLine(received, deadline);) {
        if (received.rfind("@@| ", 0) == 0) {
            reply.output.push_back(received.substr(4));
        } else if (received.rfind("@@ ok", 0) == 0) {
            // "@@ ok 0 12" gives the words "0" and "12"; a bare "@@ ok" gives none.
            reply.words = wordsOf(received.substr(5));
            return true;
        } else if (received.rfind("@@ error", 0) == 0) {
            error = "\"" + line + "\": " + received;
            return false;
        }
    }
    // DeviceTest::run tells a hung guest from an error reply by this message beginning with "no
    // reply", so the two must change together.
    error = "no reply to \"" + line + "\" within " + std::to_string(timeoutMs) + " ms";
    return false;
}

bool Device::screendump(RgbImage& screen, std::string& error) {
    const std::string path = dir_ / "screen.ppm";
    // Without this, a dump that fails could leave the previous picture to be decoded as the new
    // one.
    unlink(path.c_str());
    if (!writeAll(monitor_, "screendump " + path + "\n")) {
        error = "cannot write to the monitor";
        return false;
    }
    // The monitor echoes the command, then prompts again once it is done.
    const std::int64_t deadline = nowMs() + 10000;
    std::string answer;
    size_t prompt = std::string::npos;
    // The search for the prompt starts at the first newline, which ends the echoed command, so a
    // prompt on the echoed line itself does not count as the answer.
    while ((prompt = answer.find("(qemu) ", answer.find('\n'))) == std::string::npos ||
           answer.find('\n') == std::string::npos) {
        if (!readable(monitor_, deadline) || !readSome(monitor_, answer)) {
            error = "the monitor did not answer screendump: " + answer;
            return false;
        }
    }
    return decodeRgb565Ppm(readFile(path), screen, error);
}

std::string Device::log() const {
    return "---- serial console:\n" + log_ + "\n---- emulator:\n" + readFile(dir_ / "qemu.log");
}

// On failure the image may be left partly filled, so its contents count only when this returns
// true.
bool decodeRgb565Ppm(const std::string& file, RgbImage& image, std::string& error) {
    std::istringstream in(file);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    // Exactly one whitespace byte separates the maximum from the pixels; skipping more could
    // swallow pixel bytes that look like whitespace.
    in.get();
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    const auto at = static_cast<size_t>(in.tellg());
    // For "P6\n320 240\n255\n" the pixels start at byte 15, and 76800 of them need a file of at
    // least 230415 bytes. A failed header read is caught by !in before the offset is used.
    if (magic != "P6" || maximum != 255 || !in || file.size() < at + count * 3) {
        error =
            "not a binary PPM of 8 bits per channel (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    image.pixels.resize(count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data() + at);
    for (size_t i = 0; i < count; ++i, bytes += 3) {
        // Five-bit red and blue leave the low three bits zero, six-bit green the low two: white
        // must arrive as F8 FC F8, and FF FF FF is refused.
        if ((bytes[0] & 0x07) != 0 || (bytes[1] & 0x03) != 0 || (bytes[2] & 0x07) != 0) {
            error = "pixel " + std::to_string(i) + " has more than 5-6-5 bits: not a 16-bit screen";
            return false;
        }
        image.pixels[i] = Rgb{bytes[0], bytes[1], bytes[2]};
    }
    return true;
}
