// Regular files standing for the console's two ways of giving its buttons,
// for the button driver to read in their place while a test writes them:
// the key device's word (GpioKeysFile) and the GPIO register window
// (GpioWindowFile), each starting with no button held. Also where each
// button's pin is, as the console's documentation gives it, and whether the
// process maps a stand-in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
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
constexpr std::uint32_t GPIO_ALL_BUTTONS = (1u << GPIO_BUTTONS) - 1;

// A temporary regular file of a given size, written through its own
// descriptor, so that a reader that has it open or mapped sees each change.
class GpioStandInFile {
  public:
    explicit GpioStandInFile(std::uint32_t bytes) {
        char pattern[] = "/tmp/gpio-stand-in-XXXXXX";
        fd = mkstemp(pattern);
        path = pattern;
        EXPECT_GE(fd, 0);
        cut(bytes);
    }
    ~GpioStandInFile() {
        close(fd);
        unlink(path.c_str());
    }
    GpioStandInFile(const GpioStandInFile&) = delete;
    GpioStandInFile& operator=(const GpioStandInFile&) = delete;

    // The file made that long, whoever reads it.
    void cut(std::uint32_t bytes) { EXPECT_EQ(ftruncate(fd, bytes), 0); }

    std::string path;

  protected:
    template <typename T> void put(std::uint32_t offset, T value) {
        EXPECT_EQ(pwrite(fd, &value, sizeof value, offset), static_cast<ssize_t>(sizeof value));
    }
    template <typename T> T get(std::uint32_t offset) {
        T value{};
        EXPECT_EQ(pread(fd, &value, sizeof value, offset), static_cast<ssize_t>(sizeof value));
        return value;
    }

    int fd = -1;
};

// The stock firmware's key device: one 32-bit word in the processor's byte
// order, button n held when bit n is set.
class GpioKeysFile : public GpioStandInFile {
  public:
    GpioKeysFile() : GpioStandInFile(sizeof(std::uint32_t)) {}

    // The word the device gives, bits beyond the buttons and all.
    void hold(std::uint32_t word) { put(0, word); }
};

// The register window: every pin starts high (no button held), and pins are
// set low or high by writing to the file.
class GpioWindowFile : public GpioStandInFile {
  public:
    GpioWindowFile() : GpioStandInFile(GPIO_WINDOW_BYTES) { fill(0xFF); }

    // Every byte of the window, pins and all.
    void fill(std::uint8_t byte) {
        const std::string bytes(GPIO_WINDOW_BYTES, static_cast<char>(byte));
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    // A register as the processor reads it (in its own byte order).
    void setRegister(std::uint32_t offset, std::uint16_t value) { put(offset, value); }

    // Every button whose bit is set in pressed has its pin held low, every
    // other one high; the ports' other pins as they were.
    void hold(std::uint32_t pressed) {
        for (std::uint32_t port : {GPIO_PORT_C, GPIO_PORT_D, GPIO_PORT_M}) {
            auto value = get<std::uint16_t>(port);
            for (int button = 0; button < GPIO_BUTTONS; ++button) {
                if (GPIO_BUTTON_PINS[button].port == port) {
                    const auto pin = static_cast<std::uint16_t>(1u << GPIO_BUTTON_PINS[button].bit);
                    value = static_cast<std::uint16_t>(pressed >> button & 1u ? value & ~pin
                                                                              : value | pin);
                }
            }
            setRegister(port, value);
        }
    }
};

// Whether this process maps the file at path.
inline bool gpioMapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= path.size() &&
            line.compare(line.size() - path.size(), path.size(), path) == 0) {
            return true;
        }
    }
    return false;
}
