/* One flat image, as DOS loads a .COM program: at offset 0x100 of its
   segment, after the program segment prefix, and no larger than the
   segment less its stack. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
EXTERN(_start)

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __bss_start = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    _end = .;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "start-up runs no static constructors")
ASSERT(_end <= 0xC000, "a .COM program and its heap must fit in one segment")
