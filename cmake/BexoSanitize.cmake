# Sanitizer and fuzzer instrumentation for every target of ours, library and
# tests alike: a sanitizer must see both sides of each call to judge it.
# The options are set on this directory, so they reach the targets of this
# project's tree and never those of a host that adds it with add_subdirectory.
set(BEXO_SANITIZE "" CACHE STRING
    "Sanitizers for all targets, as -fsanitize takes them: address,undefined or thread")
option(BEXO_FUZZ "Build the libFuzzer target (clang only)" OFF)

if(BEXO_SANITIZE)
    # No recovery: the first finding fails the run instead of scrolling by.
    add_compile_options(-fsanitize=${BEXO_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${BEXO_SANITIZE})
endif()

if(BEXO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "BEXO_FUZZ needs clang (libFuzzer)")
    endif()
    # Coverage for the fuzzer in the library too; only the fuzz target links
    # libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
