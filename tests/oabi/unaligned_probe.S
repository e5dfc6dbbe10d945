/* One misaligned access of each kind a program can make on ARMv4T: a word
 * load and store, a halfword load and store. The alignment check must count
 * exactly the four lines marked unaligned and name them; the rest (the
 * literal load of the buffer's address, a byte load) is aligned. */
	.syntax unified
	.arch armv4t
	.arm
	.text
	.global _start
	.type _start, %function
_start:
	ldr r1, =buffer
	ldr r0, [r1, #1]	@ unaligned
	ldrh r2, [r1, #3]	@ unaligned
	str r0, [r1, #6]	@ unaligned
	strh r2, [r1, #9]	@ unaligned
	ldrb r3, [r1, #5]
	mov r0, #0
	swi 0x900000+1		@ exit
	.size _start, . - _start
	.ltorg

	.data
	.align 2
buffer:
	.space 16
