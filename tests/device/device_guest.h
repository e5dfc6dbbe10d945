// The emulated ARM device as the device tests drive it: qemu-system-arm
// booting the kernel and initramfs that make-initramfs.sh packed, with a
// 320x240 bochs display and no network. Its serial console is the channel to
// the agent in the guest (guest_agent.c lists the commands); its monitor gives
// screen dumps. Both are unix sockets the harness listens on, so no output is
// lost before it connects. Booted once per test run; killed with the object.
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
    // Starts the emulator and waits up to timeoutMs for the agent's "ready".
    bool boot(const std::string& imageDir, int timeoutMs, std::string& error);
    // Sends one command line and waits up to timeoutMs for its reply; false
    // with the reason (an error reply, or no reply in time) otherwise.
    bool command(const std::string& line, int timeoutMs, DeviceReply& reply, std::string& error);
    // The guest's screen as the emulator shows it, each channel reduced to
    // the bits a 16-bit 5-6-5 display has (rgb_image.h).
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

// Decodes a binary PPM (P6, 8 bits per channel) and reduces it to 5-6-5.
bool decodePpm565(const std::string& file, RgbImage& image, std::string& error);
