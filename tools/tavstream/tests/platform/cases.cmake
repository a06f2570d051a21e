# Ctrl-C and kill during a paced run: exit 128 + the signal, one line, and
# no file left.
# Included by ../CMakeLists.txt, which defines tavstream_case.

if(WIN32)
    # Ctrl-C: Wine hands the process's SIGINT to the console control handler.
    add_test(NAME tavstream.interrupt.INT
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/interrupt-case SIGINT 130 ${emulator} $<TARGET_FILE:tavstream>
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.interrupt.INT PROPERTIES TIMEOUT 60)
else()
    foreach(signal INT TERM HUP)
        if(signal STREQUAL "INT")
            set(code 130)
        elseif(signal STREQUAL "HUP")
            set(code 129)
        else()
            set(code 143)
        endif()
        add_test(NAME tavstream.interrupt.${signal}
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/interrupt-case SIG${signal} ${code} $<TARGET_FILE:tavstream>
            WORKING_DIRECTORY ${work})
        set_tests_properties(tavstream.interrupt.${signal} PROPERTIES TIMEOUT 60)
    endforeach()
endif()
