@ Benchmark program for the simulated board: a tight loop that counts and stores.
  .syntax unified
  .cpu cortex-m3
  .thumb
  .text
  .word 0x20001000
  .word reset
  .org 0x40
  .global reset
  .thumb_func
reset:
  ldr r1, =0x20000000
  movs r0, #0
loop:
  adds r0, #1
  str r0, [r1]
  b loop
  .ltorg
