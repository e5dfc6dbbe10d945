// The console's buttons read from a file standing for its GPIO registers.
#include "gpio_window.h"
#include "tools/oabi/sdl/gp2x_gpio.h"

#include <gtest/gtest.h>

namespace {

class Gp2xGpio : public testing::Test {
  protected:
    void SetUp() override {
        window = gp2xGpioMap(file.path.c_str());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (window != nullptr) {
            gp2xGpioUnmap(window);
        }
    }

    GpioWindowFile file;
    const volatile std::uint16_t* window = nullptr;
};

TEST_F(Gp2xGpio, EachButtonPressedAndReleased) {
    ASSERT_EQ(gp2xGpioPressed(window), 0u);
    for (int button = 0; button < GPIO_BUTTONS; ++button) {
        file.hold(1u << button);
        EXPECT_EQ(gp2xGpioPressed(window), 1u << button) << "button " << button;
        file.hold(0);
        EXPECT_EQ(gp2xGpioPressed(window), 0u) << "button " << button;
    }
}

TEST_F(Gp2xGpio, SeveralButtonsAtOnce) {
    const std::uint32_t all = (1u << GPIO_BUTTONS) - 1;
    // One from each port, a whole port, neighbours across ports, all.
    for (std::uint32_t held : {1u << 0 | 1u << 12 | 1u << 17, 0xFFu, 0xFF00u, 7u << 16,
                               1u << 7 | 1u << 8 | 1u << 15 | 1u << 16, all, all & ~(1u << 11)}) {
        file.hold(held);
        EXPECT_EQ(gp2xGpioPressed(window), held) << std::hex << held;
    }
}

TEST_F(Gp2xGpio, PinsThatAreNoButtonsAreIgnored) {
    // Everything low but the buttons' pins: nothing is held.
    file.fill(0x00);
    file.hold(0);
    EXPECT_EQ(gp2xGpioPressed(window), 0u);
    // Everything high but the buttons' pins: all are held.
    file.fill(0xFF);
    file.hold((1u << GPIO_BUTTONS) - 1);
    file.setRegister(GPIO_PORT_C - 2, 0);
    file.setRegister(GPIO_PORT_M + 2, 0);
    EXPECT_EQ(gp2xGpioPressed(window), (1u << GPIO_BUTTONS) - 1);
}

TEST(Gp2xGpioMap, MissingFileMapsNothing) {
    EXPECT_EQ(gp2xGpioMap("/nonexistent/gpio-window"), nullptr);
}

} // namespace
