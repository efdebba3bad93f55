@ Test program for the simulated board: stores of every size, aligned and unaligned, to the
@ page at 0x20001000 and one word across its lower edge, none overlapping another, 6000
@ times with values of the pass count i: r6 = i, r7 = i * 0x01010101, r8 = r7 ^ 0xA5A5A5A5.
@ Each pass loads every value back at its size and adds it to r9. Then BKPT. Vector table at 0, code at 0x40.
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
  ldr r11, =0x01010101
  ldr r12, =0xA5A5A5A5
  add r10, r4, #0x30
  movs r6, #0
  mov r9, r6
@ One block per pass, run by the fast path: the double-word and multiple stores come before
@ any instruction that names their base.
loop:
  adds r6, #1
  mul r7, r6, r11
  eor r8, r7, r12
  strd r6, r8, [r4, #0x28] @ double word
  stm r10, {r6, r7, r8}    @ three words: 0x30-0x3B
  strb r6, [r4, #0x10]     @ byte
  strh r7, [r4, #0x13]     @ unaligned half-word: 0x13-0x14
  strh r8, [r4, #0x16]     @ half-word
  str r8, [r4, #0x19]      @ unaligned word: 0x19-0x1C
  str r7, [r4, #0x20]      @ word
  str r7, [r4, #-2]        @ across the page's lower edge: 0x0FFE-0x1001
  ldrb r1, [r4, #0x10]
  add r9, r1
  ldrh r1, [r4, #0x13]
  add r9, r1
  ldrh r1, [r4, #0x16]
  add r9, r1
  ldr r1, [r4, #0x19]
  add r9, r1
  ldr r1, [r4, #0x20]
  add r9, r1
  ldr r1, [r4, #0x28]
  add r9, r1
  ldr r1, [r4, #0x2C]
  add r9, r1
  ldr r1, [r4, #0x30]
  add r9, r1
  ldr r1, [r4, #0x34]
  add r9, r1
  ldr r1, [r4, #0x38]
  add r9, r1
  ldr r1, [r4, #-2]
  add r9, r1
  cmp r6, r5
  bne loop
  .global window_store_done
window_store_done:
  bkpt #1
  .ltorg
