// The console's buttons through SDL, from an SDL built with the GPIO
// joystick driver: the key device's word or pin levels written to files
// standing for the key device and for the register window come out as
// joystick 0's buttons and as button events.
#include "gpio_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Which file the driver reads: the key device's or the register window's.
enum class StandIn { Keys, Window };

std::string nameOf(const testing::TestParamInfo<StandIn>& info) {
    return info.param == StandIn::Keys ? "KeyDevice" : "Window";
}

// Starts SDL with the stand-ins named (a null one named not at all) and
// with nothing else, ends it when done.
class SdlWithStandIns {
  public:
    SdlWithStandIns(const char* keys, const char* window) {
        EXPECT_TRUE(keys == nullptr || setenv("SDL_GP2X_KEYS", keys, 1) == 0);
        EXPECT_TRUE(window == nullptr || setenv("SDL_GP2X_GPIO", window, 1) == 0);
        // Video starts the event queue the button events go to.
        EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    ~SdlWithStandIns() {
        SDL_Quit();
        unsetenv("SDL_GP2X_KEYS");
        unsetenv("SDL_GP2X_GPIO");
    }
    SdlWithStandIns(const SdlWithStandIns&) = delete;
    SdlWithStandIns& operator=(const SdlWithStandIns&) = delete;
};

class GpioJoystick : public testing::TestWithParam<StandIn> {
  protected:
    void SetUp() override {
        // The key device is read where it opens: the window's test names none.
        sdl = std::make_unique<SdlWithStandIns>(
            GetParam() == StandIn::Keys ? keys.path.c_str() : "/nonexistent/gpio-keys",
            window.path.c_str());
        ASSERT_EQ(SDL_NumJoysticks(), 1);
        joystick = SDL_JoystickOpen(0);
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickEventState(SDL_ENABLE);
    }
    void TearDown() override { sdl.reset(); }

    // The buttons in pressed held down, the others released, through the
    // stand-in read; the window's pin of each button is held low.
    void hold(std::uint32_t pressed) {
        if (GetParam() == StandIn::Keys) {
            keys.hold(pressed);
        } else {
            window.hold(pressed);
        }
    }
    GpioStandInFile& file() {
        return GetParam() == StandIn::Keys ? static_cast<GpioStandInFile&>(keys) : window;
    }

    // The buttons SDL says are held, as a mask.
    std::uint32_t held() {
        std::uint32_t mask = 0;
        for (int button = 0; button < GPIO_BUTTONS; ++button) {
            if (SDL_JoystickGetButton(joystick, button)) {
                mask |= 1u << button;
            }
        }
        return mask;
    }

    // The button events waiting, each as the button's number, plus 100 for
    // a release; the queue is left empty.
    std::vector<int> events() {
        std::vector<int> seen;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1) {
            if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP) {
                EXPECT_EQ(event.jbutton.which, 0);
                EXPECT_EQ(event.jbutton.state,
                          event.type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED);
                seen.push_back(event.jbutton.button + (event.type == SDL_JOYBUTTONUP ? 100 : 0));
            }
        }
        return seen;
    }

    GpioKeysFile keys;
    GpioWindowFile window;
    std::unique_ptr<SdlWithStandIns> sdl;
    SDL_Joystick* joystick = nullptr;
};

INSTANTIATE_TEST_SUITE_P(, GpioJoystick, testing::Values(StandIn::Keys, StandIn::Window), nameOf);

TEST_P(GpioJoystick, NineteenButtonsAndNoAxes) {
    EXPECT_EQ(SDL_JoystickNumButtons(joystick), GPIO_BUTTONS);
    EXPECT_EQ(SDL_JoystickNumAxes(joystick), 0);
    EXPECT_EQ(SDL_JoystickNumHats(joystick), 0);
    EXPECT_EQ(SDL_JoystickNumBalls(joystick), 0);
    EXPECT_NE(SDL_JoystickName(0), nullptr);
}

TEST_P(GpioJoystick, EachButtonPressedAndReleased) {
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(events(), std::vector<int>{});
    for (int button = 0; button < GPIO_BUTTONS; ++button) {
        hold(1u << button);
        SDL_JoystickUpdate();
        EXPECT_EQ(held(), 1u << button);
        EXPECT_EQ(events(), std::vector<int>{button});
        // Still held: no new event.
        SDL_JoystickUpdate();
        EXPECT_EQ(events(), std::vector<int>{});
        hold(0);
        SDL_JoystickUpdate();
        EXPECT_EQ(held(), 0u);
        EXPECT_EQ(events(), std::vector<int>{button + 100});
    }
}

