@ Test program for the simulated board: an IT block whose middle instruction is skipped,
@ then BKPT. Vector table at 0, code at 0x40.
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
  movs r0, #0
  movs r1, #5
  cmp r1, #5
  itete eq
  addeq r0, r0, #1
  addne r0, r0, #2
  addeq.w r0, r0, #0x100
  addne r0, r0, #4
  adds r0, r0, #8
  .global it_done
it_done:
  bkpt #1
