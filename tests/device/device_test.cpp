// The handheld package on a console-shaped emulated ARM device: unzipped
// under /mnt/sd as an owner copies it to the card, started through its
// stopwatch.gpe from another directory as the menu starts it, drawn through
// the kernel's 16-bit framebuffer (SDL's fbcon driver on /dev/fb0), its
// buttons pressed through the kernel (uinput, joydev, /dev/input/js0), its
// screen read back from the emulator against data/numbers.png, and its
// hand-over to /usr/gp2x/gp2xmenu on the guest's own file system. Each test
// boots its own guest (see DeviceTest) and drives it over the serial console.
#include "device_guest.h"
#include "menu_namespace.h"
#include "screen_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

constexpr const char* PACKAGE_DIR = "/mnt/sd/stopwatch";
constexpr const char* GPE = "/mnt/sd/stopwatch/stopwatch.gpe";
constexpr const char* PROGRAM = "/mnt/sd/stopwatch/stopwatch";
constexpr const char* NO_MOUSE = "SDL_NOMOUSE=1";
// Where the menu starts programs from in these tests: not the package's
// folder, and with no data/numbers.png.
constexpr const char* ELSEWHERE = "/";
constexpr const char* TRACE = "/tmp/trace";
// A package built for the console's stock firmware reads its buttons from the
// key device /dev/GPIO, or else from the GPIO registers through /dev/mem,
// neither of which the emulated board has: its joystick driver is given a
// file in place of one of them, which the agent writes every press into
// (the "gpio" or "keys" command). The menu sets no such variable; only this
// stand-in differs from how the console starts such a package.
struct ButtonStandIn {
    const char* command;
    const char* variable;
    const char* file;
};
constexpr ButtonStandIn GPIO_WINDOW = {"gpio", "SDL_GP2X_GPIO", "/tmp/gpio-registers"};
constexpr ButtonStandIn KEY_DEVICE = {"keys", "SDL_GP2X_KEYS", "/tmp/gpio-keys"};

// What a run is given by CTest: the image to boot (by default the one with
// Debian's kernel), whether its kernel is the old-ABI one, whether the
// package reads the console's GPIO pins ("gpio") or its key device ("keys")
// instead of a Linux joystick, and the device's memory in MiB (the console's
// Linux has 32: it is booted with mem=32M, the upper half of its 64 holding
// the frame buffers).
std::string setting(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : otherwise;
}
const std::string IMAGE_DIR = setting("DEVICE_IMAGE", DEVICE_IMAGE_DIR);
const bool OLD_ABI_KERNEL = setting("DEVICE_KERNEL", "debian") == "old-abi";
const std::string BUTTONS = setting("DEVICE_BUTTONS", "joystick");
const ButtonStandIn* const BUTTON_STAND_IN = BUTTONS == "gpio"   ? &GPIO_WINDOW
                                             : BUTTONS == "keys" ? &KEY_DEVICE
                                                                 : nullptr;
const int MEMORY_MIB = std::stoi(setting("DEVICE_MEMORY", "64"));

std::string traceOf(const char* image) {
    return std::string("sysInit()\ngfxLoadImage(data/numbers.png) ...") + image +
           "\nsysShutdown()\n";
}

// Bounds of every wait on the guest, far above what it takes on a loaded
// 2-core machine: the emulator gets a fraction of a core then, and a boot
// that takes 10 s on an idle machine took 90 s at a load average of 17; a
// start takes about 5 s idle, a command well under one.
constexpr int BOOT_MS = 300000;
constexpr int COMMAND_MS = 20000;
constexpr int START_MS = 180000;
constexpr int EXIT_MS = 30000;
// For the screen to show what a press did.
constexpr int WAIT_MS = 10000;
// Between a press or a screen dump, as the guest's clock brackets it, and the
// count the program shows: a frame or two of the emulated core (about 2 ms
// each on the guest's clock, which the build machine's load does not
// stretch; see Device::boot) and the scheduling of the agent and the program.
constexpr std::int64_t CLOCK_SLACK_MS = 300;
// How long a shown time must stand still to count as held.
constexpr int HOLD_MS = 600;
// How long each program of the figures makes frames after its first.
constexpr int FIGURES_RUN_MS = 3000;

// When something happened, on the guest's monotonic clock.
struct Moment {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct Shot {
    RgbImage screen;
    ShownTime time;
    Moment at;
};

// NUL-terminated entries, as in /proc/PID/environ.
std::vector<std::string> entriesOf(const std::string& text) {
    std::vector<std::string> entries;
    for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
        entries.push_back(text.substr(at, end - at));
    }
    return entries;
}

