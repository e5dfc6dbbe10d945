/*
 * Runs under LD_PRELOAD=libvpad_preload.so and checks that the library
 * answers the joystick ioctls for the pad's FIFO and for nothing else:
 *   - the FIFO named in SDL_JOYSTICK_DEVICE reports 19 buttons, 0 axes, the
 *     pad's name and a version, also through a dup()ed descriptor;
 *   - a second FIFO, a regular file, and the pad FIFO once SDL_JOYSTICK_DEVICE
 *     names something else, all get the kernel's own ENOTTY;
 *   - a non-joystick ioctl on the pad FIFO (FIONREAD) reaches the kernel and
 *     reports the bytes really waiting in the pipe.
 * Prints one line per failed check and exits non-zero if any failed.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        printf("FAIL: %s (errno %d: %s)\n", what, errno, strerror(errno));
        ++failures;
    }
}

static int open_fifo(const char* path) {
    if (mkfifo(path, 0600) != 0) {
        return -1;
    }
    return open(path, O_RDWR | O_NONBLOCK);
}

static int not_a_joystick(int fd) {
    __u8 n = 0;
    errno = 0;
    return ioctl(fd, JSIOCGBUTTONS, &n) == -1 && errno == ENOTTY;
}

int main(void) {
    char dir[] = "/tmp/vpad-check.XXXXXX";
    if (mkdtemp(dir) == NULL) {
        perror("mkdtemp");
        return 2;
    }
    char padPath[64], otherPath[64], filePath[64];
    snprintf(padPath, sizeof padPath, "%s/pad", dir);
    snprintf(otherPath, sizeof otherPath, "%s/other", dir);
    snprintf(filePath, sizeof filePath, "%s/file", dir);

    /* A list, as SDL accepts, with the pad not first. */
    char env[160];
    snprintf(env, sizeof env, "%s/missing:%s", dir, padPath);
    setenv("SDL_JOYSTICK_DEVICE", env, 1);

    int pad = open_fifo(padPath);
    int other = open_fifo(otherPath);
    int file = open(filePath, O_RDWR | O_CREAT, 0600);
    if (pad < 0 || other < 0 || file < 0) {
        perror("setting up");
        return 2;
    }

    __u8 buttons = 0, axes = 99;
    __u32 version = 0;
    char name[128];
    memset(name, 'x', sizeof name);
    check(ioctl(pad, JSIOCGBUTTONS, &buttons) == 0 && buttons == 19, "pad has 19 buttons");
    check(ioctl(pad, JSIOCGAXES, &axes) == 0 && axes == 0, "pad has 0 axes");
    check(ioctl(pad, JSIOCGVERSION, &version) == 0 && version == JS_VERSION, "pad version");
    int len = ioctl(pad, JSIOCGNAME(sizeof name), name);
    check(len == (int)strlen("Virtual GP2X pad") + 1 && strcmp(name, "Virtual GP2X pad") == 0,
          "pad name, with the length copied as the result");
    /* A short buffer gets a truncated copy and no overrun. */
    memset(name, 'x', sizeof name);
    check(ioctl(pad, JSIOCGNAME(4), name) == 4 && memcmp(name, "Virt", 4) == 0 && name[4] == 'x',
          "name into a 4-byte buffer");

    int dupped = dup(pad);
    buttons = 0;
    check(ioctl(dupped, JSIOCGBUTTONS, &buttons) == 0 && buttons == 19,
          "dup()ed pad descriptor has 19 buttons");

    /* Evdev queries must fail as on any FIFO, or SDL would try evdev mode. */
    unsigned char bits[96];
    errno = 0;
    check(ioctl(pad, EVIOCGBIT(EV_KEY, sizeof bits), bits) == -1 && errno == ENOTTY,
          "evdev query on the pad passes through (ENOTTY)");

    check(not_a_joystick(other), "another FIFO is not a joystick");
    check(not_a_joystick(file), "a regular file is not a joystick");

    struct js_event event = {0, 1, JS_EVENT_BUTTON, 5};
    check(write(pad, &event, sizeof event) == (ssize_t)sizeof event, "write an event");
    int waiting = -1;
    check(ioctl(pad, FIONREAD, &waiting) == 0 && waiting == (int)sizeof event,
          "FIONREAD on the pad reaches the kernel");

    setenv("SDL_JOYSTICK_DEVICE", otherPath, 1);
    check(not_a_joystick(pad), "pad FIFO is not a joystick once the environment names another");
    unsetenv("SDL_JOYSTICK_DEVICE");
    check(not_a_joystick(other), "nothing is a joystick without SDL_JOYSTICK_DEVICE");

    close(dupped);
    close(pad);
    close(other);
    close(file);
    unlink(padPath);
    unlink(otherPath);
    unlink(filePath);
    rmdir(dir);

    if (failures == 0) {
        printf("all preload checks passed\n");
    }
    return failures == 0 ? 0 : 1;
}
