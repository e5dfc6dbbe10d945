// The console's buttons read from files standing for its key device and its
// GPIO registers, as both models give them, and reads of the key device that
// fail (read_script.h).
#include "gpio_window.h"
#include "read_script.h"
#include "tools/oabi/sdl/gp2x_gpio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr const char* NO_FILE = "/nonexistent/gpio-stand-in";

// The driver opened on the stand-ins named, closed when done. Its structure
// starts filled with bytes no field should keep: opening sets every one.
class Buttons {
  public:
    Buttons(const char* keys, const char* window) {
        std::memset(&gpio, 0x5A, sizeof gpio);
        status = gp2xGpioOpen(&gpio, keys, window);
    }
    ~Buttons() {
        if (opened()) {
            gp2xGpioClose(&gpio);
        }
    }
    Buttons(const Buttons&) = delete;
    Buttons& operator=(const Buttons&) = delete;

    bool opened() const { return status == 0; }
    std::uint32_t pressed() { return gp2xGpioPressed(&gpio); }

    Gp2xGpio gpio;
    int status;
};

// Runs fn in a child process and returns its wait status: what fn returns
// as the exit status, or the signal that ended it. A child still there
// after a minute is ended by SIGALRM.
int inChild(const std::function<int()>& fn) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        _exit(fn());
    }
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
}

// The process's open descriptors.
int openDescriptors() {
    DIR* fds = opendir("/proc/self/fd");
    EXPECT_NE(fds, nullptr);
    int count = 0;
    while (fds != nullptr && readdir(fds) != nullptr) {
        ++count;
    }
    if (fds != nullptr) {
        closedir(fds);
    }
    return count;
}

// The key device reports the buttons as its bits; the bits above 18 are no
// button (an early kernel sets them all, a later one has the USB pin there).
TEST(Gp2xGpioKeys, EachBitAloneThenNoneAndNothingBeyondButton18) {
    GpioKeysFile keys;
    Buttons buttons(keys.path.c_str(), NO_FILE);
    ASSERT_TRUE(buttons.opened());
    struct Case {
        std::uint32_t word, pressed;
    };
    std::vector<Case> cases;
    for (int button = 0; button < GPIO_BUTTONS; ++button) {
        cases.push_back({1u << button, 1u << button});
        cases.push_back({0, 0});
    }
    cases.push_back({0xFFF80000u, 0});
    cases.push_back({1u << 19, 0});
    cases.push_back({0xFFF80000u | 1u << 8 | 1u << 18, 1u << 8 | 1u << 18});
    cases.push_back({0xFFFFFFFFu, GPIO_ALL_BUTTONS});
    for (const Case& c : cases) {
        keys.hold(c.word);
        EXPECT_EQ(buttons.pressed(), c.pressed) << std::hex << "word " << c.word;
    }
}

// A read of the key device that fails lets go of nothing: one interrupted by
// a signal is made again, any other gives the last word read (none before
// the first). Held Start, frame by frame, is never released and pressed
// again.
TEST(Gp2xGpioKeys, AFailedReadLetsGoOfNothing) {
    GpioKeysFile keys;
    Buttons buttons(keys.path.c_str(), NO_FILE);
    ASSERT_TRUE(buttons.opened());
    struct Case {
        const char* what;
        std::uint32_t word;
        std::deque<int> errors;
        std::uint32_t pressed;
        int reads;
    };
    constexpr std::uint32_t START = 1u << 8, SELECT = 1u << 9;
    const Case cases[] = {
        {"no word yet, then one that would block", START, {EAGAIN}, 0, 1},
        {"Start held", START, {}, START, 1},
        {"interrupted", START, {EINTR}, START, 2},
        {"interrupted twice, Select held too", START | SELECT, {EINTR, EINTR}, START | SELECT, 3},
        {"would block", 0, {EAGAIN}, START | SELECT, 1},
        {"an input error", 0, {EIO}, START | SELECT, 1},
        {"interrupted, then an input error", 0, {EINTR, EIO}, START | SELECT, 2},
        {"read: both released", 0, {}, 0, 1},
        {"then Start alone, interrupted", START, {EINTR}, START, 2},
    };
    for (const Case& c : cases) {
        keys.hold(c.word);
        readScript = ReadScript{true, c.errors, 0};
        EXPECT_EQ(buttons.pressed(), c.pressed) << std::hex << c.what;
        readScript.armed = false;
        EXPECT_EQ(readScript.reads, c.reads) << c.what;
    }
}

