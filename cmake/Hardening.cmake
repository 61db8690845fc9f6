# Hardened builds: stack protector, position-independent executable and
# full RELRO everywhere, _FORTIFY_SOURCE where the build optimises.
#
# Run as a script it checks a built program instead:
#   cmake -DPROGRAM=build/focus-bench -P cmake/Hardening.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  find_program(READELF readelf)
  if(NOT READELF)
    message(FATAL_ERROR "readelf not found (binutils)")
  endif()
  execute_process(COMMAND ${READELF} -W -h -l -d --dyn-syms ${PROGRAM}
                  OUTPUT_VARIABLE elf RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${PROGRAM}")
  endif()
  set(missing "")
  if(NOT elf MATCHES "Type:[ ]+DYN" OR NOT elf MATCHES "FLAGS_1[^\n]*PIE")
    list(APPEND missing "position-independent executable (ELF type DYN, PIE flag)")
  endif()
  if(NOT elf MATCHES "GNU_RELRO")
    list(APPEND missing "RELRO (a GNU_RELRO segment)")
  endif()
  if(NOT elf MATCHES "BIND_NOW" AND NOT elf MATCHES "FLAGS_1[^\n]*NOW")
    list(APPEND missing "full RELRO (BIND_NOW)")
  endif()
  if(NOT elf MATCHES "__stack_chk_fail")
    list(APPEND missing "stack protector (__stack_chk_fail)")
  endif()
  # A run path entry that is empty or relative sends the loader to the
  # current folder for the program's libraries.
  if(elf MATCHES "\\((RPATH|RUNPATH)\\)[^[]*\\[([^]]*)\\]")
    set(paths "${CMAKE_MATCH_2}")
    if(paths STREQUAL "" OR paths MATCHES "(^|:)(:|$)" OR paths MATCHES "(^|:)[^/$:]")
      list(APPEND missing "a run path without empty or relative entries (it has [${paths}])")
    endif()
  endif()
  # Fortified calls end up as __*_chk; __stack_chk_fail does not count.
  string(REGEX MATCHALL "__[a-z0-9_]+_chk@" checked "${elf}")
  if(NOT checked)
    list(APPEND missing "_FORTIFY_SOURCE (no __*_chk functions)")
  endif()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "${PROGRAM} lacks:\n  ${text}")
  endif()
  list(REMOVE_DUPLICATES checked)
  message(STATUS "${PROGRAM}: PIE, full RELRO, stack protector, fortified: ${checked}")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(FATAL_ERROR "the linker cannot make position-independent executables")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

# _FORTIFY_SOURCE does nothing without optimisation (and glibc warns), and
# the sanitizers check the same calls their own way.  Undefined first, so
# that a compiler that sets its own level is not warned about a redefinition.
set(focus_bench_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
if(NOT FOCUS_BENCH_SANITIZE)
  add_compile_options("$<${focus_bench_optimised}:-U_FORTIFY_SOURCE>"
                      "$<${focus_bench_optimised}:-D_FORTIFY_SOURCE=2>")
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(FOCUS_BENCH_CHECK_HARDENING ON)
  endif()
endif()

# For clang-tidy, which scripts/test runs over the sources.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
