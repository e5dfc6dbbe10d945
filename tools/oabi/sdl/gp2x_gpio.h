/* The console's buttons as its GPIO pins show them, without SDL: the
 * register window is mapped once, and each read of it gives the set of
 * buttons held down, button n as bit n (0-18, the numbering of SDL's
 * joystick 0 on the console). Mapping fails (NULL) where there is no such
 * window to read, as on a desktop: the caller then has no buttons. */
#ifndef GP2X_GPIO_H
#define GP2X_GPIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { GP2X_GPIO_BUTTONS = 19 };

/* The size of the register window, in bytes. */
enum { GP2X_GPIO_WINDOW = 0x10000 };

/* Maps /dev/mem's register window, or, if standIn is not NULL, that file
 * (GP2X_GPIO_WINDOW bytes laid out as the window) from its start. */
const volatile uint16_t *gp2xGpioMap(const char *standIn);

/* Bit n set: button n is held down. Pins that are no button are left out. */
uint32_t gp2xGpioPressed(const volatile uint16_t *window);

void gp2xGpioUnmap(const volatile uint16_t *window);

#ifdef __cplusplus
}
#endif

#endif
