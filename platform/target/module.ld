/* Joins the module's objects into one relocatable file for the OS loader. */
SECTIONS
{
    .lmcon : { KEEP(*(.lmcon)) }
    .algo_sig : { KEEP(*(.algo_sig)) }
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.* .sdata2 .sdata2.*) }
    .gcc_except_table : { *(.gcc_except_table .gcc_except_table.*) }
    .init_array : {
        lm_init_begin = .;
        KEEP(*(.init_array .ctors))
        lm_init_end = .;
    }
    .data : { *(.data .data.* .sdata .sdata.*) }
    .bss : { *(.bss .bss.* .sbss .sbss.* COMMON) }
}

main = lm_main;
