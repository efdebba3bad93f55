@ Test program for the simulated board: counts its starts in RAM and requests a system
@ reset (AIRCR.SYSRESETREQ) until it has started three times, then BKPT.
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
  ldr r0, =0x20000100
  ldr r1, [r0]
  adds r1, #1
  str r1, [r0]
  cmp r1, #3
  bge done
  ldr r0, =0xE000ED0C
  ldr r1, =0x05FA0004
  str r1, [r0]
  dsb
spin:
  b spin
  .global done
done:
  bkpt #2
  .ltorg
