/* Items of the assembler-source export that each need a line of their own: a vector table with
 * a zero word, trailing NOPs, a function aligned by its address, code without a symbol, five
 * plain bytes, a six-byte object and a
 * static init (dasm_edge_b.s has another). NOVEC leaves the vector section out. */
    .syntax unified
    .cpu cortex-m3
    .thumb
.ifndef NOVEC
    .section .vectors,"a",%progbits
    .global vecs
    .type vecs, %object
vecs:
    .word 0x20001000
    .word f_nops + 1
    .word 0
    .word f_align + 1
    .size vecs, . - vecs
.endif
    .text
    .global f_nops
    .thumb_func
    .type f_nops, %function
f_nops:
    movs r0, #1
    bx lr
    nop
    nop
    .size f_nops, . - f_nops
    .balign 8
    .global f_align
    .thumb_func
    .type f_align, %function
f_align:
    movs r0, #2
    bx lr
    .size f_align, . - f_align
    movs r0, #3
    bx lr
    .thumb_func
    .type init, %function
init:
    movs r0, #4
    bx lr
    .size init, . - init
    .section .rodata,"a",%progbits
    .byte 1, 2, 3, 4, 5
    .data
    .balign 4
    .global obj6
    .type obj6, %object
obj6:
    .byte 1, 2, 3, 4, 5, 6
    .size obj6, 6
