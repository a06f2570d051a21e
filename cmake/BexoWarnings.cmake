# Warnings are errors on every target of ours.
function(bexo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
