// Apple-convention entries of the variadic Pd and C library functions the
// externals call (tests/macos/machoload.c). Apple's arm64 callers put every
// variadic argument in an 8-byte stack slot from sp upwards; Linux's
// callees expect them in the general registers after the fixed ones. Each
// entry loads the slots into those registers and jumps on: integer and
// pointer arguments only (zelta passes no floating-point variadic
// argument), as many as the registers after the fixed ones hold.
        .text

        .macro entry name, target
        .global \name
        .type \name, %function
\name:
        .endm

// post(format, ...): variadic in x1..x7
entry machoload_apple_post
        ldp x1, x2, [sp]
        ldp x3, x4, [sp, #16]
        ldp x5, x6, [sp, #32]
        ldr x7, [sp, #48]
        b post

// Two fixed arguments, the rest into x2..x7.
        .macro from_x2 target
        ldp x2, x3, [sp]
        ldp x4, x5, [sp, #16]
        ldp x6, x7, [sp, #32]
        b \target
        .endm

// pd_error(object, format, ...)
entry machoload_apple_pd_error
        from_x2 pd_error

// snprintf(buffer, size, format, ...): x3..x7
entry machoload_apple_snprintf
        ldp x3, x4, [sp]
        ldp x5, x6, [sp, #16]
        ldr x7, [sp, #32]
        b snprintf

// class_addmethod(class, method, selector, first type, ...): x4..x7
entry machoload_apple_class_addmethod
        ldp x4, x5, [sp]
        ldp x6, x7, [sp, #16]
        b class_addmethod

// class_new(name, new, free, size, flags, first type, ...): x6, x7
entry machoload_apple_class_new
        ldp x6, x7, [sp]
        b class_new

// dsp_add(routine, count, ...)
entry machoload_apple_dsp_add
        from_x2 dsp_add

        .section .note.GNU-stack, "", %progbits
