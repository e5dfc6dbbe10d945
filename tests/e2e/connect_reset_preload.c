/*
 * Makes the first connection to an X server fail, as a server that has just
 * reset after its last client left makes it fail. Loaded with LD_PRELOAD, it
 * wraps connect(): the first call on a Unix socket whose address names an X
 * server's socket (/tmp/.X11-unix/X..., abstract or not) fails with
 * ECONNRESET, which Xlib takes for a server that is there but refused, so it
 * does not fall back to the other socket. Every other call goes through.
 * That one refused address is written, one line, to the file named in
 * CONNECT_RESET_RECORD, so a test can tell the failure took place.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

static int refused;

static int isXServerSocket(const struct sockaddr* address, socklen_t length) {
    static const char marker[] = "/.X11-unix/X";
    const struct sockaddr_un* unixAddress = (const struct sockaddr_un*)(const void*)address;
    if (address == NULL || address->sa_family != AF_UNIX ||
        length <= offsetof(struct sockaddr_un, sun_path)) {
        return 0;
    }
    return memmem(unixAddress->sun_path, length - offsetof(struct sockaddr_un, sun_path), marker,
                  sizeof marker - 1) != NULL;
}

static void record(const struct sockaddr* address, socklen_t length) {
    const char* path = getenv("CONNECT_RESET_RECORD");
    FILE* out = path != NULL ? fopen(path, "a") : NULL;
    if (out == NULL) {
        return;
    }
    const char* name = ((const struct sockaddr_un*)(const void*)address)->sun_path;
    size_t size = length - offsetof(struct sockaddr_un, sun_path);
    /* An abstract address starts with a zero byte and is not terminated. */
    if (size > 0 && name[0] == '\0') {
        fputc('@', out);
        ++name;
        --size;
    }
    fprintf(out, "%.*s\n", (int)strnlen(name, size), name);
    fclose(out);
}

__attribute__((visibility("default"))) int connect(int fd, const struct sockaddr* address,
                                                   socklen_t length) {
    static connect_fn next;
    if (next == NULL) {
        next = (connect_fn)dlsym(RTLD_NEXT, "connect");
    }
    if (!refused && isXServerSocket(address, length)) {
        refused = 1;
        record(address, length);
        errno = ECONNRESET;
        return -1;
    }
    return next(fd, address, length);
}
