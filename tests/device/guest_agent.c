/*
 * The emulated device's side of the device tests: /init hands it the serial
 * console, and the harness on the build machine (device_guest.h) drives it
 * one command line at a time. It holds the device's buttons: a uinput device
 * whose 19 buttons joydev presents as /dev/input/js0, numbered like the
 * console's. Every reply is one line starting with "@@ ", which nothing else
 * on the console writes; times are milliseconds on the guest's monotonic
 * clock, the one SDL_GetTicks counts on.
 *
 *   press B...            press buttons B together, hold them 100 ms, release
 *                         them; replies "@@ ok FROM TO", when the press went in
 *   gpio FILE             from now on, buttons are the console's GPIO pins
 *                         instead: FILE becomes its register window (0x10000
 *                         bytes, every button up), which a program built for
 *                         the console's stock firmware maps in place of
 *                         /dev/mem, and presses write its pin levels; "@@ ok"
 *   keys FILE             the same with the stock firmware's key device:
 *                         FILE becomes the word it reads (4 bytes, every bit
 *                         clear) in place of /dev/GPIO, and presses set the
 *                         buttons' bits in it; "@@ ok"
 *   now                   "@@ ok T"
 *   start DIR OUT NAME=VALUE... -- PROGRAM ARG...
 *                         starts PROGRAM in DIR with the variables added, its
 *                         standard output in file OUT, its standard error in
 *                         OUT.err; "@@ ok PID T"
 *   joystick MS           waits up to MS for the started program to open
 *                         /dev/input/js0 (or the key file, or to map the
 *                         GPIO file): "@@ ok 1", or "@@ ok 0"
 *   wait MS               waits up to MS for the started program to end:
 *                         "@@ ok STATUS" (128 + n for signal n), or "@@ ok -1"
 *   sh COMMAND            runs COMMAND with /bin/sh; each line of its output
 *                         comes as "@@| LINE", then "@@ ok STATUS"
 *
 * Anything else is answered "@@ error ...". At start it prints "@@ ready" once
 * the pad is there.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { BUTTONS = 19, LINE_MAX_LENGTH = 4096 };

static int pad = -1;
/* The console's GPIO register window, once the gpio command made one, or
 * its key device's word, once the keys command made it. */
static volatile unsigned short* gpio = NULL;
static volatile unsigned int* keys = NULL;
static char gpioPath[LINE_MAX_LENGTH];
static pid_t program = -1;
static int programStatus = -1;

static long long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void pauseMs(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

/* Joystick buttons 0 to 15, then three gamepad buttons: joydev numbers them
 * in this order, so button n of the console is code(n). */
static int code(int button) {
    return button < 16 ? BTN_JOYSTICK + button : BTN_GAMEPAD + (button - 16);
}

static int emit(int type, int key, int value) {
    struct input_event event;
    memset(&event, 0, sizeof event);
    event.type = (unsigned short)type;
    event.code = (unsigned short)key;
    event.value = value;
    return write(pad, &event, sizeof event) == (ssize_t)sizeof event ? 0 : -1;
}

static int makePad(void) {
    pad = open("/dev/uinput", O_WRONLY);
    if (pad < 0 || ioctl(pad, UI_SET_EVBIT, EV_KEY) < 0) {
        return -1;
    }
    for (int b = 0; b < BUTTONS; ++b) {
        if (ioctl(pad, UI_SET_KEYBIT, code(b)) < 0) {
            return -1;
        }
    }
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    strcpy(setup.name, "device test pad");
    if (ioctl(pad, UI_DEV_SETUP, &setup) < 0 || ioctl(pad, UI_DEV_CREATE) < 0) {
        return -1;
    }
    /* devtmpfs makes the node once joydev has bound the new device. */
    for (long long end = nowMs() + 10000; nowMs() < end; pauseMs(10)) {
        if (access("/dev/input/js0", R_OK) == 0) {
            return 0;
        }
    }
    return -1;
}

/* Reaps every child that has ended (the agent is process 1, so orphans come
 * to it too), keeping the started program's status. */
static void reap(void) {
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid == program) {
            programStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
}

/* The console's wiring: button n is pin gpioPin[n].bit of the port whose
 * pin-level register is at byte gpioPin[n].offset of the window; a pressed
 * button pulls its pin low. */
static const struct {
    unsigned short offset, bit;
} gpioPin[BUTTONS] = {
    {0x1198, 0},  {0x1198, 1},  {0x1198, 2},  {0x1198, 3},  {0x1198, 4}, /* stick */
    {0x1198, 5},  {0x1198, 6},  {0x1198, 7},                             /* stick */
    {0x1184, 8},  {0x1184, 9},  {0x1184, 10}, {0x1184, 11},              /* Start Select L R */
    {0x1184, 12}, {0x1184, 13}, {0x1184, 14}, {0x1184, 15},              /* A B X Y */
    {0x1186, 7},  {0x1186, 6},  {0x1186, 11},             /* volume up, down, stick press */
};

enum { GPIO_WINDOW = 0x10000 };

/* FILE made SIZE bytes of zeros and mapped for writing, or NULL. */
static void* mapFile(const char* path, size_t size) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    void* file = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, (off_t)size) == 0) {
        file = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (fd >= 0) {
        close(fd);
    }
    if (file == MAP_FAILED) {
        printf("@@ error cannot map %s: %s\n", path, strerror(errno));
        return NULL;
    }
    snprintf(gpioPath, sizeof gpioPath, "%s", path);
    printf("@@ ok\n");
    return file;
}

