// The console's buttons through SDL, from an SDL built with the GPIO
// joystick driver: pin levels written to a file standing for the register
// window come out as joystick 0's buttons and as button events.
#include "gpio_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class GpioJoystick : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(setenv("SDL_GP2X_GPIO", file.path.c_str(), 1), 0);
        // Video starts the event queue the button events go to.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_EQ(SDL_NumJoysticks(), 1);
        joystick = SDL_JoystickOpen(0);
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickEventState(SDL_ENABLE);
    }
    void TearDown() override {
        SDL_Quit();
        unsetenv("SDL_GP2X_GPIO");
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

    GpioWindowFile file;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(GpioJoystick, NineteenButtonsAndNoAxes) {
    EXPECT_EQ(SDL_JoystickNumButtons(joystick), GPIO_BUTTONS);
    EXPECT_EQ(SDL_JoystickNumAxes(joystick), 0);
    EXPECT_EQ(SDL_JoystickNumHats(joystick), 0);
    EXPECT_EQ(SDL_JoystickNumBalls(joystick), 0);
    EXPECT_NE(SDL_JoystickName(0), nullptr);
}

TEST_F(GpioJoystick, EachButtonPressedAndReleased) {
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(events(), std::vector<int>{});
    for (int button = 0; button < GPIO_BUTTONS; ++button) {
        file.hold(1u << button);
        SDL_JoystickUpdate();
        EXPECT_EQ(held(), 1u << button);
        EXPECT_EQ(events(), std::vector<int>{button});
        // Still held: no new event.
        SDL_JoystickUpdate();
        EXPECT_EQ(events(), std::vector<int>{});
        file.hold(0);
        SDL_JoystickUpdate();
        EXPECT_EQ(held(), 0u);
        EXPECT_EQ(events(), std::vector<int>{button + 100});
    }
}

TEST_F(GpioJoystick, SeveralButtonsAtOnce) {
    file.hold(1u << 2 | 1u << 10 | 1u << 13 | 1u << 18);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 1u << 2 | 1u << 10 | 1u << 13 | 1u << 18);
    EXPECT_EQ(events(), (std::vector<int>{2, 10, 13, 18}));
    // One released, two more pressed, the others held.
    file.hold(1u << 2 | 1u << 8 | 1u << 13 | 1u << 16 | 1u << 18);
    SDL_JoystickUpdate();
    EXPECT_EQ(events(), (std::vector<int>{8, 110, 16}));
    file.hold((1u << GPIO_BUTTONS) - 1);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), (1u << GPIO_BUTTONS) - 1);
    EXPECT_EQ(events().size(), 14u);
    file.hold(0);
    SDL_JoystickUpdate();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(events().size(), 19u);
}

// The program reads its buttons by pumping events, not by asking SDL to poll.
TEST_F(GpioJoystick, PumpingEventsReadsTheButtons) {
    file.hold(1u << 9);
    SDL_PumpEvents();
    EXPECT_EQ(events(), std::vector<int>{9});
}

TEST(GpioJoystickWithoutWindow, NoJoystickAndSdlGoesOn) {
    ASSERT_EQ(setenv("SDL_GP2X_GPIO", "/nonexistent/gpio-window", 1), 0);
    EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    EXPECT_EQ(SDL_NumJoysticks(), 0);
    EXPECT_EQ(SDL_JoystickOpen(0), nullptr);
    SDL_Quit();
    unsetenv("SDL_GP2X_GPIO");
}

// Whether this process maps the file at path.
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
            return true;
        }
    }
    return false;
}

// As SDL's Linux driver holds its device, the window is held from the
// joystick's opening to its closing, so that a program's opening of its
// buttons, which comes after it has set its screen up, is what shows that.
TEST(GpioJoystickWindow, HeldFromOpeningToClosing) {
    GpioWindowFile file;
    ASSERT_EQ(setenv("SDL_GP2X_GPIO", file.path.c_str(), 1), 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_FALSE(mapped(file.path));
    SDL_Joystick* joystick = SDL_JoystickOpen(0);
    ASSERT_NE(joystick, nullptr);
    EXPECT_TRUE(mapped(file.path));
    SDL_JoystickClose(joystick);
    EXPECT_FALSE(mapped(file.path));
    SDL_Quit();
    unsetenv("SDL_GP2X_GPIO");
}

} // namespace
