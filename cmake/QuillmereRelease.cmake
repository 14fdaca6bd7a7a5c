# Link options of the optimised builds (what scripts/run builds): an executable the loader
# reads and relocates with less work at every start. Debug and sanitizer builds keep the
# toolchain's defaults, and every default hardening (PIE, RELRO) stays as it is.
include(CheckLinkerFlag)

if(NOT QUILLMERE_SANITIZE)
  set(QUILLMERE_OPTIMISED_CONFIG "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")

  # Relative relocations packed into a bitmap (DT_RELR): the application's ~4,000 of
  # them shrink from 24 bytes each to a few hundred bytes in all, which the loader no
  # longer reads page by page. Needs binutils 2.38 and glibc 2.36 (Debian 12).
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QUILLMERE_LINKER_PACKS_RELATIVE_RELOCS)
  if(QUILLMERE_LINKER_PACKS_RELATIVE_RELOCS)
    add_link_options("$<${QUILLMERE_OPTIMISED_CONFIG}:LINKER:-z,pack-relative-relocs>")
  endif()
endif()
