# Start-up of a .COM program. DOS loads it at offset 0x100 of one segment,
# with CS, DS, ES and SS all that segment and SP near the top of it. The
# compiler's code runs in 16-bit real mode with 32-bit registers, so it
# needs a 386; what comes before the check runs on any 8086.

        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        # Bits 12-15 of FLAGS are always set on an 8086 or 80186 and always
        # clear on a 286 in real mode; only a 386 or later changes them.
        pushf                           # the caller's flags, put back below
        pushf
        pop     %ax
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      old_cpu
        mov     $0xf000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0xf000, %ax
        jz      old_cpu
        popf

        cld
        # Where DOS gave less than the 64 KiB segment, the stack goes to the
        # top of what it gave, if it is not there already: word 2 of the PSP
        # is the segment just past it.
        mov     %cs, %ax
        mov     0x02, %bx
        sub     %ax, %bx
        cmp     $0x1000, %bx
        jae     1f
        shl     $4, %bx
        cmp     %sp, %bx
        jae     1f
        mov     %bx, %sp
1:      movzwl  %sp, %esp
        # DOS leaves whatever was there in the memory past the file.
        mov     $__bss_start, %di
        mov     $_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        calll   main
        mov     $0x4c, %ah              # end the program, with AL its status
        int     $0x21

old_cpu:
        popf
        mov     $0x40, %ah              # write to a handle
        mov     $2, %bx                 # standard error
        mov     $old_cpu_msg_size, %cx
        mov     $old_cpu_msg, %dx
        int     $0x21
        mov     $0x4cff, %ax            # end the program with status 255
        int     $0x21

old_cpu_msg:
        .ascii  "This program needs a 386 or later.\r\n"
        .set    old_cpu_msg_size, . - old_cpu_msg
