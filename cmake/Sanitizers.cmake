# Sanitizer and fuzzing builds.
#
# BIG5P_SANITIZE applies sanitizers to the whole build, module variants
# included, e.g. -DBIG5P_SANITIZE=address,undefined or -DBIG5P_SANITIZE=thread.
# Every report is fatal (no recovery), so a test that triggers one fails.
#
# BIG5P_FUZZ (clang only) also instruments the code for coverage-guided
# fuzzing and builds the libFuzzer targets in tests/fuzz; it implies
# address,undefined unless BIG5P_SANITIZE says otherwise.
set(BIG5P_SANITIZE "" CACHE STRING "Sanitizers for the whole build (e.g. address,undefined or thread)")
option(BIG5P_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(BIG5P_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BIG5P_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(NOT BIG5P_SANITIZE)
    set(BIG5P_SANITIZE "address,undefined")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(BIG5P_SANITIZE)
  add_compile_options(-fsanitize=${BIG5P_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${BIG5P_SANITIZE})
endif()
