# The files a run reads and writes: the recording the refusals must leave
# alone, standard input and output, a truncated input, links written
# through, the places an output cannot be, and what a replaced file keeps.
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
    # --output - writes the WAV to standard output, the summary to stderr.
    add_test(NAME tavstream.stdout.pipe
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --compare-tool $<TARGET_FILE:tavstream_wavfile>
            ${tool_emulator}
            --stderr "^tavstream: .*victim.wav -> standard output$" --stderr "verdict +byte-exact"
            --same ${victim} stdout-pipe.wav
            -- sh -c "\"$@\" \"$0\" --output - | cat >stdout-pipe.wav" ${victim}
               ${emulator} $<TARGET_FILE:tavstream>
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.stdout.pipe PROPERTIES FIXTURES_REQUIRED file.victim TIMEOUT 60)
    # A standard handle on a file is that file, known by its index where Wine
    # gives no more (a handle it inherited from the shell): a redirected
    # file works, and one that is the input is refused, whichever way it is
    # opened.
    add_test(NAME tavstream.stdout.file
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --compare-tool $<TARGET_FILE:tavstream_wavfile>
            ${tool_emulator}
            --stderr "^tavstream: .*victim.wav -> standard output$" --stderr "verdict +byte-exact"
            --same ${victim} stdout-file.wav
            -- sh -c "\"$@\" \"$0\" --output - >stdout-file.wav" ${victim}
               ${emulator} $<TARGET_FILE:tavstream>
        WORKING_DIRECTORY ${work})
    set(handle_stdin.is-output "- --output \"$0\" <${victim}" "bad value for --output: '.*victim-hardlink.wav' is the file on standard input, which would be overwritten$")
    set(handle_stdout.is-input "\"$0\" --output - 1<>${victim}" "bad value for --output: standard output is the input '.*victim-hardlink.wav', which would be overwritten$")
    set(handle_stdout.appends-input "\"$0\" --output - >>${victim}" "bad value for --output: standard output is the input '.*victim-hardlink.wav', which would be overwritten$")
    foreach(case stdin.is-output stdout.is-input stdout.appends-input)
        list(GET handle_${case} 0 redirect)
        list(GET handle_${case} 1 message)
        add_test(NAME tavstream.${case}
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2 --stderr "^tavstream: ${message}"
                --stderr-lines 1 --unchanged ${victim}
                -- sh -c "\"$@\" ${redirect}" ${work}/victim-hardlink.wav
                   ${emulator} $<TARGET_FILE:tavstream>
            WORKING_DIRECTORY ${work})
        set_tests_properties(tavstream.${case} PROPERTIES FIXTURES_REQUIRED file.victim TIMEOUT 60)
    endforeach()
    set_tests_properties(tavstream.stdout.file PROPERTIES FIXTURES_REQUIRED file.victim TIMEOUT 60)
    # Its header (58 bytes) and 10000 frames of 2 bytes.
    tavstream_case(file.truncated FIXTURES file.victim
        CHECKS --stderr "^tavstream: warning: input '.*truncated.wav' is truncated: its header promises 2.000 s \\(32000 frames\\), it holds 0.625 s \\(10000 frames\\); streaming what is there$"
               --stderr-lines 1 --stdout "bytes written +20000 " --stdout "verdict +byte-exact"
        ARGS --output truncated-out.wav ${work}/truncated.wav)
