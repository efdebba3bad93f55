MEMORY {
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
  CFG (r) : ORIGIN = 0x08010000, LENGTH = 1K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
  RAM2 (rw) : ORIGIN = 0x20010000, LENGTH = 4K
}
SECTIONS {
  .text : { *(.text) *(.rodata) } > FLASH
  .data : { *(.data) } > RAM AT > FLASH
  .bss : { *(.bss) } > RAM
  .cfg : { *(.cfg) } > CFG
  .noinit : { *(.noinit) } > RAM2
}
