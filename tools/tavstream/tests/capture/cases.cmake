# Live capture, with no sound card: ALSA's file plugin stands in for a
# microphone, reading an infile the tests make. The plugin is not paced and,
# past the infile's end, returns stale data; so each case compares only the
# bytes the infile supplied, and none depends on how fast the plugin
# delivers. Included by ../CMakeLists.txt (Linux).
#
# The device, 'tavtest', is defined in a HOME of the tests' own, whose
# .asoundrc ALSA reads after its own configuration.
set(capture_home ${work}/capture-home)
set(capture_in ${work}/capture-in.raw)
file(WRITE ${capture_home}/.asoundrc
"pcm.tavtest {
    type file
    slave.pcm null
    file \"/dev/null\"
    infile \"${capture_in}\"
    format raw
}
")
set(capture_env HOME=${capture_home})
# 1,000,000 bytes: more than any case below records before its end.
add_test(NAME tavstream.make.capture-infile
    COMMAND tavstream_wavfile raw 1000000 ${capture_in})
set_tests_properties(tavstream.make.capture-infile PROPERTIES FIXTURES_SETUP capture TIMEOUT 30)

tavstream_case(capture.list-devices ENV ${capture_env}
    CHECKS --stdout "^ +[0-9]+  tavtest  \\(ALSA, up to [0-9]+ ch, [0-9]+ Hz by default\\)"
           --stderr-lines 0
    ARGS --list-devices)

# The Reader modes, and the sample formats a capture application asks for:
# the recording is the infile's first bytes, byte for byte.
foreach(mode read2 read event)
    tavstream_case(capture.${mode} FIXTURES capture ENV ${capture_env}
        CHECKS --stdout "^tavstream: capture from 'tavtest' \\(ALSA\\) -> capture-${mode}.wav$"
               --stdout "device +32000 frames \\(2.000 s\\) in 100 buffers; no input overflow"
               --stdout "ended +--duration reached$" --stdout "bytes written +64000 "
               --stdout "verdict +byte-exact: the output equals what the device delivered"
               --stderr-lines 0 --data-prefix capture-${mode}.wav ${capture_in} 64000
        ARGS --capture tavtest --duration 2 --reader ${mode} --output capture-${mode}.wav)
endforeach()
tavstream_case(capture.int24-stereo FIXTURES capture ENV ${capture_env}
    CHECKS --stdout "format +48000 Hz, 2 ch, Signed 24 bit PCM" --stdout "7680-byte blocks"
           --stdout "verdict +byte-exact" --data-prefix capture-int24.wav ${capture_in} 288000
    ARGS --capture=tavtest --sample-format int24 --channels 2 --rate 48000 --duration 1
         --output capture-int24.wav)
tavstream_case(capture.float32 FIXTURES capture ENV ${capture_env}
    CHECKS --stdout "format +22050 Hz, 1 ch, 32 bit float" --stdout "verdict +byte-exact"
           --data-prefix capture-float.wav ${capture_in} 88200
    ARGS --capture tavtest --sample-format float32 --rate 22050 --duration 1 --reader event
         --output capture-float.wav)

# --duration ends the capture whatever --block is: the device hands over no
# more than the duration, and the last write is a partial block.
tavstream_case(capture.duration-within-block FIXTURES capture ENV ${capture_env} TIMEOUT 30
    CHECKS --stdout "ended +--duration reached$" --stdout "bytes written +16000 "
           --stdout "verdict +byte-exact" --data-prefix capture-short.wav ${capture_in} 16000
    ARGS --capture tavtest --duration 0.5 --block 320000 --output capture-short.wav)

# A Reader that stalls while the device goes on: the device is not held
# back, laps the Reader, and the ring skips what it overwrote.
tavstream_case(capture.reader-stall-overrun FIXTURES capture ENV ${capture_env}
    CHECKS --stdout "bytes written +12800000 " --stdout "bytes skipped +[1-9][0-9]* "
           --stdout "free to overwrite unread bytes"
           --stdout "verdict +every byte of data is in its place"
           --stdout "library totals .*\\(TavGetStatus; they agree\\)$"
           --stdout-same "bytes skipped +([0-9]+) " "library totals .*, skipped ([0-9]+),"
    ARGS --capture tavtest --duration 400 --reader-stall 1500@1 --output capture-overrun.wav)

# What the device refuses, and a device that is not there.
tavstream_case(capture.bad.channels FIXTURES capture ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: the device 'tavtest' \\(ALSA\\) cannot record 16000 Hz, 200 ch, int16: Invalid number of channels \\(it records up to [0-9]+ channels"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-channels
    ARGS --capture tavtest --channels 200 --output bad.wav)
# A WAV file's 32-bit sizes hold about 3 hours of 48 kHz stereo float.
tavstream_case(capture.bad.duration-past-wav FIXTURES capture ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: bad value for --duration: more than the most a file of 32-bit sizes \\(WAV, AIFF\\) holds: 11185 s of 48000 Hz, 2 ch, 32 bit float$"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-duration-past-wav
    ARGS --capture tavtest --rate 48000 --channels 2 --sample-format float32 --duration 20000
         --output bad.wav)
tavstream_case(capture.bad.no-device FIXTURES capture ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: bad value for --capture: no input device is named 'no-such-device' \\(--list-devices lists them\\)$"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-no-device
    ARGS --capture no-such-device --output bad.wav)

# Ctrl-C, kill and a hang-up end a capture with its file written whole.
foreach(signal INT TERM HUP)
    add_test(NAME tavstream.capture.stop-by-${signal}
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture-stop-case SIG${signal}
            $<TARGET_FILE:tavstream_wavfile> ${capture_in} 64000
            $<TARGET_FILE:tavstream> --capture tavtest --block 16
        WORKING_DIRECTORY ${work})
    set_tests_properties(tavstream.capture.stop-by-${signal} PROPERTIES
        FIXTURES_REQUIRED capture ENVIRONMENT "${capture_env}" TIMEOUT 60)
endforeach()

# SIGKILL mid-capture: the pending file holds what was recorded, as a WAV
# file that readers read (its header follows its data as it grows); the old
# 0600 output it was to replace stays, and the pending file is 0600 too.
add_test(NAME tavstream.capture.kill
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture-kill-case --replace-mode 600
        $<TARGET_FILE:tavstream_wavfile> ${capture_in}
        $<TARGET_FILE:tavstream> -- --capture tavtest --channels 2 --rate 48000
        --sample-format float32
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.capture.kill PROPERTIES
    FIXTURES_REQUIRED capture ENVIRONMENT "${capture_env}" TIMEOUT 60)

# A device stuck in its read: Ctrl-C still ends the capture within the
# stop's deadline, with what it delivered written.
add_test(NAME tavstream.capture.stalled-device
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture-stall-case $<TARGET_FILE:tavstream_wavfile>
        $<TARGET_FILE:tavstream>
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.capture.stalled-device PROPERTIES TIMEOUT 60)