else()
    # The files the refusals (bad-input.cmake) must leave alone: a recording, a symbolic and
    # a hard link to it, a dangling link, a link to a descriptor in /proc, a
    # FIFO in the place of an output; and a copy of the recording cut short,
    # whose header promises 2 s.
    add_test(NAME tavstream.make.victim
        COMMAND sh -c "rm -f victim*.wav truncated.wav dangling.wav stdout-link.wav fifo && \"$0\" make wav16-stereo victim.wav && ln -s victim.wav victim-symlink.wav && ln victim.wav victim-hardlink.wav && ln -s no-such-file.wav dangling.wav && ln -s /proc/self/fd/1 stdout-link.wav && mkfifo fifo && head -c 100044 victim.wav >truncated.wav"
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

    # --output - writes the WAV to standard output, through a pipe or into a
    # redirected file, and the summary to stderr; standard output that is
    # the input, or a terminal, is refused.
    foreach(case pipe file)
        if(case STREQUAL "pipe")
            set(command "\"$0\" \"$1\" --output - | cat >stdout-pipe.wav")
        else()
            set(command "\"$0\" \"$1\" --output - >stdout-file.wav")
        endif()
        add_test(NAME tavstream.stdout.${case}
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --compare-tool $<TARGET_FILE:tavstream_testfile>
                --stderr "^tavstream: .*victim.wav -> standard output$" --stderr "verdict +byte-exact"
                --same ${victim} stdout-${case}.wav
                -- sh -c "${command}" $<TARGET_FILE:tavstream> ${victim}
            WORKING_DIRECTORY ${work})
        set_tests_properties(tavstream.stdout.${case} PROPERTIES FIXTURES_REQUIRED file.victim TIMEOUT 60)
    endforeach()
    add_test(NAME tavstream.stdout.is-input
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2
            --stderr "^tavstream: bad value for --output: standard output is the input '.*victim-hardlink.wav', which would be overwritten$"
            --stderr-lines 1 --unchanged ${victim}
            -- sh -c "\"$0\" \"$1\" --output - 1<>\"$2\"" $<TARGET_FILE:tavstream> ${work}/victim-hardlink.wav ${victim}
        WORKING_DIRECTORY ${work})
    add_test(NAME tavstream.stdout.appends-input
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2
            --stderr "^tavstream: bad value for --output: standard output is the input '.*victim-hardlink.wav', which would be overwritten$"
            --stderr-lines 1 --unchanged ${victim}
            -- sh -c "\"$0\" \"$1\" --output - >>\"$2\"" $<TARGET_FILE:tavstream> ${work}/victim-hardlink.wav ${victim}
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.stdout.appends-input PROPERTIES FIXTURES_REQUIRED file.victim TIMEOUT 60)
    add_test(NAME tavstream.stdout.terminal
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2
            --stdout "^tavstream: bad value for --output: '-' writes the audio to standard output, which is a terminal "
            -- script -qefc "$<TARGET_FILE:tavstream> --output -" /dev/null
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.stdout.is-input tavstream.stdout.terminal PROPERTIES
        FIXTURES_REQUIRED file.victim TIMEOUT 60)

    # A truncated recording streams as far as it goes, with one warning line.
    tavstream_case(file.truncated FIXTURES file.victim
        CHECKS --stderr "^tavstream: warning: input '.*truncated.wav' is truncated: its header promises 2.000 s \\(88200 frames\\), it holds 0.567 s \\(25000 frames\\); streaming what is there$"
               --stderr-lines 1 --stdout "bytes written +100000 " --stdout "verdict +byte-exact"
               --same ${work}/truncated.wav truncated-out.wav
        ARGS --output truncated-out.wav ${work}/truncated.wav)
endif()

# An output that is a symbolic link is written through: its target (at
# the end of two links, the second absolute) gets the audio, the links
# stay. The targets hold something else first.
add_test(NAME tavstream.make.links
    COMMAND sh -c "rm -rf links && mkdir -p links/sub && cp \"$0\" links/target-1.wav && cp \"$0\" links/target-2.wav && ln -s target-1.wav links/link-1.wav && ln -s \"$PWD/links/target-2.wav\" links/link-2b.wav && ln -s ../link-2b.wav links/sub/link-2.wav && cp \"$0\" links/target-3.svg && ln -s target-3.svg links/link-3.svg"
        ${work}/truncated.wav
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.make.links PROPERTIES
    FIXTURES_REQUIRED file.victim FIXTURES_SETUP file.links TIMEOUT 30)
set(link_one links/link-1.wav target-1.wav links/target-1.wav)
set(link_two links/sub/link-2.wav ../link-2b.wav links/target-2.wav)
foreach(case one two)
    list(GET link_${case} 0 link)
    list(GET link_${case} 1 target)
    list(GET link_${case} 2 file)
    tavstream_case(output.through-link.${case} FIXTURES file.victim file.links
        CHECKS --stdout "verdict +byte-exact" --link ${work}/${link} ${target}
               --same ${victim} ${work}/${file}
        ARGS --output ${work}/${link} ${victim})
endforeach()
# A --timeline too.
tavstream_case(output.through-link.timeline FIXTURES file.links
    CHECKS --link ${work}/links/link-3.svg target-3.svg
           --file-has ${work}/links/target-3.svg "^<svg "
    ARGS --duration 1 --output timeline-link.wav --timeline ${work}/links/link-3.svg)

# A reader of standard output that goes away (320 kB of audio: more than a
# pipe holds) is said so in tavstream's words: the live output fails as the
# stream goes, and the verdict (on stderr, as the audio is on stdout) says
# why.
add_test(NAME tavstream.stdout.reader-gone
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case
        --stderr "verdict +FAILED: cannot write to standard output: the program reading standard output closed it at stream byte [0-9]+$"
        -- sh -c "\"$@\" --output - | head -c 10 >/dev/null" sh ${emulator} $<TARGET_FILE:tavstream>
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.stdout.reader-gone PROPERTIES TIMEOUT 60)

# Places an output cannot be written to, or whose file must keep what it
# has, for bad-input.cmake and the cases below: files of mode 0600 and
# 0640 (another user's, when the tests run as root), a read-only file and
# folder, a file with a second hard link, links that lead nowhere, in a
# loop, to a device and to the recording, and a FIFO.
add_test(NAME tavstream.make.places
    COMMAND sh -c "rm -rf places && mkdir -p places/read-only-dir && for f in private shared read-only linked; do cp \"$0\" places/$f.wav || exit 1; done && chmod 600 places/private.wav && chmod 640 places/shared.wav && { [ \"$(id -u)\" != 0 ] || chown 65534:65534 places/shared.wav; } && chmod 444 places/read-only.wav && chmod 555 places/read-only-dir && ln places/linked.wav places/linked-2.wav && ln -s no-such-file.wav places/dangling.wav && ln -s loop-b.wav places/loop-a.wav && ln -s loop-a.wav places/loop-b.wav && ln -s /dev/null places/null-link.wav && ln -s ../victim.wav places/victim-link.wav && mkfifo places/fifo"
        ${work}/truncated.wav
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.make.places PROPERTIES
    FIXTURES_REQUIRED file.victim FIXTURES_SETUP file.places TIMEOUT 30)

if(NOT WIN32)
    # A replaced file keeps its mode, owner and group.
    foreach(file private shared)
        tavstream_case(output.keeps-permissions.${file} FIXTURES file.places
            CHECKS --stdout "verdict +byte-exact" --keeps-permissions ${work}/places/${file}.wav
            ARGS --duration 1 --output ${work}/places/${file}.wav)
    endforeach()
    # A file or a folder this user may not write is refused before anything
    # streams, as a user whom modes bind (files/unprivileged).
    set(denied_file places/read-only.wav "Permission denied \\(the file's mode is 0444\\)$")
    set(denied_folder places/read-only-dir/out.wav "Permission denied \\(this user may not create files in '.*places/read-only-dir'\\)$")
    foreach(case file folder)
        list(GET denied_${case} 0 path)
        list(GET denied_${case} 1 message)
        add_test(NAME tavstream.bad.output-read-only-${case}
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2
                --stderr "^tavstream: cannot write output '.*${path}': ${message}" --stderr-lines 1
                --unchanged ${work}/places/read-only.wav --absent ${work}/places/read-only-dir/out.wav
                -- ${CMAKE_CURRENT_LIST_DIR}/unprivileged $<TARGET_FILE:tavstream> --duration 1
                   --output ${work}/${path}
            WORKING_DIRECTORY ${work})
        set_tests_properties(tavstream.bad.output-read-only-${case} PROPERTIES
            FIXTURES_REQUIRED "file.places;file.victim" TIMEOUT 60)
    endforeach()
    # A write that fails (a file size limit stands in for a full disk) gives
    # the system's reason, in tavstream's words, and leaves nothing. The
    # output is written as the stream goes: the verdict says it.
    add_test(NAME tavstream.output.write-fails
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 1
            --stdout "verdict +FAILED: cannot write output 'too-large.wav': File too large at stream byte [0-9]+$"
            --absent too-large.wav
            -- sh -c "trap '' XFSZ; ulimit -f 50; exec \"$0\" --output too-large.wav" $<TARGET_FILE:tavstream>
        WORKING_DIRECTORY ${work})
    add_test(NAME tavstream.timeline.write-fails
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 1
            --stderr "^tavstream: error: cannot write timeline 'too-large.svg': File too large$"
            --stderr-lines 1 --absent too-large.svg --absent too-large-t.wav
            -- sh -c "trap '' XFSZ; ulimit -f 2; exec \"$0\" --duration 0.01 --output too-large-t.wav --timeline too-large.svg" $<TARGET_FILE:tavstream>
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.output.write-fails tavstream.timeline.write-fails PROPERTIES TIMEOUT 60)
endif()