class Gp2xGpioWindow : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(buttons.opened()); }

    // Port M's pins in `low` held low, the others high.
    void holdPortM(unsigned low) {
        window.setRegister(GPIO_PORT_M, static_cast<std::uint16_t>(~low));
    }

    GpioWindowFile window;
    Buttons buttons{NO_FILE, window.path.c_str()};
};

// One pin at a time, each then released: its button alone. A diagonal's own
// pin (the F-100's stick) is that diagonal.
TEST_F(Gp2xGpioWindow, EachPinAloneThenNone) {
    ASSERT_EQ(buttons.pressed(), 0u);
    for (int button = 0; button < GPIO_BUTTONS; ++button) {
        window.hold(1u << button);
        EXPECT_EQ(buttons.pressed(), 1u << button) << "button " << button;
        window.hold(0);
        EXPECT_EQ(buttons.pressed(), 0u) << "button " << button;
    }
}

// The F-200's d-pad is M0 (up), M2 (left), M4 (down), M6 (right) only; its
// other four pins are never set up and may read either way. Every
// combination gives the one direction its kernel reports, or none, whichever
// odd pins read low beside it, but for one odd pin alone (the next test).
TEST_F(Gp2xGpioWindow, DpadOfTheF200AsItsKernelReportsIt) {
    enum : unsigned { UP = 1u << 0, LEFT = 1u << 2, DOWN = 1u << 4, RIGHT = 1u << 6 };
    struct Case {
        unsigned pins;
        int button; // -1: none
    };
    const Case cases[] = {
        {0, -1},
        {UP, 0},
        {LEFT, 2},
        {DOWN, 4},
        {RIGHT, 6},
        {UP | LEFT, 1},
        {DOWN | LEFT, 3},
        {DOWN | RIGHT, 5},
        {UP | RIGHT, 7},
        {UP | DOWN, -1},
        {LEFT | RIGHT, -1},
        {UP | DOWN | LEFT, 2},
        {UP | DOWN | RIGHT, 6},
        {UP | LEFT | RIGHT, 0},
        {DOWN | LEFT | RIGHT, 4},
        {UP | DOWN | LEFT | RIGHT, -1},
    };
    for (unsigned odd : {0u, 0x02u, 0x08u, 0x20u, 0x80u, 0x0Au, 0x28u, 0xA0u, 0xAAu}) {
        for (const Case& c : cases) {
            if (c.pins == 0 && (odd & (odd - 1)) == 0) {
                continue;
            }
            holdPortM(c.pins | odd);
            EXPECT_EQ(buttons.pressed(), c.button < 0 ? 0u : 1u << c.button)
                << std::hex << "pins held 0x" << (c.pins | odd);
        }
    }
}

// The F-100's stick pulls only a diagonal's own pin low: that diagonal, with
// other buttons held or not. Where the models disagree, the window reads the
// F-100's way: on an F-200, whose kernel ignores them, an odd pin reading low
// alone is that diagonal too.
TEST_F(Gp2xGpioWindow, LoneDiagonalsOfTheF100) {
    for (int diagonal : {1, 3, 5, 7}) {
        for (std::uint32_t others : {0u, 1u << 8 | 1u << 13 | 1u << 18}) {
            window.hold(1u << diagonal | others);
            EXPECT_EQ(buttons.pressed(), 1u << diagonal | others) << "diagonal " << diagonal;
        }
    }
}

