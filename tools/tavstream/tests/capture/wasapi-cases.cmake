# Live capture on Windows, under Wine, with no sound card: WASAPI shared mode
# through Wine's ALSA driver, from ALSA's file plugin reading an infile the
# tests make (the Linux cases are cases.cmake). Included by ../CMakeLists.txt
# (Windows).
#
# Nothing of the user's is touched: the cases run in a Wine prefix of their
# own (BEXO_WINEPREFIX), whose registry names the tests' ALSA PCMs as inputs,
# and ALSA reads the .asoundrc of a HOME of their own, given to the Wine
# process alone. Wine discards one client buffer of input when a stream
# starts, so a recording is the slice of the infile that begins a buffer in:
# each case finds it (data-slice) and checks that the data is that slice,
# unbroken. Wine delivers faster than real time (2 s of audio in about
# 0.6 s), the plugin not at all paced: no case depends on the pace.
# What a real device does and Wine's never does (a SILENT packet, a
# discontinuity, a device removed, a device stuck in GetNextPacketSize that
# the capture's bounded stop gets past), with a capture client of the
# test's own, and the regrouping of packets into blocks.
set(tavstream_source ${PROJECT_SOURCE_DIR}/tools/tavstream)
add_executable(tavstream_wasapi_tests ${CMAKE_CURRENT_LIST_DIR}/WasapiPacketsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BoundedStopTest.cpp ${tavstream_source}/capture/BoundedStop.cpp
    ${tavstream_source}/capture/WasapiPackets.cpp ${tavstream_source}/capture/PacketBlocks.cpp
    ${tavstream_source}/capture/WasapiError.cpp ${tavstream_source}/audio/AudioFormat.cpp)
target_include_directories(tavstream_wasapi_tests PRIVATE ${tavstream_source})
target_link_libraries(tavstream_wasapi_tests PRIVATE GTest::gtest_main Threads::Threads)
bexo_warnings(tavstream_wasapi_tests)
bexo_add_gtest(tavstream_wasapi_tests)