std::vector<std::uint8_t> decodeHex(const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        for (unsigned value; in >> std::hex >> value;) {
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return bytes;
}

class DeviceTest : public ::testing::Test {
  protected:
    // Each test boots the device afresh, so that none starts on what another
    // left behind: a hand-over leaves the console to the menu program, and
    // the stand-in menu here, unlike the handheld's, sets nothing up again.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(glyphs.load(std::string(DEVICE_SOURCE_DIR) + "/data/numbers.png", error))
            << error;
        const std::int64_t start = nowMs();
        ASSERT_TRUE(device.boot(IMAGE_DIR, MEMORY_MIB, BOOT_MS, error)) << error << "\n"
                                                                        << device.log();
        std::cout << "booted in " << nowMs() - start << " ms\n";
        // The handheld's display, which the program's 16-bit screen fills
        // as it is, with no conversion on a flip.
        const DeviceReply framebuffer = run(
            "sh cat /sys/class/graphics/fb0/virtual_size /sys/class/graphics/fb0/bits_per_pixel");
        ASSERT_EQ(framebuffer.output, (std::vector<std::string>{"320,240", "16"}));
        // All the memory the kernel has, its own part left out: no more than
        // the device's, and more than half of it. What programs have of it
        // goes into the log (docs/device.md).
        const DeviceReply memory = run("sh grep -E '^(MemTotal|MemAvailable):' /proc/meminfo");
        ASSERT_EQ(memory.output.size(), 2u);
        std::istringstream line(memory.output[0]);
        std::string label;
        long kB = 0;
        line >> label >> kB;
        EXPECT_LE(kB, MEMORY_MIB * 1024L) << memory.output[0];
        EXPECT_GT(kB, MEMORY_MIB * 1024L / 2) << memory.output[0];
        std::cout << "memory of " << MEMORY_MIB << " MiB: " << memory.output[0] << ", "
                  << memory.output[1] << "\n";
        if (BUTTON_STAND_IN != nullptr) {
            ASSERT_TRUE(run(std::string(BUTTON_STAND_IN->command) + " " + BUTTON_STAND_IN->file)
                            .words.empty());
        }
    }

    // Once a command has gone unanswered, the guest is taken for hung: every
    // later command fails at once instead of waiting out its own bound.
    DeviceReply run(const std::string& line, int timeoutMs = COMMAND_MS) {
        DeviceReply reply;
        std::string error;
        if (hung) {
            ADD_FAILURE() << "the guest stopped answering earlier";
            return reply;
        }
        if (!device.command(line, timeoutMs, reply, error)) {
            hung = error.rfind("no reply", 0) == 0;
            ADD_FAILURE() << error << "\n" << device.log();
        }
        return reply;
    }

    std::int64_t guestNow() {
        const DeviceReply reply = run("now");
        return reply.words.empty() ? 0 : std::stoll(reply.words[0]);
    }

    // Runs a shell command in the guest and expects status 0.
    void shell(const std::string& command, int timeoutMs = COMMAND_MS) {
        const DeviceReply reply = run("sh " + command, timeoutMs);
        ASSERT_EQ(reply.words, std::vector<std::string>{"0"}) << command;
    }

    std::string guestFile(const std::string& path) {
        const DeviceReply reply = run("sh od -An -v -tx1 " + path);
        const std::vector<std::uint8_t> bytes = decodeHex(reply.output);
        return std::string(bytes.begin(), bytes.end());
    }

    // Reads what the stand-in menu recorded at the guest's path, and checks
    // that it took the program's process over as the console's menu does:
    // its own path, in its own folder.
    void readMenuThatTookOver(const std::string& record, MenuRecord& menu) {
        const TempDir local;
        { std::ofstream(local / "menu-record", std::ios::binary) << guestFile(record); }
        menu = readMenuRecord(local / "menu-record");
        ASSERT_TRUE(menu.found) << "the menu program did not run, or did not get the environment";
        EXPECT_EQ(menu.pid, pid);
        EXPECT_EQ(menu.args, std::vector<std::string>{MENU_PATH});
        EXPECT_EQ(menu.cwd, "/usr/gp2x");
    }

    // Starts a program with the variables given and none of SDL's: the menu
    // sets none. The device has no mouse, so SDL's framebuffer driver works
    // only with SDL_NOMOUSE, which stopwatch.gpe sets and NO_MOUSE gives a
    // program started without it; SDL's audio start fails for want of a
    // sound card, which the program passes over.
    void startProgram(const std::string& dir, const std::vector<std::string>& env,
                      const std::string& program) {
        std::string line = "start " + dir + " " + TRACE;
        if (BUTTON_STAND_IN != nullptr) {
            line += std::string(" ") + BUTTON_STAND_IN->variable + "=" + BUTTON_STAND_IN->file;
        }
        for (const std::string& entry : env) {
            line += " " + entry;
        }
        const DeviceReply started = run(line + " -- " + program);
        ASSERT_EQ(started.words.size(), 2u);
        pid = std::stoi(started.words[0]);
        startedAt = std::stoll(started.words[1]);
    }

    // Starts the program and returns once it listens to the joystick, which
    // it opens after setting up the display.
    void launch(const std::string& dir = ELSEWHERE, const std::vector<std::string>& env = {},
                const std::string& program = GPE) {
        ASSERT_NO_FATAL_FAILURE(startProgram(dir, env, program));
        const DeviceReply opened =
            run("joystick " + std::to_string(START_MS), START_MS + COMMAND_MS);
        ASSERT_EQ(opened.words, std::vector<std::string>{"1"})
            << "the program did not open its buttons ("
            << (BUTTON_STAND_IN != nullptr ? BUTTON_STAND_IN->file : "/dev/input/js0")
            << "); exit status " << run("wait 0").words.at(0) << ", standard output:\n"
            << guestFile(TRACE) << "standard error:\n"
            << guestFile(std::string(TRACE) + ".err") << device.log();
    }

    void press(const std::string& buttons, Moment* when = nullptr) {
        const DeviceReply reply = run("press " + buttons);
        ASSERT_EQ(reply.words.size(), 2u);
        if (when != nullptr) {
            *when = Moment{std::stoll(reply.words[0]), std::stoll(reply.words[1])};
        }
    }

    void dump(Shot& shot) {
        std::string error;
        shot.at.from = guestNow();
        ASSERT_TRUE(device.screendump(shot.screen, error)) << error << "\n" << device.log();
        shot.at.to = guestNow();
        shot.time = readTime(shot.screen, glyphs);
    }

    // A readable screen, passing over torn dumps.
    void read(Shot& shot) {
        const std::int64_t end = guestNow() + WAIT_MS;
        do {
            ASSERT_NO_FATAL_FAILURE(dump(shot));
        } while (!shot.time.readable && shot.at.to < end);
        ASSERT_TRUE(shot.time.readable)
            << shot.time.text() << "; screen kept in " << keep(shot.screen);
    }

    // The first readable screen: the program draws its first frame some
    // time after it opens the joystick, once it has loaded its glyph strip.
    void readFirst(Shot& shot) {
        const std::int64_t end = guestNow() + WAIT_MS;
        do {
            ASSERT_NO_FATAL_FAILURE(dump(shot));
        } while (!shot.time.readable && shot.at.to < end);
        ASSERT_TRUE(shot.time.readable) << "no readable frame: " << shot.time.text()
                                        << "; screen kept in " << keep(shot.screen);
    }

    // The first readable screen that differs from `before`: a frame the
    // program drew after the previous dump. Its count was drawn within
    // shot.at, which starts at the last dump that still showed `before`. A
    // dump taken while the program writes the framebuffer shows two frames
    // torn, and is passed over.
    void readChanged(const Shot& before, Shot& shot) {
        std::int64_t since = before.at.from;
        const std::int64_t end = before.at.to + WAIT_MS;
        for (;;) {
            ASSERT_NO_FATAL_FAILURE(dump(shot));
            if (shot.time.readable && shot.time.text() != before.time.text()) {
                shot.at.from = since;
                return;
            }
            if (shot.time.readable) {
                since = shot.at.from;
            }
            ASSERT_LT(shot.at.to, end)
                << "the screen stayed at " << before.time.text() << ", now " << shot.time.text()
                << "; screen kept in " << keep(shot.screen);
        }
    }

    // A time that stands still: two readable dumps HOLD_MS apart that agree.
    // The first dumps after a press may still show frames from before it.
    void readHeld(Shot& held) {
        const std::int64_t end = guestNow() + WAIT_MS;
        ASSERT_NO_FATAL_FAILURE(read(held));
        for (;;) {
            letPass(HOLD_MS);
            Shot later;
            ASSERT_NO_FATAL_FAILURE(read(later));
            if (later.time.text() == held.time.text()) {
                return;
            }
            ASSERT_LT(later.at.to, end)
                << "the time did not hold: " << held.time.text() << ", then " << later.time.text();
            held = later;
        }
    }

    // Lets ms pass on the guest's clock.
    void letPass(int ms) { run("sh sleep " + std::to_string(ms / 1000.0)); }

    int waitForExit(int timeoutMs = EXIT_MS) {
        const DeviceReply reply = run("wait " + std::to_string(timeoutMs), timeoutMs + COMMAND_MS);
        return reply.words.empty() ? -2 : std::stoi(reply.words[0]);
    }

    void quitWith(const std::string& button, int status, const std::string& trace) {
        ASSERT_NO_FATAL_FAILURE(press(button));
        EXPECT_EQ(waitForExit(), status) << "after button " << button << "; standard error:\n"
                                         << guestFile(std::string(TRACE) + ".err");
        EXPECT_EQ(guestFile(TRACE), trace);
    }

    // The count began within the start press and was last drawn within
    // `until` (a press or a dump), both widened by the slack.
    static void expectCountAgrees(const ShownTime& shown, const Moment& start,
                                  const Moment& until) {
        EXPECT_GE(std::int64_t{shown.ms()}, until.from - start.to - CLOCK_SLACK_MS) << shown.text();
        EXPECT_LE(std::int64_t{shown.ms()}, until.to - start.from + CLOCK_SLACK_MS) << shown.text();
    }

    // Saves a screen for the failure message and returns where.
    std::string keep(const RgbImage& screen) {
        std::filesystem::create_directories(DEVICE_FAILURE_DIR);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        const std::string path =
            std::string(DEVICE_FAILURE_DIR) + "/" + name + "-" + std::to_string(++kept) + ".png";
        return writePng(path, screen) ? path : "(not saved)";
    }

    Device device;
    bool hung = false;
    GlyphStrip glyphs;
    int pid = -1;
    std::int64_t startedAt = 0;
    int kept = 0;
};

