/* Runs what the stopwatch asks of its C library on the console's Linux 2.4:
 * formatted output, reading a file whose size stat gives, memory from mmap,
 * the time, a sleep, and a signal handler returning through sigreturn.
 * Prints "ok" and exits 0 when each gave what it should. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t alarms;

static void onAlarm(int sig)
{
    (void)sig;
    alarms++;
}

static int fail(const char *what)
{
    printf("failed: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    (void)argc;
    /* The program's own file: its size from stat, then all of it read. */
    struct stat st;
    if (stat(argv[0], &st) != 0 || st.st_size < 1024)
        return fail("stat");
    int fd = open(argv[0], O_RDONLY);
    if (fd < 0)
        return fail("open");
    char *copy = mmap(0, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        return fail("mmap");
    off_t got = 0;
    ssize_t n;
    while ((n = read(fd, copy + got, (size_t)(st.st_size - got))) > 0)
        got += n;
    close(fd);
    if (got != st.st_size || memcmp(copy + 1, "ELF", 3) != 0)
        return fail("read");
    struct stat fst;
    fd = open(argv[0], O_RDONLY);
    if (fd < 0 || fstat(fd, &fst) != 0 || fst.st_size != st.st_size || fst.st_ino != st.st_ino)
        return fail("fstat");
    if (lseek(fd, -4, SEEK_END) != st.st_size - 4 || pread(fd, copy, 4, 1) != 4 || memcmp(copy, "ELF", 3) != 0)
        return fail("lseek/pread");
    close(fd);
    munmap(copy, (size_t)st.st_size);

    time_t now = time(0);
    struct timespec mono0, mono1;
    if (now < 1000000000 || clock_gettime(CLOCK_MONOTONIC, &mono0) != 0)
        return fail("time");
    struct timespec pause = {0, 20 * 1000 * 1000};
    if (nanosleep(&pause, 0) != 0 || clock_gettime(CLOCK_MONOTONIC, &mono1) != 0)
        return fail("nanosleep");
    long slept = (mono1.tv_sec - mono0.tv_sec) * 1000 + (mono1.tv_nsec - mono0.tv_nsec) / 1000000;
    if (slept < 20)
        return fail("clock");

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onAlarm;
    if (sigaction(SIGALRM, &sa, 0) != 0)
        return fail("sigaction");
    struct itimerval tick = {{0, 10000}, {0, 10000}};
    if (setitimer(ITIMER_REAL, &tick, 0) != 0)
        return fail("setitimer");
    while (alarms < 3)
        pause.tv_nsec = 5 * 1000 * 1000, nanosleep(&pause, 0);
    struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, 0);
    raise(SIGALRM);
    if (alarms < 4)
        return fail("raise");

    printf("ok: %s is %lld bytes, %ld ms slept\n", argv[0], (long long)st.st_size, slept);
    return 0;
}
