# The sample formats tavstream carries, in and out.
# Included by ../CMakeLists.txt, which defines tavstream_case.

# Inputs whose header no WAV file can have, or that libsndfile cannot read
# (bad-input.cmake refuses them), and inputs whose data ends in a partial
# frame, made by the helper that knows WAV by itself.
foreach(kind bad-rate0 bad-rate-absurd bad-channels0 bad-align3 partial-mono partial-stereo
        bad-data-first ext-adpcm float16 pcm33 pcm64 channels-2000)
    add_test(NAME tavstream.make.${kind}
        COMMAND ${emulator} $<TARGET_FILE:tavstream_wavfile> make ${kind} ${work}/${kind}.wav)
    set_tests_properties(tavstream.make.${kind} PROPERTIES FIXTURES_SETUP file.${kind} TIMEOUT 30)
endforeach()
# The partial frame is not streamed: a warning says so, and the verdict says
# what the output holds rather than byte-exact.
set(partial_mono 1000 "1 byte after its last whole frame \\(of 2 bytes\\) is not streamed"
                 "the 1 byte of the input's partial last frame is not in it")
set(partial_stereo 1000 "3 bytes after its last whole frame \\(of 4 bytes\\) are not streamed"
                   "the 3 bytes of the input's partial last frame are not in it")
foreach(case mono stereo)
    list(GET partial_${case} 0 bytes)
    list(GET partial_${case} 1 warning)
    list(GET partial_${case} 2 verdict)
    tavstream_case(file.partial-frame.${case} FIXTURES file.partial-${case}
        CHECKS --stderr "^tavstream: warning: input '.*partial-${case}.wav' ends in a partial frame: ${warning}$"
               --stderr-lines 1 --stdout "bytes written +${bytes} "
               --stdout "verdict +not byte-exact: the output holds every whole frame of the input, byte for byte; ${verdict}$"
        ARGS --output partial-${case}-out.wav ${work}/partial-${case}.wav)
endforeach()

if(WIN32)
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
    # Frames of 32 KiB: buffers are sized in bytes, so frames of any size
    # stream (a block is one frame).
    add_test(NAME tavstream.make.wav16-wide
        COMMAND ${emulator} $<TARGET_FILE:tavstream_wavfile> make wav16-wide ${work}/wav16-wide.wav)
    set_tests_properties(tavstream.make.wav16-wide PROPERTIES FIXTURES_SETUP file.wav16-wide TIMEOUT 30)
    tavstream_case(file.wav16-wide FIXTURES file.wav16-wide
        CHECKS --stdout "verdict +byte-exact" --stdout "8000 Hz, 16384 ch, Signed 16 bit PCM"
               --stdout "32768-byte blocks" --same ${work}/wav16-wide.wav wav16-wide-out.wav
        ARGS --output wav16-wide-out.wav ${work}/wav16-wide.wav)
    tavstream_case(file.wav8-3ch.read2 FIXTURES file.wav8-3ch
        CHECKS --stdout "verdict +byte-exact" --stdout "8000 Hz, 3 ch, Unsigned 8 bit PCM"
               --stdout "636-byte blocks" --same ${work}/wav8-3ch.wav wav8-3ch-out.wav
        ARGS --output wav8-3ch-out.wav ${work}/wav8-3ch.wav)
    # Written as plain WAVE_FORMAT_PCM: the verdict says so.
    tavstream_case(file.wav32-ext.event FIXTURES file.wav32-ext
        CHECKS --stdout "verdict +samples byte-exact: .*; the format tag is now WAVE_FORMAT_PCM where the input's was WAVE_FORMAT_EXTENSIBLE$"
               --stdout "44100 Hz, 2 ch, Signed 32 bit PCM"
               --same ${work}/wav32-ext.wav wav32-ext-out.wav
        ARGS --reader event --output wav32-ext-out.wav ${work}/wav32-ext.wav)
    # A name with a colon (on NTFS a file's named stream) is a WAV file too,
    # and the verdict says the same.
    tavstream_case(file.wav32-ext.stream-name FIXTURES file.wav32-ext
        CHECKS --stdout "verdict +samples byte-exact: .*; the format tag is now WAVE_FORMAT_PCM where the input's was WAVE_FORMAT_EXTENSIBLE$"
               --same ${work}/wav32-ext.wav wav32-ext-out.b:c
        ARGS --output wav32-ext-out.b:c ${work}/wav32-ext.wav)