TEST_F(DeviceTest, CountsWithTheGuestClockHoldsSplitsStopsAndResets) {
    ASSERT_NO_FATAL_FAILURE(launch());
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(readFirst(shot));
    ASSERT_EQ(shot.time.text(), "00:00:00");
    const RgbImage firstFrame = shot.screen;

    Moment start;
    ASSERT_NO_FATAL_FAILURE(press("10", &start));
    Shot early;
    ASSERT_NO_FATAL_FAILURE(readChanged(shot, early));
    expectCountAgrees(early.time, start, early.at);
    letPass(HOLD_MS);
    ASSERT_NO_FATAL_FAILURE(readChanged(early, shot));
    expectCountAgrees(shot.time, start, shot.at);
    EXPECT_GT(shot.time.ms(), early.time.ms()) << "the count went back";

    // A split holds the count of its frame while counting goes on underneath.
    Moment split;
    ASSERT_NO_FATAL_FAILURE(press("11", &split));
    Shot held;
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    expectCountAgrees(held.time, start, split);
    // The picture in the README: DEVICE_SCREENSHOT=docs/device-screenshot.png.
    if (const char* path = std::getenv("DEVICE_SCREENSHOT")) {
        EXPECT_TRUE(writePng(path, held.screen)) << path;
    }
    ASSERT_NO_FATAL_FAILURE(press("11"));
    ASSERT_NO_FATAL_FAILURE(readChanged(held, shot));
    expectCountAgrees(shot.time, start, shot.at);

    // B stops, and the time holds; A resets.
    Moment stop;
    ASSERT_NO_FATAL_FAILURE(press("13", &stop));
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    expectCountAgrees(held.time, start, stop);
    ASSERT_NO_FATAL_FAILURE(press("12"));
    ASSERT_NO_FATAL_FAILURE(readChanged(held, shot));
    EXPECT_EQ(shot.time.text(), "00:00:00");

    // Start quits; with no menu program to hand over to, the program ends.
    ASSERT_NO_FATAL_FAILURE(quitWith("8", 0, traceOf("SUCCESS")));

    // It gave the console back as it found it: started again on the same
    // device, through stopwatch.gpe, it shows the very same first frame.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(readFirst(shot));
    EXPECT_TRUE(shot.screen.width == firstFrame.width && shot.screen.height == firstFrame.height &&
                shot.screen.pixels == firstFrame.pixels)
        << "the second start's first frame differs; screen kept in " << keep(shot.screen);
    ASSERT_NO_FATAL_FAILURE(quitWith("9", 0, traceOf("SUCCESS")));
}