static void makeGpio(const char* path) {
    gpio = mapFile(path, GPIO_WINDOW);
    /* Every pin high: no button down. */
    for (int b = 0; gpio != NULL && b < BUTTONS; ++b) {
        gpio[gpioPin[b].offset / 2] |= (unsigned short)(1u << gpioPin[b].bit);
    }
}

static int setButton(int button, int down) {
    if (keys != NULL) {
        *keys = down ? *keys | 1u << button : *keys & ~(1u << button);
        return 0;
    }
    if (gpio == NULL) {
        return emit(EV_KEY, code(button), down);
    }
    volatile unsigned short* level = &gpio[gpioPin[button].offset / 2];
    const unsigned short bit = (unsigned short)(1u << gpioPin[button].bit);
    *level = (unsigned short)(down ? *level & ~bit : *level | bit);
    return 0;
}

static int syncButtons(void) {
    return gpio == NULL && keys == NULL ? emit(EV_SYN, SYN_REPORT, 0) : 0;
}

static void press(char* args) {
    int buttons[BUTTONS];
    int count = 0;
    for (char* word = strtok(args, " "); word != NULL && count < BUTTONS;
         word = strtok(NULL, " ")) {
        int b = atoi(word);
        if (b < 0 || b >= BUTTONS) {
            printf("@@ error no button %s\n", word);
            return;
        }
        buttons[count++] = b;
    }
    long long from = nowMs();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        failed |= setButton(buttons[i], 1);
    }
    failed |= syncButtons();
    long long to = nowMs();
    pauseMs(100);
    for (int i = 0; i < count; ++i) {
        failed |= setButton(buttons[i], 0);
    }
    failed |= syncButtons();
    if (failed) {
        printf("@@ error writing to the pad\n");
    } else {
        printf("@@ ok %lld %lld\n", from, to);
    }
}

