# The start-up of a .COM program. DOS loads the program at offset 0x100 of
# one segment, into whatever block of memory it has free, with CS, DS, ES
# and SS all that segment and SP somewhere in it. The compiler's code runs
# in 16-bit real mode with 32-bit registers, so it needs a 386. The code
# before the processor check runs on any 8086.

        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        # The program writes nothing, not even to the stack, before the
        # block is known to hold the program, its data and a stack. Word 2
        # of the PSP is the segment just past the block. If the block is
        # smaller than the 64 KiB segment, the stack goes to the block's
        # top, unless DOS put it lower. (An SP of 0 is the top of the
        # segment.) If the block is too small, the DOS calls that report it
        # push FLAGS, CS and IP, which land inside the block: SP has
        # already moved to its top.
        mov     %cs, %ax
        mov     0x02, %bx
        sub     %ax, %bx                # paragraphs in the block
        cmp     $0x1000, %bx
        jae     2f                      # the whole segment, which holds it all
        mov     $4, %cl
        shl     %cl, %bx                # bytes in the block
        mov     %sp, %dx
        dec     %dx
        cmp     %dx, %bx
        ja      1f
        mov     %bx, %sp
1:      cmp     $__stack_floor, %sp
        jb      no_memory
2:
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
        movzwl  %sp, %esp
        # DOS leaves whatever was there in the memory past the file.
        mov     $__bss_start, %di
        mov     $_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb

        # During the run, a critical error (a write-protected or failing
        # disk, a drive that is not ready) fails the DOS call that met it
        # instead of asking the user, and Ctrl-C and Ctrl-Break are ignored.
        # So the run ends only with its own statuses. DOS puts both handlers
        # back when the program ends.
        mov     $0x30, %ah              # DOS version, its major part in AL
        int     $0x21
        mov     %al, dos_major
        mov     $0x2524, %ax            # set the critical-error vector
        mov     $critical_error, %dx
        int     $0x21
        mov     $0x2523, %ax            # set the Ctrl-C vector
        mov     $ignore_break, %dx
        int     $0x21

        calll   main
        mov     $0x4c, %ah              # end the program, with AL its status
        int     $0x21

# DOS calls these handlers with DS set to its own segment, so they reach
# their data through CS, the program's one segment.
#
# The critical-error handler's answer: DOS turns an answer that it does not
# allow into another, and a Fail into an Abort, which would end the program
# with neither of its statuses and could leave a cut copy behind. So the
# handler answers Fail only if AH allows it. Otherwise it answers Ignore,
# and the layer fails the call itself; it does the same on DOS 2, which has
# no Fail and allows every other answer. If DOS allows neither Fail nor
# Ignore, the handler answers Abort: DOS ends the program with status 0,
# which a batch file takes for a failure. Retry, with no one at the
# keyboard, could go on for ever.
critical_error:
        movb    $1, %cs:dos_critical_error
        xor     %al, %al                # Ignore
        cmpb    $3, %cs:dos_major
        jb      1f
        mov     $3, %al                 # Fail
        test    $0x08, %ah
        jnz     1f
        xor     %al, %al
        test    $0x20, %ah
        jnz     1f
        mov     $2, %al                 # Abort
1:
ignore_break:
        iret

old_cpu:
        popf
        mov     $old_cpu_msg, %dx
        mov     $old_cpu_msg_size, %cx
        jmp     fail

no_memory:
        mov     $no_memory_msg, %dx
        mov     $no_memory_msg_size, %cx
fail:
        mov     $0x40, %ah              # write to a handle
        mov     $2, %bx                 # standard error
        int     $0x21
        mov     $0x4cff, %ax            # end the program with status 255
        int     $0x21

dos_major:
        .byte   0
old_cpu_msg:
        .ascii  "This program needs a 386 or later.\r\n"
        .set    old_cpu_msg_size, . - old_cpu_msg
no_memory_msg:
        .ascii  "Couldn't allocate memory\r\n"
        .set    no_memory_msg_size, . - no_memory_msg
