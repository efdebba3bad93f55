@ The timeline's call-level edge cases: calls by BL and BLX, returns by BX LR and POP {PC}, a
@ tail branch, a fall-through into the next function, exception handlers (one calls a
@ function), direct recursion and code outside every function. The test executes labelled
@ addresses in chosen orders; nothing here needs to run on a target.
        .syntax unified
        .cpu cortex-m3
        .thumb

        .section .vectors, "a"
        .word 0x20001000
        .word reset + 1
        .irp n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
        .word irq\n + 1
        .endr
        .word h_call + 1

        .text
        .macro FUNC name
        .global \name
        .type \name, %function
        .thumb_func
\name:
        .endm

        FUNC reset
r_0:    nop
r_bl:   bl fa
r_after: nop
r_blb:  bl fb
r_afterb: nop
r_afterb2: nop
r_blx:  blx r3
r_after2: nop
r_tail: b.w fc
r_ft:   nop
        .size reset, . - reset

        FUNC fnext
n_0:    nop
n_1:    bx lr
        .size fnext, . - fnext

        FUNC fa
a_0:    push {lr}
a_1:    bl fb
a_2:    pop {pc}
        .size fa, . - fa

        FUNC fb
b_0:    nop
b_1:    bx lr
b_rec:  bl fb
b_after: bx lr
        .size fb, . - fb

        FUNC fc
c_0:    nop
c_1:    bx lr
        .size fc, . - fc

        .irp n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
        FUNC irq\n
i\n\()_0: nop
i\n\()_1: nop
i\n\()_2: bx lr
        .size irq\n, . - irq\n
        .endr

        FUNC h_call
hc_0:   push {lr}
hc_1:   bl fb
hc_2:   pop {pc}
        .size h_call, . - h_call

@ Code without a function symbol.
o_0:    nop
o_1:    bx lr
