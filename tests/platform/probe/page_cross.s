@ Test program for the simulated board: loads and stores across the page boundary at
@ 0x20001000 (a boundary of every page size the emulator uses), unaligned and multi-byte,
@ 20000 times, then BKPT. Vector table at 0, code at 0x40.
  .syntax unified
  .cpu cortex-m3
  .thumb
  .text
  .word 0x20002000
  .word reset
  .org 0x40
  .global reset
  .thumb_func
reset:
  ldr r4, =0x20001000
  ldr r5, =20000
  movs r6, #0
  sub r0, r4, #4
loop:
  adds r6, #1
  lsls r7, r6, #8
  str r6, [r4, #-2]        @ unaligned word: 0x0FFE-0x1001
  strh r7, [r4, #-1]       @ unaligned half-word: 0x0FFF-0x1000
  strb r6, [r4, #-1]       @ the lower page's last byte
  strd r6, r7, [r4, #-4]   @ two words: 0x0FFC-0x1003
  stm r0, {r5, r6, r7}     @ three words: 0x0FFC-0x1007
  ldr r1, [r4, #-3]        @ unaligned word: 0x0FFD-0x1000
  ldrh r2, [r4, #-1]       @ unaligned half-word: 0x0FFF-0x1000
  ldrd r2, r3, [r4, #-4]
  add r1, r2
  cmp r6, r5
  bne loop
  .global page_cross_done
page_cross_done:
  bkpt #1
  .ltorg
