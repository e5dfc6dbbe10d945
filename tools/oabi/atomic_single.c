/* The atomic operations GCC calls out for on ARMv4T, for a program that runs
 * alone on one core with no threads.
 *
 * ARMv4T has no atomic read-modify-write instruction (ldrex/strex came with
 * ARMv6) and no barrier, so GCC turns C++ atomics and the C++ runtime's
 * ordering into calls of these. Linux's libgcc answers them through the
 * kernel's helper page, which Linux 2.4 does not have, and the bare-metal
 * libgcc not at all. With one thread, ordering needs nothing and a
 * read-modify-write is a plain read and write. A signal handler that changed
 * the same word in between would be lost: the program's handlers only set
 * flags of their own. */

void __sync_synchronize(void)
{
}

unsigned int __sync_val_compare_and_swap_4(volatile void *address, unsigned int expected,
                                           unsigned int desired)
{
    volatile unsigned int *word = address;
    unsigned int old = *word;
    if (old == expected)
        *word = desired;
    return old;
}

/* Both orders of each arithmetic one: the old value or the new. */
#define READ_MODIFY_WRITE(name, op)                                                    \
    unsigned int __sync_fetch_and_##name##_4(volatile void *address, unsigned int value) \
    {                                                                                   \
        volatile unsigned int *word = address;                                          \
        unsigned int old = *word;                                                       \
        *word = old op value;                                                           \
        return old;                                                                     \
    }                                                                                   \
    unsigned int __sync_##name##_and_fetch_4(volatile void *address, unsigned int value) \
    {                                                                                   \
        volatile unsigned int *word = address;                                          \
        return *word = *word op value;                                                  \
    }

READ_MODIFY_WRITE(add, +)
READ_MODIFY_WRITE(sub, -)
READ_MODIFY_WRITE(or, |)
READ_MODIFY_WRITE(and, &)
READ_MODIFY_WRITE(xor, ^)