static void start(char* args) {
    char* words[64];
    int count = 0;
    for (char* word = strtok(args, " "); word != NULL && count < 63; word = strtok(NULL, " ")) {
        words[count++] = word;
    }
    int program_at = 0;
    while (program_at < count && strcmp(words[program_at], "--") != 0) {
        ++program_at;
    }
    if (count < 2 || program_at + 1 >= count) {
        printf("@@ error usage: start DIR OUT NAME=VALUE... -- PROGRAM ARG...\n");
        return;
    }
    words[count] = NULL;
    reap();
    long long at = nowMs();
    pid_t pid = fork();
    if (pid == 0) {
        char errors[LINE_MAX_LENGTH];
        snprintf(errors, sizeof errors, "%s.err", words[1]);
        int out = open(words[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(words[0]) != 0) {
            _exit(126);
        }
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        close(in);
        for (int i = 2; i < program_at; ++i) {
            putenv(words[i]);
        }
        execv(words[program_at + 1], words + program_at + 1);
        _exit(127);
    }
    if (pid < 0) {
        printf("@@ error fork\n");
        return;
    }
    program = pid;
    programStatus = -1;
    printf("@@ ok %d %lld\n", (int)pid, at);
}

/* Whether the process maps the GPIO file: the console's joystick driver
 * closes the file once it has mapped the window. */
static int mapsGpio(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/maps", (int)pid);
    FILE* maps = fopen(path, "r");
    if (maps == NULL) {
        return 0;
    }
    int found = 0;
    char line[LINE_MAX_LENGTH];
    while (!found && fgets(line, sizeof line, maps) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        const size_t length = strlen(line), name = strlen(gpioPath);
        found = length >= name && strcmp(line + length - name, gpioPath) == 0;
    }
    fclose(maps);
    return found;
}

static int hasJoystickOpen(pid_t pid) {
    if (gpio != NULL) {
        return mapsGpio(pid);
    }
    const char* device = keys != NULL ? gpioPath : "/dev/input/js0";
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/fd", (int)pid);
    DIR* fds = opendir(path);
    if (fds == NULL) {
        return 0;
    }
    int found = 0;
    for (struct dirent* entry; !found && (entry = readdir(fds)) != NULL;) {
        char link[320], target[LINE_MAX_LENGTH];
        snprintf(link, sizeof link, "%s/%s", path, entry->d_name);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            found = strcmp(target, device) == 0;
        }
    }
    closedir(fds);
    return found;
}

static void joystick(long ms) {
    int open = 0;
    for (long long end = nowMs() + ms; !open; pauseMs(10)) {
        reap();
        open = programStatus < 0 && program > 0 && hasJoystickOpen(program);
        if (nowMs() >= end || programStatus >= 0) {
            break;
        }
    }
    printf("@@ ok %d\n", open);
}

static void waitProgram(long ms) {
    for (long long end = nowMs() + ms; programStatus < 0 && nowMs() < end; pauseMs(10)) {
        reap();
    }
    printf("@@ ok %d\n", programStatus);
}

static void shell(const char* command) {
    FILE* out = popen(command, "r");
    if (out == NULL) {
        printf("@@ error popen\n");
        return;
    }
    char line[LINE_MAX_LENGTH];
    while (fgets(line, sizeof line, out) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        printf("@@| %s\n", line);
    }
    int status = pclose(out);
    printf("@@ ok %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

int main(void) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    /* The harness reads replies, not its own commands echoed back. */
    struct termios tty;
    if (tcgetattr(0, &tty) == 0) {
        tty.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
        tcsetattr(0, TCSANOW, &tty);
    }
    if (makePad() != 0) {
        printf("@@ error no pad: %s\n", strerror(errno));
        for (;;) {
            pause();
        }
    }
    printf("@@ ready\n");
    char line[LINE_MAX_LENGTH];
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        char* args = strchr(line, ' ');
        if (args != NULL) {
            *args++ = '\0';
        } else {
            args = line + strlen(line);
        }
        if (strcmp(line, "press") == 0) {
            press(args);
        } else if (strcmp(line, "gpio") == 0) {
            makeGpio(args);
        } else if (strcmp(line, "keys") == 0) {
            keys = mapFile(args, sizeof *keys);
        } else if (strcmp(line, "now") == 0) {
            printf("@@ ok %lld\n", nowMs());
        } else if (strcmp(line, "start") == 0) {
            start(args);
        } else if (strcmp(line, "joystick") == 0) {
            joystick(atol(args));
        } else if (strcmp(line, "wait") == 0) {
            waitProgram(atol(args));
        } else if (strcmp(line, "sh") == 0) {
            shell(args);
        } else if (line[0] != '\0') {
            printf("@@ error unknown command %s\n", line);
        }
        reap();
    }
    /* Process 1 must not end. */
    for (;;) {
        pause();
    }
}
