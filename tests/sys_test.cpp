#include "child_process.h"
#include "sys/inheritance.h"
#include "sys/sys.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {
using SysTest = SdlTest;

struct Poll {
    bool result;
    std::uint8_t flags[BUTTON_COUNT];
};

Poll poll() {
    Poll p;
    std::memset(p.flags, 0xAA, sizeof p.flags); // every flag must be rewritten
    p.result = sysPollButtons(p.flags);
    return p;
}

void expectOnly(const Poll& p, std::initializer_list<int> set) {
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        const bool expected = std::find(set.begin(), set.end(), i) != set.end();
        EXPECT_EQ(p.flags[i], expected ? 1 : 0) << "button " << i;
    }
}

// The process tests' shutdowns would start a menu program that is there.
bool hasMenuProgram() {
    return access("/usr/gp2x/gp2xmenu", F_OK) == 0;
}
constexpr const char* HAS_MENU = "this machine has a menu program; the shutdown would start it";

// Hands this process descriptors 5 and 1500, then opens descriptors of its
// own, one low and one at the very top of the limit (2047 of 2048), and says
// on standard error which of the four the hand-over's step before the exec
// marks close-on-exec.
[[noreturn]] void markOpenedDescriptors() {
    const rlimit limit{2048, 2048};
    const int null = open("/dev/null", O_RDONLY);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || dup2(null, 5) != 5 || dup2(null, 1500) != 1500) {
        std::_Exit(2);
    }
    close(null);
    rememberInheritance();
    const int low = open("/dev/null", O_RDONLY);
    const int high = fcntl(low, F_DUPFD, 2047);
    restoreInheritance();
    for (int fd : {5, 1500, low, high}) {
        const int flags = fcntl(fd, F_GETFD);
        std::fprintf(stderr, "%s%s",
                     flags == -1            ? "closed"
                     : (flags & FD_CLOEXEC) ? "marked"
                                            : "kept",
                     fd == high ? "\n" : " ");
    }
    std::_Exit(0);
}

bool queueIsEmpty() {
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 0;
}

// The writing end of a pipe that is full and whose reader, alive, takes
// nothing; -1 when it cannot be made.
int fullPipe() {
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string dots(4096, '.');
    while (write(ends[1], dots.data(), dots.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return ends[1];
}

// A terminal stopped with Ctrl-S (its master kept open, so it takes nothing
// rather than hanging up); -1 when it cannot be made.
int stoppedTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    const int terminal = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0
                             ? open(ptsname(master), O_RDWR | O_NOCTTY)
                             : -1;
    return terminal >= 0 && tcflow(terminal, TCOOFF) == 0 ? terminal : -1;
}

// SDL counts a joystick at any path named in SDL_JOYSTICK_DEVICE; this one
// gives no events.
void standInJoystick() {
    setenv("SDL_JOYSTICK_DEVICE", "/dev/null", 1);
}

bool machineHasJoystick() {
    const bool started = SDL_Init(SDL_INIT_JOYSTICK) == 0;
    const int count = started ? SDL_NumJoysticks() : 0;
    SDL_Quit();
    return count > 0;
}
constexpr const char* HAS_JOYSTICK = "this machine has a joystick, which SDL would count";

// Lowers the limit on descriptors to 64 and takes all that are free below it
// but one (close-on-exec, so that a menu program started would not get them).
bool leaveOneDescriptorFree() {
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    int last = -1;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        last = fd;
    }
    return errno == EMFILE && last >= 0 && close(last) == 0;
}

// What an open descriptor of this process points at.
std::string descriptorTarget(int fd) {
    char target[4096];
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

// Makes /usr/gp2x/gp2xmenu a file that is there but cannot be started (not
// executable), in a mount namespace of this process's own: an overlay on /usr
// whose changes live in a tmpfs, so the machine's own files are never touched.
bool unstartableMenuProgram() {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("stopwatch-test", "/tmp", "tmpfs", 0, nullptr) != 0 ||
        mkdir("/tmp/upper", 0700) != 0 || mkdir("/tmp/work", 0700) != 0 ||
        mount("stopwatch-test", "/usr", "overlay", 0,
              "lowerdir=/usr,upperdir=/tmp/upper,workdir=/tmp/work") != 0 ||
        mkdir("/usr/gp2x", 0755) != 0) {
        return false;
    }
    const int menu = creat("/usr/gp2x/gp2xmenu", 0644);
    return menu >= 0 && close(menu) == 0;
}

// Standard error takes nothing when the program has something to say there:
// too few descriptors for its joystick, just before the hand-over, or a menu
// program that cannot be started, just after it.
enum class Blocked { FullPipe, StoppedTerminal };
enum class Said { TooFewDescriptors, MenuCannotStart };

