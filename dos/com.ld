/* Links a program as one flat image, as DOS loads a .COM program: at
   offset 0x100 of its segment, after the program segment prefix, and no
   larger than the segment less its stack. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
EXTERN(_start)

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    /* FreeDOS loads whole paragraphs of the file only. */
    .data : { *(.data .data.*) . = ALIGN(16); }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __bss_start = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    _end = .;
    /* The bytes that stay free below the stack for the run's calls and for
       the interrupts that borrow the stack: far more than the run's
       deepest call needs. The start-up checks that they fit between the
       data and SP, and the heap keeps them free. */
    __stack_reserve = 1024;
    __stack_floor = _end + __stack_reserve;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "start-up runs no static constructors")
ASSERT(_end <= 0xC000, "a .COM program and its heap must fit in one segment")
/* The most bytes that the file may hold. A program may set it lower with
   --defsym. The file is everything below the zeroed data. */
PROVIDE(__file_limit = 0xC000);
ASSERT(__bss_start - 0x100 <= __file_limit, "the .COM file is larger than __file_limit")
