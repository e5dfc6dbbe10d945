@ Reads the word at 0xffff0fe0, where a kernel with the kernel helper page
@ keeps its get-TLS helper, then exits 0 through an EABI system call. The
@ handheld's Linux 2.4 has no such page: on a kernel without it the load
@ faults (SIGSEGV), which is what the device tests check of the old-ABI
@ kernel; Debian's kernel has the page and the program exits 0.
    .arch armv4t
    .arm
    .text
    .global _start
_start:
    mvn r0, #0xf000             @ 0xffff0fff
    bic r0, r0, #0x1f           @ 0xffff0fe0
    ldr r0, [r0]
    mov r0, #0
    mov r7, #1                  @ exit
    svc 0
