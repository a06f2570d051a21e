# The Windows build's cases, under Wine: what the Linux cases check, as far
# as it applies to a build that reads and writes WAV alone (the signal's
# cases are signal-cases.cmake). Included by CMakeLists.txt, which defines
# tavstream_case.

# WAV files the tests make without an audio library: the kinds a capture
# application records (16-bit mono, 24-bit stereo, float) in every Reader
# mode, and 8-bit (unsigned in WAV) and WAVE_FORMAT_EXTENSIBLE once.
foreach(kind wav16-mono wav24-stereo wav-float wav8-3ch wav32-ext wav-ima-adpcm)
    add_test(NAME tavstream.make.${kind}
        COMMAND ${emulator} $<TARGET_FILE:tavstream_wavfile> make ${kind} ${work}/${kind}.wav)
    set_tests_properties(tavstream.make.${kind} PROPERTIES FIXTURES_SETUP file.${kind} TIMEOUT 30)
endforeach()
foreach(kind wav16-mono wav24-stereo wav-float)
    foreach(mode read2 read event)
        tavstream_case(file.${kind}.${mode} FIXTURES file.${kind}
            CHECKS --stdout "verdict +byte-exact" --same ${work}/${kind}.wav ${kind}-${mode}.wav
            ARGS --reader ${mode} --output ${kind}-${mode}.wav ${work}/${kind}.wav)
    endforeach()
endforeach()
tavstream_case(file.wav8-3ch.read2 FIXTURES file.wav8-3ch
    CHECKS --stdout "verdict +byte-exact" --stdout "8000 Hz, 3 ch, Unsigned 8 bit PCM"
           --stdout "636-byte blocks" --same ${work}/wav8-3ch.wav wav8-3ch-out.wav
    ARGS --output wav8-3ch-out.wav ${work}/wav8-3ch.wav)
tavstream_case(file.wav32-ext.event FIXTURES file.wav32-ext
    CHECKS --stdout "verdict +byte-exact" --stdout "44100 Hz, 2 ch, Signed 32 bit PCM"
           --same ${work}/wav32-ext.wav wav32-ext-out.wav
    ARGS --reader event --output wav32-ext-out.wav ${work}/wav32-ext.wav)

# A console, as `script` gives Wine one: the bar is drawn (Wine's console
# draws it with escape sequences, taken out before the check) and cleared.
add_test(NAME tavstream.show.progress-on-console
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-case --stdout "\\[#+\\.*\\]" --stdout "verdict"
        -- sh -c "script -qefc \"$*\" /dev/null | sed 's/\\x1b\\[[0-9;?]*[A-Za-z]//g'"
           sh ${emulator} $<TARGET_FILE:tavstream> --realtime --duration 0.5 --output progress.wav
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.show.progress-on-console PROPERTIES TIMEOUT 60)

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

# Bad input: one line on stderr, exit code 2, the recording untouched, and
# nothing left in the folder the run writes to (each case has its own, two
# levels below ${work}).
set(bad_missing-file "${work}/no-such-file.wav" "cannot read input .*no-such-file.wav': no such file$")
set(bad_not-a-wav "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" "cannot read input .*CMakeLists.txt': not a WAV file \\(tavstream for Windows reads WAV files only: RIFF WAVE with PCM or float samples\\)$")
set(bad_unsupported "${work}/wav-ima-adpcm.wav" "unsupported sample format in .*wav-ima-adpcm.wav': WAV format tag 0x0011 ")
set(bad_input-is-directory "${work}" "cannot read input .*: it is a directory$")
set(bad_output-not-wav "--output;out.flac" "bad value for --output: cannot write '.flac' files \\(tavstream for Windows writes WAV files only: .wav\\)$")
set(bad_unknown-option "--frobnicate" "unknown option '--frobnicate'")
set(bad_capture "--capture" "--capture and --list-devices are not available in tavstream for Windows: it streams WAV files and the built-in signal$")
# The input under other names: its case changed, through a folder and back,
# with the drive, and a hard link.
set(bad_output-is-input-case "--output;../../VICTIM.WAV;../../victim.wav" "bad value for --output: '../../VICTIM.WAV' is the input '../../victim.wav', which would be overwritten$")
set(bad_output-is-input-spelling "--output;..\\..\\bad\\..\\victim.wav;${victim}" "bad value for --output: '.*victim.wav' is the input ")
set(bad_output-is-input-drive "--output;Z:${victim};../../victim.wav" "bad value for --output: 'Z:.*victim.wav' is the input ")
set(bad_output-is-hardlink "--output;${work}/victim-hardlink.wav;${victim}" "bad value for --output: .*victim-hardlink.wav' is the input ")
set(bad_timeline-is-output "--output;out.wav;--timeline;.\\OUT.WAV" "bad value for --timeline: '.\\\\OUT.WAV' is the --output 'out.wav'")
set(bad_output-is-directory "--output;." "cannot write output '.': it is a directory$")
set(bad_output-folder-missing "--output;no-dir/out.wav" "cannot write output 'no-dir/out.wav': No such file or directory$")
set(bad_timeline-folder-missing "--timeline;no-dir\\t.svg" "cannot write timeline 'no-dir.t.svg': No such file or directory$")
set(bad_stall-past-end "--reader-stall;100@2.5;${victim}" "bad value for --reader-stall: 100@2.5 is past the end of the stream \\(2.000 s of audio\\)$")
foreach(case missing-file not-a-wav unsupported input-is-directory output-not-wav unknown-option
        capture
        output-is-input-case output-is-input-spelling output-is-input-drive output-is-hardlink
        timeline-is-output output-is-directory output-folder-missing timeline-folder-missing
        stall-past-end)
    list(GET bad_${case} -1 message)
    list(REMOVE_AT bad_${case} -1)
    tavstream_case(bad.${case} FIXTURES file.wav-ima-adpcm file.victim
        CHECKS --rc 2 --stderr "^tavstream: ${message}" --stderr-lines 1
               --unchanged ${victim} --in-empty-dir ${work}/bad/${case}
        ARGS --output bad-${case}.wav --timeline bad-${case}.svg ${bad_${case}})
endforeach()

# Ctrl-C: Wine hands the process's SIGINT to the console control handler.
add_test(NAME tavstream.interrupt.INT
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/interrupt-case SIGINT 130 ${emulator} $<TARGET_FILE:tavstream>
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.interrupt.INT PROPERTIES TIMEOUT 60)