TEST_F(Gp2xGpioWindow, SeveralButtonsAtOnce) {
    const std::uint32_t directions = 0xFF;
    struct Case {
        std::uint32_t held, pressed;
    };
    // One from each port, a whole port, neighbours across ports, all.
    const Case cases[] = {
        {1u << 0 | 1u << 12 | 1u << 17, 1u << 0 | 1u << 12 | 1u << 17},
        {0xFF00u, 0xFF00u},
        {7u << 16, 7u << 16},
        {1u << 6 | 1u << 8 | 1u << 15 | 1u << 16, 1u << 6 | 1u << 8 | 1u << 15 | 1u << 16},
        // Every pin of port M: all four of the F-200's, which cancel.
        {directions, 0},
        {GPIO_ALL_BUTTONS, GPIO_ALL_BUTTONS & ~directions},
    };
    for (const Case& c : cases) {
        window.hold(c.held);
        EXPECT_EQ(buttons.pressed(), c.pressed) << std::hex << c.held;
    }
}

TEST_F(Gp2xGpioWindow, PinsThatAreNoButtonsAreIgnored) {
    // Everything low but the buttons' pins: nothing is held.
    window.fill(0x00);
    window.hold(0);
    EXPECT_EQ(buttons.pressed(), 0u);
    // Everything high but the buttons' pins (and the directions, which the
    // d-pad's pins alone give): all the others are held.
    window.fill(0xFF);
    window.hold(GPIO_ALL_BUTTONS & ~0xFFu);
    window.setRegister(GPIO_PORT_C - 2, 0);
    window.setRegister(GPIO_PORT_M + 2, 0);
    EXPECT_EQ(buttons.pressed(), GPIO_ALL_BUTTONS & ~0xFFu);
}

// A stand-in cut short while open reads as no button held from the next
// read on: a key file below one word, a window anywhere short of its length,
// in the registers' page (which reads as zeros beyond the file's end, every
// pin low, whatever the size of a page) or below it (where a load would
// fault). The test's own action for SIGBUS, which such a load would call,
// ends the test at once: returning would only fault again.
void onBus(int) {
    _exit(70);
}

TEST(Gp2xGpioStandIn, CutShortWhileOpenHoldsNothing) {
    struct sigaction own = {}, before = {}, after = {};
    own.sa_handler = onBus;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &own, &before), 0);
    {
        GpioKeysFile keys;
        Buttons buttons(keys.path.c_str(), NO_FILE);
        ASSERT_TRUE(buttons.opened());
        keys.hold(1u << 9);
        EXPECT_EQ(buttons.pressed(), 1u << 9);
        keys.cut(2);
        EXPECT_EQ(buttons.pressed(), 0u);
        keys.cut(0);
        EXPECT_EQ(buttons.pressed(), 0u);
    }
    // Port D's register cut off, then port C's, then the registers' page
    // of 4 KiB, then everything.
    for (std::uint32_t length : {GPIO_PORT_D, GPIO_PORT_C, 0x1000u, 0u}) {
        GpioWindowFile window;
        Buttons buttons(NO_FILE, window.path.c_str());
        ASSERT_TRUE(buttons.opened());
        window.hold(1u << 9);
        EXPECT_EQ(buttons.pressed(), 1u << 9);
        window.cut(length);
        EXPECT_EQ(buttons.pressed(), 0u) << "cut to 0x" << std::hex << length;
        EXPECT_EQ(buttons.pressed(), 0u) << "cut to 0x" << std::hex << length;
    }
    ASSERT_EQ(sigaction(SIGBUS, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, onBus);
}

