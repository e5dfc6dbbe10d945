/* Reading the console's buttons from its key device or its GPIO pin levels. */
/* glibc's 32-bit off_t cannot hold the window's physical address; musl's
 * off_t is 64 bits wide anyway. */
#define _FILE_OFFSET_BITS 64
#include "gp2x_gpio.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

typedef char offsetHoldsThePhysicalAddress[sizeof(off_t) >= 8 ? 1 : -1];

/* The stock firmware's key device: each read of one word gives the buttons
 * held, button n as bit n, the F-200's d-pad already turned into the eight
 * directions. Bits above 18 are no button: early kernels set them all, later
 * ones put the USB cable's pin there. */
#define KEY_DEVICE "/dev/GPIO"
#define KEY_BITS UINT32_C(0x7FFFF)

/* The register window: where it starts in physical memory, and the byte
 * offsets of the pin-level registers of the three ports that carry buttons.
 * A held button pulls its pin low. */
#define WINDOW_DEVICE "/dev/mem"
#define WINDOW_ADDRESS 0xC0000000u
enum Port { PORT_C, PORT_D, PORT_M, PORTS };
static const uint16_t portOffset[PORTS] = {0x1184, 0x1186, 0x1198};

/* Port M's pins 0-7 are buttons 0-7, the eight directions in turn (up,
 * up-left, left, down-left, down, down-right, right, up-right); button 8 on
 * is the pin at buttonPin[n - 8]. Some older programs number L and R (10,
 * 11) and X and Y (14, 15) the other way round; these are the pins. */
enum { DIRECTIONS = 8 };
static const struct {
    uint8_t port, bit;
} buttonPin[GP2X_GPIO_BUTTONS - DIRECTIONS] = {
    {PORT_C, 8},  /* 8 Start */
    {PORT_C, 9},  /* 9 Select */
    {PORT_C, 10}, /* 10 L */
    {PORT_C, 11}, /* 11 R */
    {PORT_C, 12}, /* 12 A */
    {PORT_C, 13}, /* 13 B */
    {PORT_C, 14}, /* 14 X */
    {PORT_C, 15}, /* 15 Y */
    {PORT_D, 7},  /* 16 volume up */
    {PORT_D, 6},  /* 17 volume down */
    {PORT_D, 11}, /* 18 stick press */
};

/* The direction the F-200's kernel reports for its d-pad's four pins, by
 * index up | left << 1 | down << 2 | right << 3, as a button mask: two
 * adjacent pins give the diagonal between them, opposite pins cancel. */
static const uint8_t dpad[16] = {
    0,      1 << 0, 1 << 2, 1 << 1, /* -, up, left, up+left */
    1 << 4, 0,      1 << 3, 1 << 2, /* down, up+down, left+down, up+left+down */
    1 << 6, 1 << 7, 0,      1 << 0, /* right, up+right, left+right, up+left+right */
    1 << 5, 1 << 6, 1 << 4, 0,      /* down+right, up+down+right, left+down+right, all */
};

/* The directions held, from port M's pins held (bits 0-7). The F-100's stick
 * pulls one pin low for a diagonal; the F-200's d-pad has only the even
 * pins, its odd ones never configured and of any level. So a diagonal pin
 * held alone becomes the two it lies between, then the even pins alone count,
 * as the F-200's kernel counts them.
 *
 * The models disagree only on an odd pin held alone: the F-100's diagonal,
 * an F-200's unconfigured pin that happens to read low, which its kernel
 * ignores. The window takes the F-100's reading. On both models the key
 * device is read first, and on the F-200 it is its kernel's key driver that
 * reads the d-pad; the window is for a kernel without that driver, where
 * reading the F-200's way would lose the F-100 stick's diagonals for good,
 * and reading the F-100's way costs, on an F-200 whose odd pin reads low, a
 * diagonal held. Two odd pins alone, which the stick never gives, are the
 * F-200's: nothing. */
static uint32_t directions(unsigned held) {
    if ((held & 0xAAu) != 0 && (held & (held - 1)) == 0) {
        held |= (held >> 1) | (held << 1) | (held >> 7);
    }
    return dpad[(held & 1u) | (held >> 1 & 2u) | (held >> 2 & 4u) | (held >> 3 & 8u)];
}

/* Whether the file is a regular one of at least size bytes. */
static int regularOfSize(int fd, off_t size) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= size;
}

