/* More items of the assembler-source export, linked after dasm_edge.s: a second static init
 * (the first is in dasm_edge.s), a function with three branch targets, a function that falls
 * into the next one, an adr to a pool read by ldrd, and five plain bytes at an odd address in a
 * section whose name has 20 characters. */
    .syntax unified
    .cpu cortex-m3
    .thumb
    .text
    .balign 4
    .thumb_func
    .type init, %function
init:
    movs r0, #5
    bx lr
    .size init, . - init
    .global f_targets
    .thumb_func
    .type f_targets, %function
f_targets:
    cmp r0, #0
    beq 1f
    cmp r0, #1
    beq 2f
    b 3f
1:  movs r0, #10
2:  adds r0, #11
3:  bx lr
    .size f_targets, . - f_targets
    .balign 4
    .global f_adr
    .thumb_func
    .type f_adr, %function
f_adr:
    adr r0, 1f
    ldrd r2, r3, [r0]
    adds r0, r2, r3
    adds r0, #1
    bx lr
    .balign 4
1:  .word 0x11223344
    .word 0x55667788
    .size f_adr, . - f_adr
    .global f_tail
    .thumb_func
    .type f_tail, %function
f_tail:
    movs r0, #1
    adds r0, #2
    .size f_tail, . - f_tail
    .global f_next
    .thumb_func
    .type f_next, %function
f_next:
    movs r0, #0
    bx lr
    .size f_next, . - f_next
    .section .odd_bytes_section20,"a",%progbits
    .byte 1, 2, 3, 4, 5
