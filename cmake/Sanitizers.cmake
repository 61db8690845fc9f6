# The sanitizer build: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer on everything the project compiles and links.
# Undefined behaviour stops the program rather than being reported and
# passed over, so that a test run cannot succeed past it.
if(FOCUS_BENCH_SANITIZE)
  set(focus_bench_sanitize_flags
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${focus_bench_sanitize_flags})
  add_link_options(${focus_bench_sanitize_flags})
endif()
