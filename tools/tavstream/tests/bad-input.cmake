# Bad input: one line on stderr, exit code 2, the recording untouched, and
# nothing left in the folder the run writes to (each case has its own, two
# levels below ${work}).
# Included by ../CMakeLists.txt, which defines tavstream_case.

if(WIN32)
    set(bad_missing-file "${work}/no-such-file.wav" "cannot read input .*no-such-file.wav': no such file$")
    set(bad_not-a-wav "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" "cannot read input .*CMakeLists.txt': not a WAV file \\(tavstream for Windows reads WAV files only: RIFF WAVE with PCM or float samples\\)$")
    set(bad_unsupported "${work}/wav-ima-adpcm.wav" "unsupported sample format in .*wav-ima-adpcm.wav': WAV format tag 0x0011 ")
    set(bad_input-is-directory "${work}" "cannot read input .*: it is a directory$")
    set(bad_output-not-wav "--output;out.flac" "bad value for --output: cannot write '.flac' files \\(tavstream for Windows writes WAV files only: .wav\\)$")
    set(bad_unknown-option "--frobnicate" "unknown option '--frobnicate'")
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
    # Headers no WAV file can have, in tavstream's own words.
    set(bad_header-rate0 "${work}/bad-rate0.wav" "sample rate 0 in the header of '.*bad-rate0.wav'$")
    set(bad_header-rate-absurd "${work}/bad-rate-absurd.wav" "sample rate 4000000000 in the header of '.*bad-rate-absurd.wav': more bytes a second than a WAV header can state$")
    set(bad_header-channels0 "${work}/bad-channels0.wav" "0 channels in the header of '.*bad-channels0.wav'$")
    set(bad_header-align "${work}/bad-align3.wav" "block align 3 in the header of '.*bad-align3.wav': 1 channel of 16-bit samples takes 2 bytes$")
    # Places that are no file to replace, as the Linux build refuses them:
    # links that lead nowhere, in a loop or to a device (Wine sees the Unix
    # links the tests make), a device, a pipe, Windows' reserved device names
    # in any folder and with any extension, and the device namespace.
    set(bad_output-is-symlink "--output;${work}/places/victim-link.wav;${victim}" "bad value for --output: .*victim-link.wav' is the input ")
    set(bad_timeline-is-input "--timeline;${work}/victim-hardlink.wav;${victim}" "bad value for --timeline: .*victim-hardlink.wav' is the input ")
    set(bad_output-folder-is-file "--output;${victim}/out.wav" "cannot write output '.*victim.wav/out.wav': No such file or directory$")
    set(bad_timeline-is-directory "--timeline;.." "cannot write timeline '..': it is a directory$")
    set(bad_output-dangling-link "--output;${work}/places/dangling.wav" "cannot write output '.*dangling.wav': it is a symbolic link \\(or junction\\) to a file that does not exist$")
    set(bad_timeline-dangling-link "--timeline;${work}/places/dangling.wav" "cannot write timeline '.*dangling.wav': it is a symbolic link \\(or junction\\) to a file that does not exist$")
    set(bad_output-link-loop "--output;${work}/places/loop-a.wav" "cannot write output '.*loop-a.wav': too many levels of symbolic links$")
    set(bad_output-link-to-device "--output;${work}/places/null-link.wav" "cannot write output '.*null-link.wav': it is a device, not a regular file$")
    set(bad_output-is-device "--output;/dev/null" "cannot write output '/dev/null': it is a device, not a regular file$")
    set(bad_output-is-fifo "--output;${work}/places/fifo" "cannot write output '.*fifo': it is a pipe, not a regular file$")
    set(bad_output-nul "--output;NUL" "cannot write output 'NUL': 'NUL' is a device name on Windows \\(in any folder, with any extension\\), not a file$")
    set(bad_output-nul-wav "--output;sub\\nul.wav" "cannot write output 'sub.nul.wav': 'NUL' is a device name on Windows ")
    set(bad_output-com1 "--output;com1.wav" "cannot write output 'com1.wav': 'COM1' is a device name on Windows ")
    set(bad_timeline-con "--timeline;CON" "cannot write timeline 'CON': 'CON' is a device name on Windows ")
    set(bad_output-device-path "--output;//./pipe/tavstream" "cannot write output '//./pipe/tavstream': it is in the device namespace ")
    # Files this user may not replace: read-only (the attribute Wine gives a
    # file of mode 0444), and one with a second hard link.
    set(bad_output-read-only "--output;${work}/places/read-only.wav" "cannot write output '.*read-only.wav': it is read-only \\(its read-only attribute is set\\)$")
    set(bad_output-hard-linked "--output;${work}/places/linked.wav" "cannot write output '.*places/linked.wav': it has 1 other hard link, which would keep the old content: tavstream replaces the file whole \\(remove the link or write to another file\\)$")
    # Numbers are decimal; a stream of no frames is no stream.
    set(bad_duration-hex "--duration;0x10" "bad value for --duration: '0x10' \\(expected decimal seconds from 0 to 86400\\)$")
    set(bad_duration-below-frame "--duration;0.00001" "bad value for --duration: 1e-05 s is shorter than one frame at 16000 Hz ")
    foreach(case missing-file not-a-wav unsupported input-is-directory output-not-wav unknown-option
            output-is-input-case output-is-input-spelling output-is-input-drive output-is-hardlink
            timeline-is-output output-is-directory output-folder-missing timeline-folder-missing
            stall-past-end header-rate0 header-rate-absurd header-channels0 header-align
            output-dangling-link timeline-dangling-link output-link-loop output-link-to-device
            output-is-device output-is-fifo output-nul output-nul-wav output-com1 timeline-con
            output-device-path output-read-only output-hard-linked duration-hex
            duration-below-frame output-is-symlink timeline-is-input output-folder-is-file
            timeline-is-directory)
        list(GET bad_${case} -1 message)
        list(REMOVE_AT bad_${case} -1)
        tavstream_case(bad.${case}
            FIXTURES file.wav-ima-adpcm file.victim file.bad-rate0 file.bad-rate-absurd
                     file.bad-channels0 file.bad-align3 file.places
            CHECKS --rc 2 --stderr "^tavstream: ${message}" --stderr-lines 1
                   --unchanged ${victim} --in-empty-dir ${work}/bad/${case}
            ARGS --output bad-${case}.wav --timeline bad-${case}.svg ${bad_${case}})
    endforeach()
