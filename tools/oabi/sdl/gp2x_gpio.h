/* The console's buttons, without SDL: opened once, then each read gives the
 * set of buttons held down, button n as bit n (0-18, the numbering of SDL's
 * joystick 0 on the console), the same on both models (but for a diagonal's
 * pin held alone, which gp2x_gpio.c reads as the F-100 does). They come from
 * the stock firmware's key device where it opens, else from the GPIO register
 * window; opening fails (non-zero) where neither is there, as on a desktop:
 * the caller then has no buttons. A read of the key device that a signal
 * interrupts is made again; one that fails otherwise gives the buttons of the
 * last word the device gave (none before the first), so that a failed read
 * lets go of no button held.
 *
 * A test gives a stand-in for either: a regular file laid out as the device
 * reads (the key word at its start) or as the window (GP2X_GPIO_WINDOW
 * bytes), written while open. Anything else named as a stand-in (a shorter
 * file, a FIFO, a device) is refused at once; one cut short while open reads
 * as no button held from the next read after the cut. */
#ifndef GP2X_GPIO_H
#define GP2X_GPIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { GP2X_GPIO_BUTTONS = 19 };

/* The size of the register window, in bytes. */
enum { GP2X_GPIO_WINDOW = 0x10000 };

typedef struct {
    int keys;                        /* the key device, or -1 */
    uint32_t keysHeld;               /* the buttons of its last word */
    const volatile uint16_t *window; /* the register window, or NULL */
    int windowStandIn;               /* a stand-in window's file, or -1 */
} Gp2xGpio;

/* Opens the key device (keysStandIn, or /dev/GPIO if it is NULL), and where
 * that does not open, maps the register window (windowStandIn, or /dev/mem
 * if it is NULL). 0 on success; otherwise gpio holds nothing to close,
 * whatever it held before. Both are opened close-on-exec: a program that
 * starts another does not hand it the buttons. */
int gp2xGpioOpen(Gp2xGpio *gpio, const char *keysStandIn, const char *windowStandIn);

/* Bit n set: button n is held down. */
uint32_t gp2xGpioPressed(Gp2xGpio *gpio);

void gp2xGpioClose(Gp2xGpio *gpio);

#ifdef __cplusplus
}
#endif

#endif
