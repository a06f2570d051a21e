# Warnings are errors on every target of ours. PRIVATE: they never reach a
# host that links the library or adds this project with add_subdirectory.
function(bexo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