TEST_P(GpioJoystick, SeveralButtonsAtOnce) {
    hold(1u << 2 | 1u << 10 | 1u << 13 | 1u << 18);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 1u << 2 | 1u << 10 | 1u << 13 | 1u << 18);
    EXPECT_EQ(events(), (std::vector<int>{2, 10, 13, 18}));
    // One released, two more pressed, the others held.
    hold(1u << 2 | 1u << 8 | 1u << 13 | 1u << 16 | 1u << 18);
    SDL_JoystickUpdate();
    EXPECT_EQ(events(), (std::vector<int>{8, 110, 16}));
    // Every button but the directions, which are one at a time, and up.
    const std::uint32_t most = GPIO_ALL_BUTTONS & ~0xFEu;
    hold(most);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), most);
    EXPECT_EQ(events().size(), 9u);
    hold(0);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(events().size(), 12u);
}

// A stand-in cut short while the joystick is open reads as no button held:
// what was held is released, and nothing stops.
TEST_P(GpioJoystick, StandInCutShortReleasesEverything) {
    hold(1u << 8 | 1u << 12);
    SDL_JoystickUpdate();
    EXPECT_EQ(events(), (std::vector<int>{8, 12}));
    file().cut(2);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(events(), (std::vector<int>{108, 112}));
}

// The program reads its buttons by pumping events, not by asking SDL to poll.
TEST_P(GpioJoystick, PumpingEventsReadsTheButtons) {
    hold(1u << 9);
    SDL_PumpEvents();
    EXPECT_EQ(events(), std::vector<int>{9});
}

// Where neither stand-in is taken, SDL starts at once with no joystick: a
// missing file, one too short to hold what is read from it, a FIFO with no
// writer (which a blocking open would wait on for ever), a folder.
TEST(GpioJoystickWithoutButtons, NoJoystickAndSdlGoesOn) {
    char folder[] = "/tmp/gpio-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    GpioStandInFile shortKeys(3), shortWindow(GPIO_WINDOW_BYTES - 1);
    const char* refused[][2] = {
        {"/nonexistent/gpio-keys", "/nonexistent/gpio-window"},
        {shortKeys.path.c_str(), shortWindow.path.c_str()},
        {fifo.c_str(), fifo.c_str()},
        {folder, folder},
    };
    for (const auto& standIns : refused) {
        SdlWithStandIns sdl(standIns[0], standIns[1]);
        EXPECT_EQ(SDL_NumJoysticks(), 0) << standIns[0] << " " << standIns[1];
        EXPECT_EQ(SDL_JoystickOpen(0), nullptr);
    }
    unlink(fifo.c_str());
    rmdir(folder);
}

// Whether this process has the file at path open beside the descriptor the
// test's own stand-in writes through.
bool hasOpen(const std::string& path) {
    int descriptors = 0;
    for (int fd = 0; fd < 64; ++fd) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target) {
            ++descriptors;
        }
    }
    return descriptors > 1;
}

// As SDL's Linux driver holds its device, the key device is held open and
// the window mapped from the joystick's opening to its closing, so that a
// program's opening of its buttons, which comes after it has set its screen
// up, is what shows that.
TEST(GpioJoystickStandIns, HeldFromOpeningToClosing) {
    GpioKeysFile keys;
    GpioWindowFile window;
    struct Case {
        const char *keys, *window;
        bool (*held)(const std::string&);
        const std::string& path;
    };
    const Case cases[] = {
        {keys.path.c_str(), "/nonexistent/gpio-window", hasOpen, keys.path},
        {"/nonexistent/gpio-keys", window.path.c_str(), gpioMapped, window.path},
    };
    for (const Case& c : cases) {
        SdlWithStandIns sdl(c.keys, c.window);
        EXPECT_EQ(SDL_NumJoysticks(), 1);
        EXPECT_FALSE(c.held(c.path));
        SDL_Joystick* joystick = SDL_JoystickOpen(0);
        ASSERT_NE(joystick, nullptr);
        EXPECT_TRUE(c.held(c.path));
        SDL_JoystickClose(joystick);
        EXPECT_FALSE(c.held(c.path));
    }
}

} // namespace
