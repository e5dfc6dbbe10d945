// The emulated ARM device as the device tests drive it: qemu-system-arm as a
// console-shaped board (vexpress-a9: one Cortex-A9, 64 or 32 MiB, a 320x240 RGB565
// framebuffer, no network, no sound) booting the kernel, device tree and
// initramfs that make-initramfs.sh made. Its serial console is the channel to
// the agent in the guest (guest_agent.c lists the commands); its monitor gives
// screen dumps. Both are unix sockets the harness listens on, so no output is
// lost before it connects. Booted once per test; killed with the object.
#pragma once

#include "process.h"
#include "rgb_image.h"

#include <string>
#include <vector>

struct DeviceReply {
    std::vector<std::string> words;  // after "@@ ok"
    std::vector<std::string> output; // the "@@| " lines of a "sh" command
};

class Device {
  public:
    ~Device();
    // Starts the emulator with memoryMiB of memory and waits up to
    // timeoutMs for the agent's "ready".
    bool boot(const std::string& imageDir, int memoryMiB, int timeoutMs, std::string& error);
    // Sends one command line and waits up to timeoutMs for its reply; false
    // with the reason (an error reply, or no reply in time) otherwise.
    bool command(const std::string& line, int timeoutMs, DeviceReply& reply, std::string& error);
    // The guest's screen as the emulator shows it (rgb_image.h).
    bool screendump(RgbImage& screen, std::string& error);
    // Everything the guest wrote on its serial console, and the emulator's
    // own messages, for failure messages.
    std::string log() const;

  private:
    bool readSerialLine(std::string& line, std::int64_t deadline);
    TempDir dir_;
    Child qemu_;
    int serial_ = -1;
    int monitor_ = -1;
    std::string pending_; // serial bytes not yet split into lines
    std::string log_;
};

// Decodes a binary PPM (P6, 8 bits per channel) of a 16-bit RGB565 screen,
// which the emulator widens by shifting each channel up: a pixel whose low
// bits are not zero is not such a screen, and fails the decoding.
bool decodeRgb565Ppm(const std::string& file, RgbImage& image, std::string& error);