TEST_F(DeviceTest, HandsOverToTheMenuInItsDirectoryWithItsEnvironment) {
    ASSERT_NO_FATAL_FAILURE(
        shell("mkdir -p /usr/gp2x && cp /opt/device/menu_standin " + std::string(MENU_PATH)));
    const std::string record = "/tmp/menu-record";
    ASSERT_NO_FATAL_FAILURE(launch(ELSEWHERE, {std::string(MENU_RECORD_VARIABLE) + "=" + record,
                                               "STOPWATCH_DEVICE_MARKER=kept"}));
    std::vector<std::string> environment =
        entriesOf(guestFile("/proc/" + std::to_string(pid) + "/environ"));
    ASSERT_FALSE(environment.empty());
    // The console's GPIO buttons are levels, read once a frame: a press that
    // is over before the first frame, while the glyph strip loads, goes
    // unseen there, so the press waits for that frame.
    Shot first;
    ASSERT_NO_FATAL_FAILURE(readFirst(first));
    // With standard output a file, the trace is complete only if the program
    // flushes it before the exec replaces it.
    ASSERT_NO_FATAL_FAILURE(quitWith("9", MENU_STANDIN_STATUS, traceOf("SUCCESS")));

    MenuRecord menu;
    ASSERT_NO_FATAL_FAILURE(readMenuThatTookOver(record, menu));
    std::vector<std::string> inherited = menu.env;
    std::sort(inherited.begin(), inherited.end());
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(inherited, environment);
    EXPECT_NE(std::find(inherited.begin(), inherited.end(), "STOPWATCH_DEVICE_MARKER=kept"),
              inherited.end());
}

