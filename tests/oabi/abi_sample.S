/* A program of a few instructions for testing the old-ABI checks. With
 * FAULT 0 it holds nothing the console cannot run, though words of data
 * between its instructions would read as such; each other FAULT adds one
 * thing the console cannot run. */
	.syntax unified
	.arch armv7-a
	.text
	.global _start
_start:
	ldr r0, 1f
	swi 0x900000+1		@ exit
	b _start
1:	.word 0xe12fff33	@ as an instruction: blx r3
	.word 0xef000000	@ svc 0
	.word 0xe1c020d0	@ ldrd r2, r3, [r0]
	.word 0xe3e00a0f	@ mvn r0, #0xf000
#if FAULT == 1
	blx r3
#elif FAULT == 2
	clz r0, r1
#elif FAULT == 3
	.thumb
	ldr.w r0, [r1]
	.arm
	.align 2
#elif FAULT == 4
	svc 0
#elif FAULT == 5
	swi 0x900000+238	@ tkill, which 2.4 lacks
#elif FAULT == 6
	ldr r0, =0xffff0fe0
#elif FAULT == 7
	mvn r0, #0xf000
	sub r0, r0, #31
#endif
	.data
	.word 0
#if FAULT == 8
	.word 0xffff0fc0
#endif
