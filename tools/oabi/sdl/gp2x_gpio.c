/* Reading the console's buttons from its GPIO pin levels. */
/* glibc's 32-bit off_t cannot hold the window's physical address; musl's
 * off_t is 64 bits wide anyway. */
#define _FILE_OFFSET_BITS 64
#include "gp2x_gpio.h"

#include <fcntl.h>
#include <stddef.h>
#include <sys/mman.h>
#include <unistd.h>

typedef char offsetHoldsThePhysicalAddress[sizeof(off_t) >= 8 ? 1 : -1];

/* Where the window starts in physical memory. */
#define WINDOW_ADDRESS 0xC0000000u

/* The pin-level registers of the three ports that carry buttons, as byte
 * offsets into the window. */
enum Port { PORT_C, PORT_D, PORT_M, PORTS };
static const uint16_t portOffset[PORTS] = {0x1184, 0x1186, 0x1198};

/* Button n is the pin at buttonPin[n], as the console's own kernel reads
 * them (10 L, 11 R, 14 X, 15 Y). Some older programs number L and R, and X
 * and Y, the other way round, after SDL builds of their day. */
static const struct {
    uint8_t port, bit;
} buttonPin[GP2X_GPIO_BUTTONS] = {
    {PORT_M, 0},  /* 0 stick up */
    {PORT_M, 1},  /* 1 stick up-left */
    {PORT_M, 2},  /* 2 stick left */
    {PORT_M, 3},  /* 3 stick down-left */
    {PORT_M, 4},  /* 4 stick down */
    {PORT_M, 5},  /* 5 stick down-right */
    {PORT_M, 6},  /* 6 stick right */
    {PORT_M, 7},  /* 7 stick up-right */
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

const volatile uint16_t *gp2xGpioMap(const char *standIn) {
    /* O_SYNC keeps /dev/mem's mapping uncached: the pins change under it. The
     * descriptor is closed at once, the mapping outliving it. */
    const int fd = open(standIn != NULL ? standIn : "/dev/mem", O_RDONLY | O_SYNC);
    if (fd < 0) {
        return NULL;
    }
    void *window = mmap(NULL, GP2X_GPIO_WINDOW, PROT_READ, MAP_SHARED, fd,
                        standIn != NULL ? 0 : (off_t)WINDOW_ADDRESS);
    close(fd);
    return window == MAP_FAILED ? NULL : (const volatile uint16_t *)window;
}

uint32_t gp2xGpioPressed(const volatile uint16_t *window) {
    uint16_t level[PORTS];
    for (int port = 0; port < PORTS; ++port) {
        level[port] = window[portOffset[port] / 2];
    }
    uint32_t pressed = 0;
    for (uint32_t button = 0; button < GP2X_GPIO_BUTTONS; ++button) {
        /* A pressed button pulls its pin low. */
        if (!(level[buttonPin[button].port] >> buttonPin[button].bit & 1u)) {
            pressed |= UINT32_C(1) << button;
        }
    }
    return pressed;
}

void gp2xGpioUnmap(const volatile uint16_t *window) {
    munmap((void *)(uintptr_t)window, GP2X_GPIO_WINDOW);
}