// On the console the menu exec'd the program and is gone: a program whose
// display cannot start must bring the menu back, or the console is left with
// no program at all. With no framebuffer device, the .gpe's start becomes the
// stand-in menu, with the trace as it stood.
TEST_F(DeviceTest, WithoutAFramebufferHandsOverToTheMenu) {
    ASSERT_NO_FATAL_FAILURE(
        shell("mkdir -p /usr/gp2x && cp /opt/device/menu_standin " + std::string(MENU_PATH)));
    ASSERT_NO_FATAL_FAILURE(shell("rm /dev/fb0"));
    const std::string record = "/tmp/menu-record";
    ASSERT_NO_FATAL_FAILURE(
        startProgram(ELSEWHERE, {std::string(MENU_RECORD_VARIABLE) + "=" + record}, GPE));
    EXPECT_EQ(waitForExit(START_MS), MENU_STANDIN_STATUS) << "standard error:\n"
                                                          << guestFile(std::string(TRACE) + ".err");
    EXPECT_EQ(guestFile(TRACE), "sysInit()\nsysInit() ... SDL_SetVideoMode FAILED\n");

    MenuRecord menu;
    ASSERT_NO_FATAL_FAILURE(readMenuThatTookOver(record, menu));
}

TEST_F(DeviceTest, RunsWithABlackScreenWithoutTheGlyphStrip) {
    // The program itself, not its .gpe, started where there is no
    // data/numbers.png.
    ASSERT_NO_FATAL_FAILURE(launch(ELSEWHERE, {NO_MOUSE}, PROGRAM));
    Moment start;
    ASSERT_NO_FATAL_FAILURE(press("10", &start));
    // The console's own screen (a cursor on black) may still show for a
    // moment after the program opened its buttons, until the emulated
    // display shows the screen the program set up: black from then on.
    Shot shot;
    const std::int64_t end = guestNow() + WAIT_MS;
    do {
        ASSERT_NO_FATAL_FAILURE(dump(shot));
    } while (!isBlack(shot.screen) && shot.at.to < end);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(dump(shot));
        EXPECT_TRUE(isBlack(shot.screen)) << "screen kept in " << keep(shot.screen);
        letPass(HOLD_MS / 3);
    }
    ASSERT_NO_FATAL_FAILURE(quitWith("9", 0, traceOf("FAILED")));
}

