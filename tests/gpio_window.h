// A regular file standing for the console's GPIO register window, for the
// button driver to map in place of /dev/mem: every pin starts high (no button
// held), and pins are set low or high by writing to the file while it is
// mapped. Also, where each button's pin is, as the console's documentation
// gives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Byte offsets of the 16-bit pin-level registers.
constexpr std::uint32_t GPIO_PORT_C = 0x1184, GPIO_PORT_D = 0x1186, GPIO_PORT_M = 0x1198;
constexpr std::uint32_t GPIO_WINDOW_BYTES = 0x10000;

struct GpioPin {
    std::uint32_t port; // register offset
    int bit;
};

// Button n's pin.
constexpr GpioPin GPIO_BUTTON_PINS[] = {
    {GPIO_PORT_M, 0},  {GPIO_PORT_M, 1},  {GPIO_PORT_M, 2},  {GPIO_PORT_M, 3},  {GPIO_PORT_M, 4},
    {GPIO_PORT_M, 5},  {GPIO_PORT_M, 6},  {GPIO_PORT_M, 7},  {GPIO_PORT_C, 8},  {GPIO_PORT_C, 9},
    {GPIO_PORT_C, 10}, {GPIO_PORT_C, 11}, {GPIO_PORT_C, 12}, {GPIO_PORT_C, 13}, {GPIO_PORT_C, 14},
    {GPIO_PORT_C, 15}, {GPIO_PORT_D, 7},  {GPIO_PORT_D, 6},  {GPIO_PORT_D, 11},
};
constexpr int GPIO_BUTTONS = sizeof GPIO_BUTTON_PINS / sizeof GPIO_BUTTON_PINS[0];

class GpioWindowFile {
  public:
    GpioWindowFile() {
        char pattern[] = "/tmp/gpio-window-XXXXXX";
        fd = mkstemp(pattern);
        path = pattern;
        EXPECT_GE(fd, 0);
        fill(0xFF);
    }
    ~GpioWindowFile() {
        close(fd);
        unlink(path.c_str());
    }
    GpioWindowFile(const GpioWindowFile&) = delete;
    GpioWindowFile& operator=(const GpioWindowFile&) = delete;

    // Every byte of the window, pins and all.
    void fill(std::uint8_t byte) {
        const std::string bytes(GPIO_WINDOW_BYTES, static_cast<char>(byte));
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    // A register as the processor reads it (in its own byte order).
    void setRegister(std::uint32_t offset, std::uint16_t value) {
        EXPECT_EQ(pwrite(fd, &value, sizeof value, offset), static_cast<ssize_t>(sizeof value));
    }

    // Every button whose bit is set in pressed held down, every other one
    // released; the ports' other pins as they were.
    void hold(std::uint32_t pressed) {
        for (std::uint32_t port : {GPIO_PORT_C, GPIO_PORT_D, GPIO_PORT_M}) {
            std::uint16_t value = 0;
            EXPECT_EQ(pread(fd, &value, sizeof value, port), static_cast<ssize_t>(sizeof value));
            for (int button = 0; button < GPIO_BUTTONS; ++button) {
                if (GPIO_BUTTON_PINS[button].port == port) {
                    const auto pin = static_cast<std::uint16_t>(1u << GPIO_BUTTON_PINS[button].bit);
                    // A held button pulls its pin low.
                    value = static_cast<std::uint16_t>(pressed >> button & 1u ? value & ~pin
                                                                              : value | pin);
                }
            }
            setRegister(port, value);
        }
    }

    std::string path;

  private:
    int fd = -1;
};