else()
    # Files the tests make: each sample format tavstream carries, through each
    # Reader mode, and back out in the same format (the FLAC one as FLAC).
    foreach(kind wav16-stereo flac24 wav-float aiff8 wav-ima-adpcm rf64-16)
        set(extension wav)
        if(kind STREQUAL "flac24")
            set(extension flac)
        elseif(kind STREQUAL "aiff8")
            set(extension aiff)
        endif()
        add_test(NAME tavstream.make.${kind}
            COMMAND tavstream_testfile make ${kind} ${work}/${kind}.${extension})
        set_tests_properties(tavstream.make.${kind} PROPERTIES FIXTURES_SETUP file.${kind} TIMEOUT 30)
        set(input_${kind} ${work}/${kind}.${extension})
    endforeach()

    tavstream_case(file.wav16-stereo.read2 FIXTURES file.wav16-stereo
        CHECKS --stdout "verdict +byte-exact" --stdout "44100 Hz, 2 ch"
               --same ${input_wav16-stereo} wav16-stereo-out.wav
        ARGS --output wav16-stereo-out.wav ${input_wav16-stereo})
    tavstream_case(file.flac24.event FIXTURES file.flac24
        CHECKS --stdout "verdict +byte-exact" --same ${input_flac24} flac24-out.flac
        ARGS --reader event --output flac24-out.flac ${input_flac24})
    tavstream_case(file.wav-float.read FIXTURES file.wav-float
        CHECKS --stdout "verdict +byte-exact" --same ${input_wav-float} wav-float-out.wav
        ARGS --reader read --block 4000 --output wav-float-out.wav ${input_wav-float})
    # 6-byte frames: the default block is the largest whole number of frames in
    # 640 bytes.
    tavstream_case(file.aiff8.read2 FIXTURES file.aiff8
        CHECKS --stdout "verdict +byte-exact" --stdout "636-byte blocks"
               --same ${input_aiff8} aiff8-out.aiff
        ARGS --output aiff8-out.aiff ${input_aiff8})
    # RF64 written as RIFF: the verdict says so.
    tavstream_case(file.rf64 FIXTURES file.rf64-16
        CHECKS --stdout "verdict +samples byte-exact: .*; the file is now RIFF where the input's was RF64(;|$)"
               --same ${input_rf64-16} rf64-out.wav
        ARGS --output rf64-out.wav ${input_rf64-16})
endif()

# 12-bit samples in 16-bit containers (WAVE_FORMAT_EXTENSIBLE, both builds):
# the samples come back byte for byte, and the verdict says what the output's
# header no longer says.
add_test(NAME tavstream.make.wav12-ext
    COMMAND ${emulator} $<TARGET_FILE:tavstream_wavfile> make wav12-ext ${work}/wav12-ext.wav)
set_tests_properties(tavstream.make.wav12-ext PROPERTIES FIXTURES_SETUP file.wav12-ext TIMEOUT 30)
tavstream_case(file.wav12-ext FIXTURES file.wav12-ext
    CHECKS --stdout "verdict +samples byte-exact: the output's samples equal the input's byte for byte; the header now says 16 bits where the input's said 12; the format tag is now WAVE_FORMAT_PCM where the input's was WAVE_FORMAT_EXTENSIBLE$"
           --stdout "16000 Hz, 1 ch, Signed 16 bit PCM"
    ARGS --output wav12-ext-out.wav ${work}/wav12-ext.wav)

# An input with no frame: nothing is compared, and nothing is called
# byte-exact.
add_test(NAME tavstream.make.wav16-empty
    COMMAND ${emulator} $<TARGET_FILE:tavstream_wavfile> make wav16-empty ${work}/wav16-empty.wav)
set_tests_properties(tavstream.make.wav16-empty PROPERTIES FIXTURES_SETUP file.wav16-empty TIMEOUT 30)
tavstream_case(file.empty FIXTURES file.wav16-empty
    CHECKS --rc 1 --stdout "verdict +NOTHING streamed: the input holds no whole frame; the output holds none$"
    ARGS --output empty-out.wav ${work}/wav16-empty.wav)
