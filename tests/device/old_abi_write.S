@ A program of the handheld's stock firmware's kind, with no C library: it
@ writes "old ABI" and exits 0 through old-ABI system calls, whose number is
@ in the swi instruction itself (0x900000 + the call's number). The device
@ tests run it to tell which ABIs a kernel serves: a kernel that knows only
@ EABI ignores the instruction's number and takes r7's, which here is one no
@ kernel serves, and answers with SIGILL.
    .arch armv4t
    .arm
    .text
    .global _start
_start:
    mvn r7, #0
    mov r0, #1                  @ standard output
    adr r1, line
    mov r2, #(end - line)
    swi 0x900004                @ write
    subs r0, r0, #(end - line)  @ status 0 only if all of it went out
    movne r0, #1
    swi 0x900001                @ exit
line:
    .ascii "old ABI\n"
end:
