/*
 * vpad_preload: lets SDL 1.2 treat a named pipe as a 19-button joystick.
 *
 * SDL's Linux joystick driver opens the device named in SDL_JOYSTICK_DEVICE
 * and reads Linux joystick-API records (struct js_event) from it, which a FIFO
 * carries fine.  What a FIFO cannot do is answer the joystick ioctls, so SDL
 * falls back to "2 buttons, 2 axes" and silently drops every button above 1.
 * This library, loaded with LD_PRELOAD, answers those ioctls for that FIFO
 * only:
 *
 *   JSIOCGVERSION   driver version (JS_VERSION)
 *   JSIOCGAXES      0
 *   JSIOCGBUTTONS   19
 *   JSIOCGNAME(len) "Virtual GP2X pad"
 *
 * Everything else goes to the real ioctl untouched, including the evdev
 * queries SDL tries first: they fail with ENOTTY on a FIFO, which is what
 * makes SDL use the joystick-API path at all.  Requests of any other ioctl
 * family cost one extra function call and nothing more; joystick requests on
 * any descriptor other than that FIFO (a real /dev/input/js*, another pipe)
 * are passed through as well, so the rest of the process is unaffected.
 *
 * The FIFO is recognised by identity (device and inode from fstat compared
 * with stat of each path in SDL_JOYSTICK_DEVICE, which may be a ':' list as
 * SDL allows), not by remembering open() calls, so descriptors that were
 * duplicated, inherited or opened through another name are still recognised
 * and open() need not be wrapped.
 *
 * It also tells whoever started the program (vpad run) when the program is
 * listening to the pad.  SDL_JoystickEventState(SDL_ENABLE) goes through
 * SDL_EventState, which pumps and throws away every pending event, so button
 * records already waiting in the pipe at that moment are read and lost.  The
 * wrapper below lets that call finish and then writes one byte to the pipe
 * named in VPAD_READY ("FD:INODE"); vpad holds its buttons back until then.
 * The inode is checked first so that a descriptor number the program has
 * closed and reused for something else is never written to.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#define VPAD_EXPORT __attribute__((visibility("default")))

enum { VPAD_BUTTONS = 19, VPAD_AXES = 0 };
static const char VPAD_NAME[] = "Virtual GP2X pad";

typedef int (*ioctl_fn)(int, unsigned long, ...);

/* Looked up on first use; a race between two threads stores the same value. */
static ioctl_fn next_ioctl(const char* symbol, ioctl_fn* cache) {
    ioctl_fn fn = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
    if (fn == NULL) {
        fn = (ioctl_fn)dlsym(RTLD_NEXT, symbol);
        __atomic_store_n(cache, fn, __ATOMIC_RELEASE);
    }
    return fn;
}

static int is_pad_fifo(int fd) {
    const char* list = getenv("SDL_JOYSTICK_DEVICE");
    struct stat fdst;
    if (list == NULL || fstat(fd, &fdst) != 0 || !S_ISFIFO(fdst.st_mode)) {
        return 0;
    }
    /* Walk the ':' separated list without modifying or copying it. */
    while (*list != '\0') {
        const char* end = strchr(list, ':');
        size_t len = end ? (size_t)(end - list) : strlen(list);
        char path[4096];
        struct stat pathst;
        if (len > 0 && len < sizeof path) {
            memcpy(path, list, len);
            path[len] = '\0';
            if (stat(path, &pathst) == 0 && S_ISFIFO(pathst.st_mode) &&
                pathst.st_dev == fdst.st_dev && pathst.st_ino == fdst.st_ino) {
                return 1;
            }
        }
        if (end == NULL) {
            break;
        }
        list = end + 1;
    }
    return 0;
}

/*
 * Answers a joystick request for the pad.  Returns 1 when handled (with the
 * ioctl result in *result), 0 when the request should go to the real ioctl.
 */
static int answer_pad_request(unsigned long request, void* arg, int* result) {
    if (request == JSIOCGVERSION) {
        *(__u32*)arg = JS_VERSION;
        *result = 0;
        return 1;
    }
    if (request == JSIOCGAXES) {
        *(__u8*)arg = VPAD_AXES;
        *result = 0;
        return 1;
    }
    if (request == JSIOCGBUTTONS) {
        *(__u8*)arg = VPAD_BUTTONS;
        *result = 0;
        return 1;
    }
    if (_IOC_DIR(request) == _IOC_READ && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))) {
        /* Like the kernel: copy at most the caller's buffer size and return the
         * number of bytes copied, which SDL checks to be positive. */
        size_t len = _IOC_SIZE(request);
        if (len > sizeof VPAD_NAME) {
            len = sizeof VPAD_NAME;
        }
        memcpy(arg, VPAD_NAME, len);
        *result = (int)len;
        return 1;
    }
    return 0;
}

static int pad_ioctl(const char* symbol, ioctl_fn* cache, int fd, unsigned long request,
                     void* arg) {
    int result;
    if (_IOC_TYPE(request) == 'j' && arg != NULL && is_pad_fifo(fd) &&
        answer_pad_request(request, arg, &result)) {
        return result;
    }
    ioctl_fn real = next_ioctl(symbol, cache);
    if (real == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, request, arg);
}

static ioctl_fn real_ioctl;

VPAD_EXPORT int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return pad_ioctl("ioctl", &real_ioctl, fd, request, arg);
}

#if !defined(__LP64__)
/* 32-bit glibc builds with 64-bit time_t route ioctl through this name. */
static ioctl_fn real_ioctl_time64;

VPAD_EXPORT int __ioctl_time64(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return pad_ioctl("__ioctl_time64", &real_ioctl_time64, fd, request, arg);
}
#endif

/* ---- Readiness ---------------------------------------------------------- */

/* readyValue is "FD:INODE" of the pipe vpad passed down. */
static void send_ready_byte(const char* readyValue) {
    char* end = NULL;
    long fd = strtol(readyValue, &end, 10);
    if (end == readyValue || *end != ':' || fd < 0 || fd > 65535) {
        return;
    }
    const char* inodeText = end + 1;
    unsigned long long inode = strtoull(inodeText, &end, 10);
    struct stat st;
    if (end == inodeText || *end != '\0' || fstat((int)fd, &st) != 0 || !S_ISFIFO(st.st_mode) ||
        (unsigned long long)st.st_ino != inode) {
        return;
    }
    ssize_t written;
    do {
        written = write((int)fd, "r", 1);
    } while (written < 0 && errno == EINTR);
    close((int)fd);
}

static void notify_ready(void) {
    static int notified;
    if (__atomic_exchange_n(&notified, 1, __ATOMIC_ACQ_REL)) {
        return;
    }
    const char* readyValue = getenv("VPAD_READY");
    if (readyValue != NULL) {
        const int savedErrno = errno;
        send_ready_byte(readyValue);
        errno = savedErrno;
    }
}

typedef int (*event_state_fn)(int);
static event_state_fn real_joystick_event_state;

VPAD_EXPORT int SDL_JoystickEventState(int state) {
    event_state_fn real = __atomic_load_n(&real_joystick_event_state, __ATOMIC_ACQUIRE);
    if (real == NULL) {
        real = (event_state_fn)dlsym(RTLD_NEXT, "SDL_JoystickEventState");
        __atomic_store_n(&real_joystick_event_state, real, __ATOMIC_RELEASE);
    }
    if (real == NULL) {
        return 0; /* SDL_IGNORE; cannot happen in a program that links SDL */
    }
    const int result = real(state);
    if (state == 1 /* SDL_ENABLE */) {
        notify_ready();
    }
    return result;
}