set(capture_prefix ${work}/capture-wine)
set(capture_home ${work}/capture-home)
set(capture_in ${work}/capture-in.raw)
# Without a default PCM every open prints ALSA's errors. tavint16 records
# 16-bit samples only: what it refuses.
file(WRITE ${capture_home}/.asoundrc
"pcm.!default { type null }
pcm.tavtest {
    type file
    slave.pcm null
    file \"/dev/null\"
    infile \"${capture_in}\"
    format raw
}
pcm.tavint16 {
    type linear
    slave { pcm null format S16_LE }
}
")
set(capture_env BEXO_WINEPREFIX=${capture_prefix} HOME=${capture_home})
add_test(NAME tavstream.make.capture-prefix
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-capture-prefix "tavtest\\0tavint16"
        $<TARGET_FILE:tavstream> ${emulator})
# After the infile: the prefix's first listing must find every PCM.
set_tests_properties(tavstream.make.capture-prefix PROPERTIES
    FIXTURES_SETUP capture-prefix FIXTURES_REQUIRED capture ENVIRONMENT "${capture_env}"
    TIMEOUT 300)
# 4,000,000 bytes: more than any case below records, a buffer in, before its
# end (past it the plugin returns stale data).
# Every case below needs it, not only those that record: until the file is
# there ALSA cannot open tavtest, and Wine lists no such device.
add_test(NAME tavstream.make.capture-infile
    COMMAND ${emulator} $<TARGET_FILE:tavstream_wavfile> raw 4000000 ${capture_in})
set_tests_properties(tavstream.make.capture-infile PROPERTIES FIXTURES_SETUP capture TIMEOUT 30)

tavstream_case(capture.list-devices FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --stdout "^ +[0-9]+  In: tavtest  \\(WASAPI, shared mode [0-9]+ Hz, [0-9]+ ch, [0-9]+ bit (PCM|float)\\)"
           --stdout "  \\[default\\]$" --stderr-lines 0
    ARGS --list-devices)

# The Reader modes, and the sample formats a capture application asks for:
# each recording is one slice of the infile, byte for byte, in whole
# blocks, from a client buffer of 40 ms or less.
foreach(mode read2 read event)
    tavstream_case(capture.${mode} FIXTURES capture capture-prefix ENV ${capture_env}
        CHECKS --stdout "^tavstream: capture from 'In: tavtest' \\(WASAPI\\) -> capture-${mode}.wav$"
               --stdout "device +32000 frames \\(2.000 s\\) in 100 buffers; no input overflow"
               --stdout "ended +--duration reached$" --stdout "bytes written +64000 "
               --stdout "writer +640-byte blocks, written by the capture thread .*\\(WASAPI shared mode, [0-9]+-frame buffer, ([1-3]?[0-9]\\.[0-9]|40\\.0) ms\\)"
               --stdout "library totals .*\\(TavGetStatus; they agree\\)$"
               --stdout "verdict +byte-exact: the output equals what the device delivered"
               --stderr-lines 0 --data-slice capture-${mode}.wav ${capture_in} 64000
        ARGS --capture tavtest --duration 2 --reader ${mode} --output capture-${mode}.wav)
endforeach()
tavstream_case(capture.int24-stereo FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --stdout "format +48000 Hz, 2 ch, Signed 24 bit PCM" --stdout "7680-byte blocks"
           --stdout "device +48000 frames \\(1.000 s\\) in 50 buffers"
           --stdout "verdict +byte-exact" --data-slice capture-int24.wav ${capture_in} 288000
    ARGS --capture=tavtest --sample-format int24 --channels 2 --rate 48000 --duration 1
         --output capture-int24.wav)
tavstream_case(capture.float32 FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --stdout "format +22050 Hz, 1 ch, 32 bit float" --stdout "verdict +byte-exact"
           --stdout "library totals .*\\(TavGetStatus; they agree\\)$"
           --data-slice capture-float.wav ${capture_in} 88200
    ARGS --capture tavtest --sample-format float32 --rate 22050 --duration 1 --reader event
         --output capture-float.wav)
# Blocks longer than the client's buffer, made of several packets, and a
# --duration that ends inside a block: the last Write is cut to it. The
# device named by its whole name.
tavstream_case(capture.long-blocks FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --stdout "4800-byte blocks" --stdout "device +16000 frames \\(1.000 s\\) in 7 buffers"
           --stdout "bytes written +32000 " --stdout "verdict +byte-exact"
           --data-slice capture-long-blocks.wav ${capture_in} 32000
    ARGS --capture "In: tavtest" --block 4800 --duration 1 --output capture-long-blocks.wav)
# No DEVICE: the default capture endpoint (here ALSA's null PCM: silence).
tavstream_case(capture.default-device FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --stdout "^tavstream: capture from 'In: default' \\(WASAPI\\) -> capture-default.wav$"
           --stdout "device +1600 frames \\(0.100 s\\)" --stdout "verdict +byte-exact"
    ARGS --capture --duration 0.1 --output capture-default.wav)

# A Reader that stalls while the device goes on: the device is not held
# back, laps the Reader, and the ring skips what it overwrote. At the
# highest rate, so that the ring's 5,760,000 bytes are lapped in a second
# of audio; a stall still going at the end is cut short.
tavstream_case(capture.reader-stall-overrun FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --stdout "bytes written +18432000 " --stdout "bytes skipped +[1-9][0-9]* "
           --stdout "free to overwrite unread bytes"
           --stdout "verdict +every byte of data is in its place"
           --stdout "library totals .*\\(TavGetStatus; they agree\\)$"
           --stdout-same "bytes skipped +([0-9]+) " "library totals .*, skipped ([0-9]+),"
    ARGS --capture tavtest --rate 768000 --channels 2 --sample-format float32 --duration 3
         --reader-stall 2500@0.5 --output capture-overrun.wav)

# What the device refuses, and devices that are not there: one line, exit
# code 2, no file.
tavstream_case(capture.bad.format FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: the device 'In: tavint16' \\(WASAPI\\) cannot record 16000 Hz, 1 ch, float32: AUDCLNT_E_UNSUPPORTED_FORMAT \\(0x88890008\\) \\(its shared-mode format is [0-9]+ Hz, [0-9]+ ch, 16 bit PCM\\)$"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-format
    ARGS --capture tavint16 --sample-format float32 --output bad.wav)
tavstream_case(capture.bad.no-device FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: bad value for --capture: no input device is named 'no-such-device' \\(--list-devices lists them\\)$"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-no-device
    ARGS --capture no-such-device --output bad.wav)
tavstream_case(capture.bad.no-number FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: bad value for --capture: there is no input device 99 \\(--list-devices lists them\\)$"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-no-number
    ARGS --capture 99 --output bad.wav)
tavstream_case(capture.bad.ambiguous FIXTURES capture capture-prefix ENV ${capture_env}
    CHECKS --rc 2 --stderr "^tavstream: bad value for --capture: 'tav' names several input devices: 'In: tav"
           --stderr-lines 1 --in-empty-dir ${work}/bad/capture-ambiguous
    ARGS --capture tav --output bad.wav)

# No capture device at all: ALSA's PCMs open no card (a machine with a sound
# card of its own skips these: Wine would find it).
set(capture_none_home ${work}/capture-none-home)
file(WRITE ${capture_none_home}/.asoundrc
"pcm.!default { type hw card 31 }
pcm.tavtest { type hw card 31 }
pcm.tavint16 { type hw card 31 }
")
set(unless_sound_card ${CMAKE_CURRENT_LIST_DIR}/unless-sound-card)
add_test(NAME tavstream.capture.bad.none
    COMMAND ${unless_sound_card} ${CMAKE_CURRENT_SOURCE_DIR}/run-case --rc 2
        --stderr "^tavstream: no audio input device: IMMDeviceEnumerator::GetDefaultAudioEndpoint failed: E_NOTFOUND \\(0x80070490\\) \\(--list-devices lists what there is\\)$"
        --stderr-lines 1 --in-empty-dir ${work}/bad/capture-none
        -- ${emulator} $<TARGET_FILE:tavstream> --capture --output bad.wav
    WORKING_DIRECTORY ${work})
add_test(NAME tavstream.capture.list-none
    COMMAND ${unless_sound_card} ${CMAKE_CURRENT_SOURCE_DIR}/run-case --stdout "^  none$"
        --stderr-lines 0 -- ${emulator} $<TARGET_FILE:tavstream> --list-devices
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.capture.bad.none tavstream.capture.list-none PROPERTIES
    FIXTURES_REQUIRED capture-prefix SKIP_RETURN_CODE 77 TIMEOUT 60
    ENVIRONMENT "BEXO_WINEPREFIX=${capture_prefix};HOME=${capture_none_home}")

# Ctrl-C ends a capture with its file written whole.
add_test(NAME tavstream.capture.stop-by-INT
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture-stop-case ${tool_emulator} --slice SIGINT
        $<TARGET_FILE:tavstream_wavfile> ${capture_in} 3200
        ${emulator} $<TARGET_FILE:tavstream> --capture tavtest
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.capture.stop-by-INT PROPERTIES
    FIXTURES_REQUIRED "capture;capture-prefix" ENVIRONMENT "${capture_env}" TIMEOUT 60)

# SIGKILL mid-capture: the pending file holds what was recorded, as a WAV
# file that readers read.
add_test(NAME tavstream.capture.kill
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture-kill-case ${tool_emulator} --slice
        $<TARGET_FILE:tavstream_wavfile> ${capture_in}
        ${emulator} $<TARGET_FILE:tavstream> -- --capture tavtest --channels 2 --rate 48000
        --sample-format float32
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.capture.kill PROPERTIES
    FIXTURES_REQUIRED "capture;capture-prefix" ENVIRONMENT "${capture_env}" TIMEOUT 60)