struct BlockedCase {
    const char* name;
    Blocked standardError;
    Said said; // a menu program that cannot start needs root, for a mount namespace
};

void PrintTo(const BlockedCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs as main does, with a joystick: ends with status 0 once the start (or
// its refusal) and the hand-over have returned, with status 3 (said on the
// test's own standard error) if that takes 5 s.
[[noreturn]] void complainToABlockedStandardError(const BlockedCase& c) {
    const int hungSaidOn = dup(STDERR_FILENO);
    const int blocked = c.standardError == Blocked::FullPipe ? fullPipe() : stoppedTerminal();
    if (hungSaidOn < 0 || blocked < 0 || dup2(blocked, STDERR_FILENO) != STDERR_FILENO ||
        !(c.said == Said::MenuCannotStart ? unstartableMenuProgram() : leaveOneDescriptorFree())) {
        std::_Exit(2);
    }
    standInJoystick();
    exitIfStillRunningAfter(5000, hungSaidOn);
    const bool started = sysInit();
    if (started) {
        sysShutdown();
    } else {
        sysHandOver();
    }
    std::_Exit(started == (c.said == Said::MenuCannotStart) ? 0 : 1);
}

class SysProcessBlockedTest : public testing::TestWithParam<BlockedCase> {};
} // namespace

TEST_F(SysTest, InitSetsUpTheDisplay) {
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING) & 0x231u, 0x231u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // SDL's handlers for fatal signals, which restore the display after a
    // crash, stay installed. (A sanitizer's own handler stands in their place
    // in the sanitizer build, as SDL leaves a handler it finds alone.)
    struct sigaction segv {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &segv), 0);
    EXPECT_NE(segv.sa_handler, SIG_DFL);
}

// Where SDL draws into a window (on a desktop), the window says what it is.
TEST_F(SysTest, InitTitlesTheWindow) {
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(title, "Stopwatch");
    EXPECT_STREQ(icon, "Stopwatch");
}

// Joystick events are on in a fresh SDL; sysInit must switch them on even
// where something switched them off after SDL's video start (which resets
// every event's state), or no button ever arrives.
TEST(SysInitTest, SwitchesJoystickEventsOn) {
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0);
    SDL_JoystickEventState(SDL_IGNORE);
    ASSERT_TRUE(sysInit());
    EXPECT_EQ(SDL_JoystickEventState(SDL_QUERY), SDL_ENABLE);
}

// tests/CMakeLists.txt gives every test process SDL's headless drivers; without
// them a test would depend on the machine's display and sound card.
TEST_F(SysTest, TestsRunOnSdlsHeadlessDrivers) {
    char name[32];
    ASSERT_NE(SDL_VideoDriverName(name, sizeof name), nullptr);
    EXPECT_STREQ(name, "dummy");
    ASSERT_NE(SDL_AudioDriverName(name, sizeof name), nullptr);
    EXPECT_STREQ(name, "dummy");
}

