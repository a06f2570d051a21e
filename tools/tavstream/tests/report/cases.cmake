# What a person looks at: the log lines, the chart, the progress bar.
# Included by ../CMakeLists.txt, which defines tavstream_case.

if(WIN32)
    # A console, as `script` gives Wine one: the bar is drawn (Wine's console
    # draws it with escape sequences, taken out before the check) and cleared.
    add_test(NAME tavstream.show.progress-on-console
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --stdout "\\[#+\\.*\\]" --stdout "verdict"
            -- sh -c "script -qefc \"$*\" /dev/null | sed 's/\\x1b\\[[0-9;?]*[A-Za-z]//g'"
               sh ${emulator} $<TARGET_FILE:tavstream> --realtime --duration 0.5 --output progress.wav
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.show.progress-on-console PROPERTIES TIMEOUT 60)
else()
    tavstream_case(show.log
        CHECKS --stderr "^\\[Info \\] BexoAudio TavRingBuffer::TavWrite line [0-9]+: Bytes written: 640, "
               --stderr "^\\[Info \\] BexoAudio TavRingBuffer::TavRead2 line [0-9]+: Bytes read: 640, "
               --stderr "TavInitialize line [0-9]+: TavRingBuffer initialized by Reader\\.$"
        ARGS --log --duration 0.1 --output log.wav)
    # The chart draws what the library reported: nothing buffered while the
    # paused Writer leaves the Reader silence.
    tavstream_case(show.timeline
        CHECKS --file-has timeline.svg "^<svg " --file-has timeline.svg "#f5a623' fill-opacity"
               --chart-silence timeline.svg
        ARGS --writer-pause 200@1 --timeline timeline.svg --output timeline.wav)
    add_test(NAME tavstream.show.progress-on-terminal
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --stdout "\\[#+\\.*\\] +[0-9]+%"
            -- script -qefc "$<TARGET_FILE:tavstream> --realtime --duration 0.5 --output progress.wav"
               /dev/null
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.show.progress-on-terminal PROPERTIES TIMEOUT 60)
endif()