// Only a regular file as long as what is read from it is taken, and at
// once: a FIFO with no writer, which a blocking open() would wait on for
// ever, as well. A refusal leaves nothing open, and nothing to close in the
// structure, whatever it held. Each is tried in a child process, which a
// hang or a crash ends without ending the test.
TEST(Gp2xGpioStandIn, RefusedAtOnceUnlessARegularFileLongEnough) {
    GpioStandInFile shortKeys(3), shortWindow(GPIO_WINDOW_BYTES - 1);
    char folder[] = "/tmp/gpio-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char *what, *keys, *window;
    };
    const Case cases[] = {
        {"no file", NO_FILE, NO_FILE},
        {"a key file of 3 bytes", shortKeys.path.c_str(), NO_FILE},
        {"a window one byte short", NO_FILE, shortWindow.path.c_str()},
        {"a FIFO as the key device", fifo.c_str(), NO_FILE},
        {"a FIFO as the window", NO_FILE, fifo.c_str()},
        {"/dev/null as the key device", "/dev/null", NO_FILE},
        {"/dev/null as the window", NO_FILE, "/dev/null"},
        {"a folder as the key device", folder, NO_FILE},
        {"a folder as the window", NO_FILE, folder},
    };
    for (const Case& c : cases) {
        const int status = inChild([&] {
            const int descriptors = openDescriptors();
            Buttons buttons(c.keys, c.window);
            return !buttons.opened() && buttons.gpio.keys < 0 && buttons.gpio.window == nullptr &&
                           buttons.gpio.windowStandIn < 0 && openDescriptors() == descriptors
                       ? 0
                       : 1;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.what << ": wait status " << status;
    }
    unlink(fifo.c_str());
    rmdir(folder);
}

// The key device is read where it opens, the window where it does not.
TEST(Gp2xGpioStandIn, TheKeyDeviceFirstThenTheWindow) {
    GpioKeysFile keys;
    GpioWindowFile window;
    GpioStandInFile shortKeys(3);
    keys.hold(1u << 8);
    window.hold(1u << 9);
    struct Case {
        const char *keys, *window;
        std::uint32_t pressed;
    };
    const Case cases[] = {
        {keys.path.c_str(), window.path.c_str(), 1u << 8},
        {NO_FILE, window.path.c_str(), 1u << 9},
        {shortKeys.path.c_str(), window.path.c_str(), 1u << 9},
        {keys.path.c_str(), NO_FILE, 1u << 8},
    };
    for (const Case& c : cases) {
        Buttons buttons(c.keys, c.window);
        ASSERT_TRUE(buttons.opened()) << c.keys << " " << c.window;
        EXPECT_EQ(buttons.pressed(), c.pressed) << c.keys << " " << c.window;
    }
}

// Each stand-in's descriptor is held from opening to closing, closed on
// exec, so that a program the caller starts is not handed it; the window is
// mapped for as long. Nothing is left after closing.
TEST(Gp2xGpioStandIn, HeldUntilClosedAndNotPassedOn) {
    GpioKeysFile keys;
    GpioWindowFile window;
    const int before = openDescriptors();
    {
        Buttons buttons(keys.path.c_str(), NO_FILE);
        ASSERT_TRUE(buttons.opened());
        EXPECT_EQ(openDescriptors(), before + 1);
        EXPECT_EQ(fcntl(buttons.gpio.keys, F_GETFD), FD_CLOEXEC);
    }
    EXPECT_EQ(openDescriptors(), before);
    {
        Buttons buttons(NO_FILE, window.path.c_str());
        ASSERT_TRUE(buttons.opened());
        EXPECT_EQ(openDescriptors(), before + 1);
        EXPECT_EQ(fcntl(buttons.gpio.windowStandIn, F_GETFD), FD_CLOEXEC);
        EXPECT_TRUE(gpioMapped(window.path));
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(gpioMapped(window.path));
}

// Leaves the address space with no room for another mapping of a page.
void fillAddressSpace() {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t size = std::size_t{1} << (sizeof(void*) * 8 - 2); size >= page;) {
        if (mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) ==
            MAP_FAILED) {
            size /= 2;
        }
    }
}

// A window that opens but cannot be mapped is no window, and leaves no
// descriptor open.
TEST(Gp2xGpioStandIn, NoWindowWhereItCannotBeMapped) {
    GpioWindowFile window;
    const int status = inChild([&] {
        fillAddressSpace();
        // The number the stand-in's descriptor takes, free again after: no
        // count of them, which would need memory.
        const int next = open("/dev/null", O_RDONLY);
        close(next);
        Buttons buttons(NO_FILE, window.path.c_str());
        return next >= 0 && !buttons.opened() && buttons.gpio.window == nullptr &&
                       buttons.gpio.windowStandIn < 0 && fcntl(next, F_GETFD) == -1
                   ? 0
                   : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

} // namespace