TEST_F(SysTest, PressAndReleaseInOneFrameCountAsAPress) {
    pushButton(12);
    pushButton(12, false);
    Poll p = poll();
    EXPECT_TRUE(p.result);
    expectOnly(p, {12});
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(SysTest, RepeatedPressesSetTheFlagOnce) {
    pushButton(0);
    pushButton(0);
    pushButton(18);
    pushButton(0);
    Poll p = poll();
    EXPECT_TRUE(p.result);
    expectOnly(p, {0, 18});
}

TEST_F(SysTest, HeldButtonCountsOnlyInTheFrameItWentDown) {
    pushButton(10);
    EXPECT_TRUE(poll().result);
    Poll held = poll();
    EXPECT_FALSE(held.result);
    expectOnly(held, {});
    pushButton(10, false);
    Poll released = poll();
    EXPECT_FALSE(released.result);
    expectOnly(released, {});
}

TEST_F(SysTest, IgnoresOutOfRangeButtonsAndOtherEvents) {
    pushButton(19);
    pushButton(255);
    pushButton(3, false);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    SDL_Event motion{};
    motion.type = SDL_JOYAXISMOTION;
    SDL_PushEvent(&motion);
    Poll p = poll();
    EXPECT_FALSE(p.result);
    expectOnly(p, {});
    EXPECT_TRUE(queueIsEmpty());
}

// SDL 1.2's queue holds at most 127 events and refuses the next one; one poll
// must still take in every press of a full queue.
TEST_F(SysTest, OnePollDrainsAFullQueue) {
    SDL_Event press{};
    press.type = SDL_JOYBUTTONDOWN;
    press.jbutton.state = SDL_PRESSED;
    int queued = 0;
    for (; queued < 1000; ++queued) {
        press.jbutton.button = static_cast<Uint8>(queued % BUTTON_COUNT);
        if (SDL_PushEvent(&press) != 0) {
            break;
        }
    }
    EXPECT_EQ(queued, 127);
    Poll p = poll();
    EXPECT_TRUE(p.result);
    expectOnly(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(SysTest, FrameTimerMeasuresMillisecondsBetweenTicks) {
    FrameTimer clock;
    clock.start();
    EXPECT_EQ(clock.delta, clock.now - clock.last);
    const std::uint32_t started = clock.now;
    SDL_Delay(30);
    clock.tick();
    EXPECT_EQ(clock.last, started);
    EXPECT_GE(clock.delta, 30u);
    EXPECT_EQ(clock.delta, clock.now - started);

    // Two ticks with no time between them.
    clock.tick();
    clock.now = clock.last = SDL_GetTicks() + 1000;
    clock.tick();
    clock.tick();
    EXPECT_EQ(clock.delta, 0u);
}

TEST_F(SysTest, FrameTimerDeltaSurvivesTheCounterWrap) {
    FrameTimer clock;
    clock.start();
    clock.now = 0xFFFFFFFBu; // five milliseconds before the wrap
    clock.tick();
    EXPECT_EQ(clock.delta, clock.now + 5u);
    EXPECT_LT(clock.delta, 60000u);
}

TEST(SysLogTest, FormatsAndCutsAt1023Characters) {
    CoutCapture capture;
    sysLog("%s(%d) ...", "probe", 7);
    sysLog("%s\n", std::string(2000, 'x').c_str());
    const std::string text = capture.text();
    EXPECT_EQ(text.substr(0, 12), "probe(7) ...");
    EXPECT_EQ(text.size(), 12u + 1023u);
    EXPECT_EQ(text.find('\n'), std::string::npos); // the line end was cut off
}

// These run in a child process: a fresh SDL for the failing start, and a
// process that may be replaced for the hand-over.
TEST(SysProcessTest, InitFailsWhenTheVideoModeCannotBeSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            std::cout.rdbuf(std::cerr.rdbuf());
            const bool started = sysInit();
            std::cout.flush();
            std::exit(!started && screen == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "^sysInit\\(\\)\nsysInit\\(\\) \\.\\.\\. SDL_SetVideoMode FAILED\n$");
}

// Standard output goes to a file, written in blocks as when the trace is
// captured. Whatever sysShutdown left in the buffer a successful exec would
// take with it, so the file must hold the whole trace when it returns. Where
// the menu program goes and in which working directory are the hand-over
// test's (tests/e2e), which puts a stand-in menu program in place. The
// process then lives on past the flush's deadline: nothing of it may be left
// to end it.
TEST(SysProcessTest, ShutdownWritesOutTheTraceAndReturnsWithoutAMenuProgram) {
    if (hasMenuProgram()) {
        GTEST_SKIP() << HAS_MENU;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char path[] = "/tmp/stopwatch-trace-XXXXXX";
            const int file = mkstemp(path);
            std::fflush(stdout);
            dup2(file, STDOUT_FILENO);
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            sysLog("earlier lines\n");
            sysShutdown();
            sleepMsThroughSignals(700);
            char written[256] = {};
            const bool read = pread(file, written, sizeof written - 1, 0) >= 0;
            unlink(path);
            std::fputs(written, stderr);
            // _Exit: nothing may flush the buffer after the fact.
            std::_Exit(read ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^earlier lines\nsysShutdown\\(\\)\n$");
}

// On a terminal standard output is line-buffered: the shutdown's own trace
// line is written at once. A terminal stopped with Ctrl-S takes nothing, and
// the shutdown must go on all the same.
TEST(SysProcessTest, ShutdownReturnsOnAStoppedTerminal) {
    if (hasMenuProgram()) {
        GTEST_SKIP() << HAS_MENU;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int terminal = stoppedTerminal();
            if (terminal < 0) {
                std::_Exit(2);
            }
            std::fflush(stdout);
            dup2(terminal, STDOUT_FILENO);
            std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
            exitIfStillRunningAfter(5000);
            sysShutdown();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

// Where neither of the trace deadline's timers can be had (a strict seccomp
// filter takes both away), nothing bounds a write: the shutdown may lose the
// trace, but not wait for a reader that takes nothing. Nothing of the trace
// may be left either for the exit to write.
TEST(SysProcessTest, ShutdownReturnsWithNeitherTimerBeforeAFullPipe) {
    if (hasMenuProgram()) {
        GTEST_SKIP() << HAS_MENU;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int full = fullPipe();
            if (full < 0) {
                std::_Exit(2);
            }
            std::fflush(stdout);
            dup2(full, STDOUT_FILENO);
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            exitIfStillRunningAfter(5000);
            if (!withoutSystemCalls({SYS_timer_create, SYS_setitimer})) {
                std::_Exit(2);
            }
            sysLog("earlier lines\n");
            sysShutdown();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

// Whatever their numbers: the parent's descriptors pass on, the program's do
// not. Without /proc (which lists them) as well, where the step walks up to
// the limit on descriptors.
TEST(SysProcessTest, HandOverMarksOnlyWhatTheProgramOpenedAtAnyNumber) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(markOpenedDescriptors(), testing::ExitedWithCode(0), "^kept kept marked marked\n$");
}

TEST(SysProcessTest, HandOverMarksOnlyWhatTheProgramOpenedWithoutProc) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc in a mount namespace of its own needs root";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
                std::_Exit(2);
            }
            markOpenedDescriptors();
        },
        testing::ExitedWithCode(0), "^kept kept marked marked\n$");
}

// With no menu program to take over, the process ends after sysShutdown: SDL
// must be shut down by then, or its framebuffer driver keeps the console's
// terminal in graphics mode after the program is gone.
TEST(SysProcessTest, ShutdownStopsSdlWhenNoMenuProgramTakesOver) {
    if (hasMenuProgram()) {
        GTEST_SKIP() << HAS_MENU;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool started = sysInit() && SDL_WasInit(SDL_INIT_VIDEO) != 0;
            sysShutdown();
            std::exit(started && SDL_WasInit(SDL_INIT_EVERYTHING) == 0 && screen == nullptr ? 0
                                                                                             : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Standard error can block as standard output can, and what the program says
// there beside its hand-over must not keep the console from its menu: each
// line is given up after half a second, as the trace is.
TEST_P(SysProcessBlockedTest, StandardErrorDoesNotHoldUpTheHandOver) {
    if (hasMenuProgram()) {
        GTEST_SKIP() << HAS_MENU;
    }
    if (GetParam().said == Said::MenuCannotStart && geteuid() != 0) {
        GTEST_SKIP() << "a menu program of the test's own, in a mount namespace, needs root";
    }
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    if (GetParam().said == Said::TooFewDescriptors) {
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own when one is left: "
                        "its probe of memory for the vptr check opens a pipe, and reports an "
                        "error, here to a standard error that takes nothing, when it cannot";
    }
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(complainToABlockedStandardError(GetParam()), testing::ExitedWithCode(0), "^$");
}

INSTANTIATE_TEST_SUITE_P(
    StandardError, SysProcessBlockedTest,
    testing::Values(
        BlockedCase{"TooFewDescriptorsToAFullPipe", Blocked::FullPipe, Said::TooFewDescriptors},
        BlockedCase{"TooFewDescriptorsToAStoppedTerminal", Blocked::StoppedTerminal,
                    Said::TooFewDescriptors},
        BlockedCase{"MenuCannotStartToAFullPipe", Blocked::FullPipe, Said::MenuCannotStart}),
    [](const testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

// The check for two free descriptors guards the joystick's opening alone: with
// no joystick, one descriptor left is no reason to refuse the start.
TEST(SysProcessTest, StartsWithOneDescriptorLeftWhenThereIsNoJoystick) {
    unsetenv("SDL_JOYSTICK_DEVICE");
    if (machineHasJoystick()) {
        GTEST_SKIP() << HAS_JOYSTICK;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!leaveOneDescriptorFree()) {
                std::_Exit(2);
            }
            std::_Exit(sysInit() && SDL_NumJoysticks() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The same check takes two descriptors (copies of standard input) and must
// give both back: after a start with a joystick, no descriptor above 2 points
// at what standard input is.
TEST(SysProcessTest, StartLeavesNoCopyOfStandardInput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int input = memfd_create("standard input", 0);
            if (input < 0 || dup2(input, STDIN_FILENO) != STDIN_FILENO || close(input) != 0) {
                std::_Exit(2);
            }
            standInJoystick();
            if (!sysInit() || SDL_NumJoysticks() != 1) {
                std::_Exit(2);
            }
            const std::string standardInput = descriptorTarget(STDIN_FILENO);
            for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
                if (descriptorTarget(fd) == standardInput) {
                    std::fprintf(stderr, "descriptor %d\n", fd);
                }
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}