/* A descriptor on the device, or on its stand-in if that is a regular file
 * of at least size bytes. Non-blocking, so that no FIFO or device named can
 * hold the program up in open() or read(); close-on-exec, so that no program
 * it starts (system(), popen()) is handed it (Linux 2.4 ignores the flag, but
 * musl's open() sets it with fcntl() too). */
static int openSource(const char *device, const char *standIn, off_t size, int flags) {
    const int fd =
        open(standIn != NULL ? standIn : device, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    if (fd >= 0 && standIn != NULL && !regularOfSize(fd, size)) {
        close(fd);
        return -1;
    }
    return fd;
}

int gp2xGpioOpen(Gp2xGpio *gpio, const char *keysStandIn, const char *windowStandIn) {
    gpio->keysHeld = 0;
    gpio->window = NULL;
    gpio->windowStandIn = -1;
    gpio->keys = openSource(KEY_DEVICE, keysStandIn, (off_t)sizeof(uint32_t), 0);
    if (gpio->keys >= 0) {
        return 0;
    }
    /* O_SYNC keeps /dev/mem's mapping uncached: the pins change under it. Its
     * descriptor is closed at once, the mapping outliving it; a stand-in's is
     * kept, to check the file's length before each read. */
    const int fd = openSource(WINDOW_DEVICE, windowStandIn, GP2X_GPIO_WINDOW, O_SYNC);
    if (fd < 0) {
        return -1;
    }
    void *window = mmap(NULL, GP2X_GPIO_WINDOW, PROT_READ, MAP_SHARED, fd,
                        windowStandIn != NULL ? 0 : (off_t)WINDOW_ADDRESS);
    if (window != MAP_FAILED && windowStandIn != NULL) {
        gpio->windowStandIn = fd;
    } else {
        close(fd);
    }
    if (window == MAP_FAILED) {
        return -1;
    }
    gpio->window = (const volatile uint16_t *)window;
    return 0;
}

/* The device gives its word at every read, wherever the file position is
 * (some drivers of its time refuse pread), a stand-in at its start: hence the
 * rewind, whose failure on a device that cannot seek is of no matter. A read
 * cut short by a signal (the stock firmware's SDL, built without threads,
 * times with one) is made again. One that fails otherwise (EAGAIN, the device
 * being non-blocking; EIO) keeps the last word: a frame's failed read must
 * not let go of every button held, to press them again at the next. Only a
 * short read, of a stand-in cut short, holds nothing. */
static uint32_t keysPressed(Gp2xGpio *gpio) {
    uint32_t word = 0;
    ssize_t got;
    lseek(gpio->keys, 0, SEEK_SET);
    do {
        got = read(gpio->keys, &word, sizeof word);
    } while (got < 0 && errno == EINTR);
    if (got >= 0) {
        gpio->keysHeld = got == (ssize_t)sizeof word ? word & KEY_BITS : 0;
    }
    return gpio->keysHeld;
}

/* A stand-in cut short while mapped would read, within its last page, as
 * zeros beyond its end (pins low: buttons held), and beyond that page fault:
 * one shorter than the window holds nothing, its length taken before the
 * registers are read. */
static uint32_t windowPressed(const Gp2xGpio *gpio) {
    if (gpio->windowStandIn >= 0 && !regularOfSize(gpio->windowStandIn, GP2X_GPIO_WINDOW)) {
        return 0;
    }
    uint16_t level[PORTS];
    for (int port = 0; port < PORTS; ++port) {
        level[port] = gpio->window[portOffset[port] / 2];
    }
    uint32_t pressed = directions(~level[PORT_M] & 0xFFu);
    for (uint32_t button = DIRECTIONS; button < GP2X_GPIO_BUTTONS; ++button) {
        const unsigned port = buttonPin[button - DIRECTIONS].port;
        if (!(level[port] >> buttonPin[button - DIRECTIONS].bit & 1u)) {
            pressed |= UINT32_C(1) << button;
        }
    }
    return pressed;
}

uint32_t gp2xGpioPressed(Gp2xGpio *gpio) {
    return gpio->keys >= 0 ? keysPressed(gpio) : windowPressed(gpio);
}

void gp2xGpioClose(Gp2xGpio *gpio) {
    if (gpio->keys >= 0) {
        close(gpio->keys);
    }
    if (gpio->window != NULL) {
        munmap((void *)(uintptr_t)gpio->window, GP2X_GPIO_WINDOW);
    }
    if (gpio->windowStandIn >= 0) {
        close(gpio->windowStandIn);
    }
    gpio->keys = -1;
    gpio->window = NULL;
    gpio->windowStandIn = -1;
}
