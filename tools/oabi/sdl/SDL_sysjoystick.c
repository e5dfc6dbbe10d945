/* SDL 1.2's joystick driver for the console's stock firmware, whose buttons
 * are GPIO pins and no Linux joystick: they become joystick 0, with 19
 * buttons and no axes, each press and release an SDL event. It takes the
 * place of SDL's Linux joystick driver, in its folder, beside gp2x_gpio.c,
 * which reads the buttons: from the key device /dev/GPIO, or where that does
 * not open, from the register window in /dev/mem. A test names stand-ins
 * for them: SDL_GP2X_KEYS a file read in place of /dev/GPIO, SDL_GP2X_GPIO
 * one mapped in place of /dev/mem (gp2x_gpio.h says which files are taken).
 * Where none opens, as on a desktop, there is no joystick, and SDL goes on
 * without one.
 *
 * As SDL's Linux driver does with its device, the buttons are only tried
 * when SDL starts, and held from the joystick's opening to its closing:
 * opening them is the sign, to a program and to whoever watches it, that SDL
 * has set up everything it sets up before. */
#include "SDL_config.h"

#ifdef SDL_JOYSTICK_LINUX

#include "SDL_error.h"
#include "SDL_events.h"
#include "SDL_joystick.h"
#include "SDL_stdinc.h"
#include "../SDL_sysjoystick.h"
#include "../SDL_joystick_c.h"
#include "gp2x_gpio.h"

static Gp2xGpio buttons = {-1, 0, NULL, -1};

static int openButtons(Gp2xGpio *gpio)
{
	return gp2xGpioOpen(gpio, SDL_getenv("SDL_GP2X_KEYS"), SDL_getenv("SDL_GP2X_GPIO"));
}

int SDL_SYS_JoystickInit(void)
{
	Gp2xGpio tried;
	if (openButtons(&tried) != 0) {
		return 0;
	}
	gp2xGpioClose(&tried);
	return 1;
}

const char *SDL_SYS_JoystickName(int index)
{
	(void)index;
	return "GP2X buttons";
}

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick)
{
	if (openButtons(&buttons) != 0) {
		SDL_SetError("The GPIO buttons cannot be read");
		return -1;
	}
	joystick->naxes = 0;
	joystick->nhats = 0;
	joystick->nballs = 0;
	joystick->nbuttons = GP2X_GPIO_BUTTONS;
	return 0;
}

/* SDL keeps the state it last reported in joystick->buttons: an event goes
 * out for each button whose pin now says otherwise. */
void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick)
{
	const Uint32 pressed = gp2xGpioPressed(&buttons);
	int button;
	for (button = 0; button < GP2X_GPIO_BUTTONS; ++button) {
		const Uint8 state = (pressed >> button & 1u) ? SDL_PRESSED : SDL_RELEASED;
		if (joystick->buttons[button] != state) {
			SDL_PrivateJoystickButton(joystick, (Uint8)button, state);
		}
	}
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick)
{
	(void)joystick;
	gp2xGpioClose(&buttons);
}

void SDL_SYS_JoystickQuit(void)
{
}

#endif /* SDL_JOYSTICK_LINUX */
