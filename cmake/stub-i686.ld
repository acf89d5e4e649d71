/* Section layout of sfxstub32.exe. The default layout gives every kind of
   data a section of its own, each padded to the 512-byte file alignment.
   Here code, read-only data, the import tables and initialised data share
   one section; the zero-filled data keeps one of its own (inside another it
   would be written out as zeros); the resources stay a section of their own
   followed only by the relocations, as the builder rewrites them (--icon,
   --admin). With four sections the headers fit in 512 bytes once the DOS
   stub is shortened (compact_pe_headers.py). */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    /* No start-up code runs constructors, destructors or TLS callbacks. */
    __init_lists_start = .;
    KEEP(*(.ctors)) KEEP(*(.ctor)) KEEP(*(SORT_BY_NAME(.ctors.*)))
    KEEP(*(.dtors)) KEEP(*(.dtor)) KEEP(*(SORT_BY_NAME(.dtors.*)))
    KEEP(*(SORT(.CRT$*)))
    KEEP(*(.tls)) KEEP(*(SORT(.tls$*)))
    ASSERT(. == __init_lists_start, "the stub has no start-up code to run constructors or TLS callbacks");
    *(.rdata)
    *(SORT(.rdata$*))
    /* The linker points the import directory at the start of the section
       named .idata, or failing that at the import descriptors' symbol: the
       descriptors come first. */
    __import_descriptors = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes mark the end of the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.debug$S) *(.debug$T) *(.debug$F) *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
}
