# DOSRUN's hooks of int 21h, which dosrun.cpp puts into the interrupt
# vector while PROGRAM runs. Each ends by going on to DOS through
# dos_vector, where dosrun.cpp keeps the vector that it took the place of.
# They run in whatever segment and stack PROGRAM's call came with, so they
# reach their own data through CS, which is DOSRUN's one segment.

        .code16
        .text

# Presses Ctrl-C, once, as PROGRAM writes its first file: on its first
# write to a handle past the standard five, it puts a ^C with its scan
# code at the tail of the BIOS keyboard buffer, at 0040:001E-003D, where
# DOS looks for one. Then the call goes on to DOS.
        .globl press_ctrl_c
press_ctrl_c:
        cmp     $0x40, %ah              # write to a handle
        jne     1f
        cmp     $5, %bx
        jb      1f
        cmpb    $0, %cs:pressed
        jne     1f
        movb    $1, %cs:pressed
        push    %ds
        push    %si
        push    %ax
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x1c, %si               # the buffer's tail
        movw    $0x2e03, (%si)          # ^C, and the scan code of C
        add     $2, %si
        cmp     $0x3e, %si
        jb      2f
        mov     $0x1e, %si              # the buffer wraps round
2:      mov     %si, 0x1c
        pop     %ax
        pop     %si
        pop     %ds
1:      ljmp    *%cs:dos_vector

# Calls FUNCTION, a C++ function of DOSRUN's, on DOSRUN's own stack, with
# DS and ES set to DOSRUN's segment and every register kept, and keeps the
# low byte of what it returns in hook_next. PROGRAM's stack may be too
# small for C++, and its segment is not DOSRUN's.
        .macro  on_own_stack function
        mov     %ss, %cs:caller_ss
        mov     %esp, %cs:caller_esp
        mov     %cs, %ax
        mov     %ax, %ss
        mov     $hook_stack_end, %esp
        pushal
        pushw   %ds
        pushw   %es
        mov     %ax, %ds
        mov     %ax, %es
        cld
        calll   \function
        mov     %al, %cs:hook_next
        popw    %es
        popw    %ds
        popal
        mov     %cs:caller_ss, %ss
        mov     %cs:caller_esp, %esp
        .endm

# Fails calls. It keeps the registers of the call that it caught in
# call_ax to call_dx, and asks hook_before what to do: go on to DOS as the
# call is (0); make the call with the registers as hook_before left them,
# and tell hook_after what came of it, in call_ax and call_carry (1); or
# return what hook_before set in AX and carry, without calling DOS (2).
        .globl fault_hook
fault_hook:
        mov     %ax, %cs:call_ax
        mov     %bx, %cs:call_bx
        mov     %cx, %cs:call_cx
        mov     %dx, %cs:call_dx
        on_own_stack hook_before
        mov     %cs:call_ax, %ax
        mov     %cs:call_bx, %bx
        mov     %cs:call_cx, %cx
        mov     %cs:call_dx, %dx
        cmpb    $0, %cs:hook_next
        je      3f
        cmpb    $2, %cs:hook_next
        je      1f
        pushfw
        lcallw  *%cs:dos_vector
        mov     %ax, %cs:call_ax
        setc    %cs:call_carry
        on_own_stack hook_after
        mov     %cs:call_ax, %ax
        # The caller's flags, under its return address, take the carry.
1:      push    %bp
        mov     %sp, %bp
        andb    $0xfe, 6(%bp)
        cmpb    $0, %cs:call_carry
        je      2f
        orb     $1, 6(%bp)
2:      pop     %bp
        iret
3:      ljmp    *%cs:dos_vector

        .data
        .globl dos_vector
dos_vector:
        .long   0
pressed:
        .byte   0
hook_next:
        .byte   0
        .balign 4
caller_esp:
        .long   0
caller_ss:
        .word   0

        .bss
        .balign 4
hook_stack:
        .space  1024
hook_stack_end:
