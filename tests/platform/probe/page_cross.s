@ Test program for the simulated board: loads and stores across the page boundary at
@ 0x20001000 (a boundary of every page size the emulator uses), unaligned and multi-byte,
@ 6000 times, then BKPT. Vector table at 0, code at 0x40.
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
  ldr r5, =6000
  movs r6, #0
  sub r0, r4, #4
  mov r9, r4
@ The fast path runs the loop as one block: the base of each double-word and multiple
@ access is a register that no instruction before it in the block names.
loop:
  adds r6, #1
  lsls r7, r6, #8
  strd r6, r7, [r4, #-4]   @ two words: 0x0FFC-0x1003
  stm r0, {r5, r6, r7}     @ three words: 0x0FFC-0x1007
  ldrd r2, r3, [r9, #-4]
  str r6, [r4, #-2]        @ unaligned word: 0x0FFE-0x1001
  strh r7, [r4, #-1]       @ unaligned half-word: 0x0FFF-0x1000
  strb r6, [r4, #-1]       @ the lower page's last byte
  ldr r1, [r4, #-3]        @ unaligned word: 0x0FFD-0x1000
  ldrh r2, [r4, #-1]       @ unaligned half-word: 0x0FFF-0x1000
  add r1, r2
  cmp r6, r5
  bne loop
  .global page_cross_done
page_cross_done:
  bkpt #1
  .ltorg
