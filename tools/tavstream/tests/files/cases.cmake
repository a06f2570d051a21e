# The files a run reads and writes: the recording the refusals must leave
# alone, standard input, a truncated input.
# Included by ../CMakeLists.txt, which defines tavstream_case.

if(WIN32)
    # Standard input, and a truncated recording streamed as far as it goes.
    add_test(NAME tavstream.stdin.pipe
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --compare-tool $<TARGET_FILE:tavstream_wavfile>
            ${tool_emulator}
            --stdout "^tavstream: standard input -> stdin-out.wav$" --stdout "verdict +byte-exact"
            --stderr-lines 0 --same ${work}/wav24-stereo.wav stdin-out.wav
            -- sh -c "cat \"$0\" | \"$@\" - --output stdin-out.wav" ${work}/wav24-stereo.wav
               ${emulator} $<TARGET_FILE:tavstream>
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.stdin.pipe PROPERTIES FIXTURES_REQUIRED file.wav24-stereo TIMEOUT 60)
    add_test(NAME tavstream.make.victim
        COMMAND sh -c "rm -f victim*.wav truncated.wav && \"$@\" make wav16-mono victim.wav && ln victim.wav victim-hardlink.wav && head -c 20058 victim.wav >truncated.wav"
            sh ${emulator} $<TARGET_FILE:tavstream_wavfile>
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.make.victim PROPERTIES FIXTURES_SETUP file.victim TIMEOUT 30)
    set(victim ${work}/victim.wav)
    # Its header (58 bytes) and 10000 frames of 2 bytes.
    tavstream_case(file.truncated FIXTURES file.victim
        CHECKS --stderr "^tavstream: warning: input '.*truncated.wav' is truncated: its header promises 2.000 s \\(32000 frames\\), it holds 0.625 s \\(10000 frames\\); streaming what is there$"
               --stderr-lines 1 --stdout "bytes written +20000 " --stdout "verdict +byte-exact"
        ARGS --output truncated-out.wav ${work}/truncated.wav)
else()
    # The files the refusals (bad-input.cmake) must leave alone: a recording, a symbolic and
    # a hard link to it, a FIFO in the place of an output; and a copy of the
    # recording cut short, whose header promises 2 s.
    add_test(NAME tavstream.make.victim
        COMMAND sh -c "rm -f victim*.wav truncated.wav fifo && \"$0\" make wav16-stereo victim.wav && ln -s victim.wav victim-symlink.wav && ln victim.wav victim-hardlink.wav && mkfifo fifo && head -c 100044 victim.wav >truncated.wav"
            $<TARGET_FILE:tavstream_testfile>
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.make.victim PROPERTIES FIXTURES_SETUP file.victim TIMEOUT 30)
    set(victim ${work}/victim.wav)
    # Standard input as INPUT: through a pipe, in a container libsndfile cannot
    # read from a pipe by itself; and a redirected file that is the output.
    add_test(NAME tavstream.stdin.pipe
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --compare-tool $<TARGET_FILE:tavstream_testfile>
            --stdout "^tavstream: standard input -> stdin-out.flac$" --stdout "verdict +byte-exact"
            --stderr-lines 0 --same ${input_flac24} stdin-out.flac
            -- sh -c "cat \"$1\" | \"$0\" - --output stdin-out.flac" $<TARGET_FILE:tavstream> ${input_flac24}
        WORKING_DIRECTORY ${work})
    add_test(NAME tavstream.stdin.is-output
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2
            --stderr "^tavstream: bad value for --output: '.*victim-hardlink.wav' is the file on standard input, which would be overwritten$"
            --stderr-lines 1 --unchanged ${victim}
            -- sh -c "\"$0\" - --output \"$1\" <\"$2\"" $<TARGET_FILE:tavstream> ${work}/victim-hardlink.wav ${victim}
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.stdin.pipe PROPERTIES FIXTURES_REQUIRED file.flac24 TIMEOUT 60)
    set_tests_properties(tavstream.stdin.is-output PROPERTIES FIXTURES_REQUIRED file.victim TIMEOUT 60)

    # A truncated recording streams as far as it goes, with one warning line.
    tavstream_case(file.truncated FIXTURES file.victim
        CHECKS --stderr "^tavstream: warning: input '.*truncated.wav' is truncated: its header promises 2.000 s \\(88200 frames\\), it holds 0.567 s \\(25000 frames\\); streaming what is there$"
               --stderr-lines 1 --stdout "bytes written +100000 " --stdout "verdict +byte-exact"
               --same ${work}/truncated.wav truncated-out.wav
        ARGS --output truncated-out.wav ${work}/truncated.wav)
endif()