// Which system-call ABIs the kernel serves, and whether it has the kernel
// helper page, told by two programs in assembly: one writing through old-ABI
// calls, one loading from the helper page. Debian's kernel serves EABI only
// (the old-ABI call is an illegal one there) and has the page; the old-ABI
// kernel serves both and has no page, as the handheld's Linux 2.4 has none.
TEST_F(DeviceTest, ServesTheOldAbiAndTheHelperPageAsItsKernelIsBuilt) {
    struct Probe {
        const char* program;
        DeviceReply debian, oldAbi; // status and standard output
    };
    const Probe probes[] = {
        {"/opt/device/old_abi_write", {{"132"}, {}}, {{"0"}, {"old ABI"}}},
        {"/opt/device/helper_page_load", {{"0"}, {}}, {{"139"}, {}}},
    };
    for (const Probe& probe : probes) {
        const DeviceReply reply = run(std::string("sh ") + probe.program);
        const DeviceReply& expected = OLD_ABI_KERNEL ? probe.oldAbi : probe.debian;
        EXPECT_EQ(reply.words, expected.words) << probe.program;
        EXPECT_EQ(reply.output, expected.output) << probe.program;
    }
}

// Not a check but the figures of BENCHMARKS.md: start-up to the first frame
// and frames per second, of the bare-SDL floor and of the program, timed by
// a wrapper of SDL_Flip linked into copies of both (frame_times.c) on the
// guest's clock, and the program's peak resident memory (VmHWM). Only their
// being there is checked; the times depend on the build machine's load.
TEST_F(DeviceTest, FiguresOfStartUpFrameRateAndMemory) {
    struct Figures {
        long frames = 0;
        double first = 0, last = 0;
    };
    const auto timesOf = [&](const std::string& file) {
        Figures figures;
        std::istringstream(guestFile(file)) >> figures.frames >> figures.first >> figures.last;
        return figures;
    };
    const auto report = [&](const char* what, const Figures& figures) {
        const double startUp = figures.first - static_cast<double>(startedAt);
        const double perSecond =
            (static_cast<double>(figures.frames) - 1) * 1000.0 / (figures.last - figures.first);
        std::cout << "figures: " << what << ": first frame " << startUp << " ms after the start, "
                  << figures.frames << " frames at " << perSecond << " per second\n";
        RecordProperty(std::string(what) + "_start_up_ms", std::to_string(startUp));
        RecordProperty(std::string(what) + "_frames_per_second", std::to_string(perSecond));
        EXPECT_GT(figures.frames, 1) << what;
    };

    // SDL's dummy audio for both: with no sound card SDL_Init stops at the
    // audio, and the floor, unlike the program, would then leave the
    // joystick unstarted and start less.
    const std::string audio = "SDL_AUDIODRIVER=dummy";
    ASSERT_NO_FATAL_FAILURE(startProgram(PACKAGE_DIR,
                                         {audio, NO_MOUSE, "DEVICE_FRAME_TIMES=/tmp/bare"},
                                         "/opt/device/bare_sdl " + std::to_string(FIGURES_RUN_MS)));
    ASSERT_EQ(waitForExit(START_MS + FIGURES_RUN_MS), 0) << guestFile(std::string(TRACE) + ".err");
    report("bare SDL", timesOf("/tmp/bare"));

    // Polling the guest from here (screen dumps, the joystick) would take
    // the emulated core from the program; the wait for the first frame is
    // the guest's own, on the file the counter writes then.
    ASSERT_NO_FATAL_FAILURE(startProgram(PACKAGE_DIR,
                                         {audio, NO_MOUSE, "DEVICE_FRAME_TIMES=/tmp/program"},
                                         "/opt/device/stopwatch_timed"));
    ASSERT_NO_FATAL_FAILURE(shell("timeout " + std::to_string(START_MS / 1000) +
                                      " sh -c 'until [ -s /tmp/program ]; do usleep 50000; done'",
                                  START_MS + COMMAND_MS));
    ASSERT_NO_FATAL_FAILURE(press("10"));
    letPass(FIGURES_RUN_MS);
    const DeviceReply memory = run("sh grep VmHWM /proc/" + std::to_string(pid) + "/status");
    ASSERT_EQ(memory.output.size(), 1u);
    std::cout << "figures: program: peak resident memory " << memory.output[0] << "\n";
    RecordProperty("program_peak_resident", memory.output[0]);
    ASSERT_NO_FATAL_FAILURE(quitWith("9", 0, traceOf("SUCCESS")));
    report("program", timesOf("/tmp/program"));
}
} // namespace
