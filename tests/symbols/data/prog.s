@ A small Cortex-M program for the data-file loader tests: code and constants in flash,
@ initialised data that runs in RAM and loads from flash, zeroed data, a block in a second
@ flash region so that the program image has a gap, and a segment without file bytes.
  .syntax unified
  .thumb
  .section .text, "ax"
  .global _start
  .thumb_func
_start:
  ldr r0, =counter
  ldr r1, =table
  ldr r2, [r0]
  ldr r3, [r1]
  adds r2, r2, r3
  str r2, [r0]
  b _start
  .pool
  .section .rodata, "a"
table:
  .set i, 0
  .rept 384
  .byte (i * 7 + 3) & 0xFF
  .set i, i + 1
  .endr
  .section .data, "aw"
counter:
  .word 0x11223344, 0x55667788
  .section .bss, "aw", %nobits
zeroes:
  .space 1024
  .section .cfg, "a"
  .ascii "configuration block"
  .section .noinit, "aw", %nobits
  .space 0x400