else()
    set(bad_missing-file "${work}/no-such-file.wav" "cannot read input .*no-such-file.wav': no such file$")
    set(bad_not-audio "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" "cannot read input ")
    set(bad_directory "${work}" "cannot read input .*: it is a directory$")
    set(bad_unsupported "${input_wav-ima-adpcm}" "unsupported sample format")
    set(bad_unknown-option "--frobnicate" "unknown option '--frobnicate'")
    set(bad_block-text "--block;abc" "bad value for --block: 'abc'")
    set(bad_block-zero "--block;0" "bad value for --block: '0'")
    set(bad_block-half-frame "--block;641" "bad value for --block: 641 is not a whole number")
    set(bad_block-missing "--block" "missing value for --block")
    set(bad_reader "--reader;fast" "bad value for --reader: 'fast'")
    set(bad_pause-without-at "--writer-pause;300" "bad value for --writer-pause: '300'")
    set(bad_stall-text "--reader-stall;x@1" "bad value for --reader-stall: 'x'")
    set(bad_duration "--duration;-1" "bad value for --duration")
    set(bad_duration-with-file "--duration;2;${input_wav16-stereo}" "--duration applies to the built-in signal and to --capture, not to an input file$")
    set(bad_capture-with-input "--capture;dev;${input_wav16-stereo}" "--capture records from a device: it takes no INPUT file ")
    set(bad_capture-writer-pause "--capture;--writer-pause;100@1" "--writer-pause applies to a file or the built-in signal, not to --capture")
    set(bad_capture-realtime "--capture=dev;--realtime" "--realtime applies to a file or the built-in signal, not to --capture")
    set(bad_rate-without-capture "--rate;48000" "--rate, --channels and --sample-format apply to --capture only$")
    set(bad_sample-format "--capture;--sample-format;int8" "bad value for --sample-format: 'int8' \\(expected int16, int24, int32 or float32\\)$")
    set(bad_two-inputs "a.wav;b.wav" "more than one input file")
    set(bad_flag-value "--realtime=yes" "--realtime takes no value")
    # The input named as an output, however it is named (the case's folder is
    # two levels below ${work}).
    set(bad_output-is-input "--output;${victim};${victim}" "bad value for --output: '.*/victim.wav' is the input '.*/victim.wav', which would be overwritten$")
    set(bad_output-is-input-relative "--output;.././../victim.wav;${victim}" "bad value for --output: '.././../victim.wav' is the input ")
    set(bad_output-is-symlink "--output;${work}/victim-symlink.wav;${victim}" "bad value for --output: .*victim-symlink.wav' is the input ")
    set(bad_output-is-hardlink "--output;${work}/victim-hardlink.wav;${victim}" "bad value for --output: .*victim-hardlink.wav' is the input ")
    set(bad_timeline-is-input "--timeline;${work}/victim-hardlink.wav;${victim}" "bad value for --timeline: .*victim-hardlink.wav' is the input ")
    set(bad_timeline-is-output "--output;out.wav;--timeline;./out.wav" "bad value for --timeline: './out.wav' is the --output 'out.wav'")
    # Outputs that cannot be written, refused before anything streams, with the
    # system's reason.
    set(bad_output-folder-missing "--output;no-dir/out.wav" "cannot write output 'no-dir/out.wav': No such file or directory$")
    set(bad_output-folder-is-file "--output;${victim}/out.wav" "cannot write output '.*victim.wav/out.wav': Not a directory$")
    set(bad_output-is-directory "--output;." "cannot write output '.': it is a directory$")
    set(bad_output-is-fifo "--output;${work}/fifo" "cannot write output '.*fifo': it is not a regular file$")
    set(bad_output-is-device "--output;/dev/null" "cannot write output '/dev/null': it is not a regular file$")
    set(bad_output-in-proc "--output;/proc/self/fd/1" "cannot write output '/proc/self/fd/1': it is in /proc, not a regular file$")
    set(bad_output-link-into-proc "--output;${work}/stdout-link.wav" "cannot write output '.*stdout-link.wav': it leads to '/proc/self/fd/1' in /proc, not to a regular file$")
    set(bad_output-dangling-link "--output;${work}/dangling.wav" "cannot write output '.*dangling.wav': it is a symbolic link to 'no-such-file.wav', which does not exist$")
    set(bad_timeline-dangling-link "--timeline;${work}/dangling.wav" "cannot write timeline '.*dangling.wav': it is a symbolic link to 'no-such-file.wav', which does not exist$")
    set(bad_timeline-folder-missing "--timeline;no-dir/t.svg" "cannot write timeline 'no-dir/t.svg': No such file or directory$")
    set(bad_timeline-is-directory "--timeline;.." "cannot write timeline '..': it is a directory$")
    # Faults the stream never gets to (the built-in signal lasts 10 s, the
    # recording 2 s).
    set(bad_pause-past-end "--writer-pause;100@10" "bad value for --writer-pause: 100@10 is past the end of the stream \\(10.000 s of audio\\)$")
    set(bad_stall-past-end "--reader-stall;100@2.5;${victim}" "bad value for --reader-stall: 100@2.5 is past the end of the stream \\(2.000 s of audio\\)$")
    # Headers no WAV file can have, in tavstream's own words.
    set(bad_header-rate0 "${work}/bad-rate0.wav" "sample rate 0 in the header of '.*bad-rate0.wav'$")
    set(bad_header-rate-absurd "${work}/bad-rate-absurd.wav" "sample rate 4000000000 in the header of '.*bad-rate-absurd.wav': more bytes a second than a WAV header can state$")
    set(bad_header-channels0 "${work}/bad-channels0.wav" "0 channels in the header of '.*bad-channels0.wav'$")
    set(bad_header-align "${work}/bad-align3.wav" "block align 3 in the header of '.*bad-align3.wav': 1 channel of 16-bit samples takes 2 bytes$")
    # What libsndfile cannot read, in tavstream's words rather than its own
    # ("No 'data' chunk marker", "Unspecified internal error", ...).
    set(bad_header-data-first "${work}/bad-data-first.wav" "no format chunk \\('fmt '\\) before the data in the header of '.*bad-data-first.wav'$")
    set(bad_header-ext-adpcm "${work}/ext-adpcm.wav" "unsupported sample format in '.*ext-adpcm.wav': WAVE_FORMAT_EXTENSIBLE holding format tag 0x0002 \\(tavstream carries ")
    set(bad_header-float16 "${work}/float16.wav" "unsupported sample format in '.*float16.wav': 16-bit float \\(tavstream carries ")
    set(bad_header-pcm33 "${work}/pcm33.wav" "unsupported sample format in '.*pcm33.wav': 33-bit PCM \\(")
    set(bad_header-pcm64 "${work}/pcm64.wav" "unsupported sample format in '.*pcm64.wav': 64-bit PCM \\(")
    set(bad_header-channels-2000 "${work}/channels-2000.wav" "2000 channels in the header of '.*channels-2000.wav': libsndfile, which reads it, takes at most 1024 channels$")
    # Numbers are decimal; a stream of no frames is no stream.
    set(bad_duration-hex "--duration;0x10" "bad value for --duration: '0x10' \\(expected decimal seconds from 0 to 86400\\)$")
    set(bad_duration-exponent "--duration;1e1" "bad value for --duration: '1e1' ")
    set(bad_block-signed "--block;+640" "bad value for --block: '\\+640' \\(expected a whole number ")
    set(bad_duration-below-frame "--duration;0.00001" "bad value for --duration: 1e-05 s is shorter than one frame at 16000 Hz \\(0.000063 s\\)$")
    set(bad_capture-duration-below-frame "--capture;--rate;48000;--duration;0.00002" "bad value for --duration: 2e-05 s is shorter than one frame at 48000 Hz ")
    # Outputs this user may not replace: the hard-linked one as root too,
    # the others in files/cases.cmake (they need a user whom modes bind).
    set(bad_output-link-loop "--output;${work}/places/loop-a.wav" "cannot write output '.*loop-a.wav': too many levels of symbolic links$")
    set(bad_output-link-to-device "--output;${work}/places/null-link.wav" "cannot write output '.*null-link.wav': it is not a regular file$")
    set(bad_output-hard-linked "--output;${work}/places/linked.wav" "cannot write output '.*places/linked.wav': it has 1 other hard link, which would keep the old content: tavstream replaces the file whole \\(remove the link or write to another file\\)$")
    foreach(case missing-file not-audio directory unsupported unknown-option block-text block-zero
            block-half-frame block-missing reader pause-without-at stall-text duration
            duration-with-file capture-with-input capture-writer-pause capture-realtime
            rate-without-capture sample-format two-inputs flag-value output-is-input output-is-input-relative
            output-is-symlink output-is-hardlink timeline-is-input timeline-is-output
            output-folder-missing output-folder-is-file output-is-directory output-is-fifo
            output-is-device output-in-proc output-link-into-proc output-dangling-link
            timeline-dangling-link
            timeline-folder-missing timeline-is-directory pause-past-end stall-past-end
            header-rate0 header-rate-absurd header-channels0 header-align
            header-data-first header-ext-adpcm header-float16 header-pcm33 header-pcm64
            header-channels-2000 duration-hex duration-exponent block-signed
            duration-below-frame capture-duration-below-frame output-link-loop
            output-link-to-device output-hard-linked)
        list(GET bad_${case} -1 message)
        list(REMOVE_AT bad_${case} -1)
        tavstream_case(bad.${case}
            FIXTURES file.wav-ima-adpcm file.wav16-stereo file.victim file.bad-rate0
                     file.bad-rate-absurd file.bad-channels0 file.bad-align3
                     file.bad-data-first file.ext-adpcm file.float16 file.pcm33 file.pcm64
                     file.channels-2000 file.places
            CHECKS --rc 2 --stderr "^tavstream: ${message}" --stderr-lines 1
                   --unchanged ${victim} --in-empty-dir ${work}/bad/${case}
            ARGS --output bad-${case}.wav --timeline bad-${case}.svg ${bad_${case}})
    endforeach()
    tavstream_case(bad.output-container
        CHECKS --rc 2 --stderr "^tavstream: cannot write .*Signed 16 bit PCM into 'bad-out.ogg': OGG .* files cannot hold it" --stderr-lines 1
               --in-empty-dir ${work}/bad/output-container
        ARGS --output bad-out.ogg)
    # Three containers use .wav: the list names it once.
    tavstream_case(bad.output-extension
        CHECKS --rc 2 --stderr "^tavstream: bad value for --output: unknown file extension '.xyz' \\(known: .*wav"
               --stderr-not "[ (]([a-z0-9]+),( [a-z0-9]+,)* \\1[,)]"
               --stderr-lines 1 --in-empty-dir ${work}/bad/output-extension
        ARGS --output bad-out.xyz)
endif()
