/*
 * Holds a write lock on FILE as apt and dpkg take theirs (fcntl, which flock
 * does not see) until it is killed: says "held" on standard output once it
 * has it.
 * Usage: hold_lock FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hold_lock FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_CREAT, 0640);
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    for (;;) {
        pause();
    }
}
