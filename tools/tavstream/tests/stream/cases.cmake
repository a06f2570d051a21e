# The cases that stream the built-in signal, the same on both platforms.
# Included by ../CMakeLists.txt, which defines tavstream_case.

# The built-in signal in every Reader mode, byte for byte; nothing on stderr
# when it is not a terminal or a console (no progress bar in a pipe). The
# library's own totals (TavGetStatus) count what tavstream counted.
set(library_totals "library totals +written ([0-9]+), read ([0-9]+), silence ([0-9]+)[^,]*, skipped ([0-9]+), discarded 0, truncated 0 \\(TavGetStatus; they agree\\)$")
foreach(mode read2 read event)
    tavstream_case(default.${mode}
        CHECKS --stdout "verdict +byte-exact" --stdout "bytes read +320000 " --stderr-lines 0
               --stdout "library totals +written 320000, read 320000, silence 0, skipped 0, discarded 0, truncated 0 "
               --stdout "${library_totals}" --file default-${mode}.wav
        ARGS --reader ${mode} --output default-${mode}.wav)
endforeach()

tavstream_case(default.realtime
    CHECKS --stdout "verdict +byte-exact" --stdout "paced at the stream's byte rate"
    ARGS --realtime --duration 1 --reader event --output realtime.wav)

# --duration ends a paced run whatever --block is: the one Write is a
# partial block.
tavstream_case(default.duration-within-block TIMEOUT 30
    CHECKS --stdout "bytes written +16000 " --stdout "verdict +byte-exact"
    ARGS --realtime --duration 0.5 --block 320000 --output duration-block.wav)

# Faults. A Writer pause gives a Read2 Reader paced silence and leaves the
# data in order; the event-driven Reader loses its notify event at the stop
# but waits out the pause, so its output is the input byte for byte.
tavstream_case(fault.writer-pause.read2
    CHECKS --stdout "silence bytes +[1-9][0-9]* " --stdout "1 of 1 Writer pauses"
           --stdout "bytes read +320000 "
           --stdout "verdict +every byte of data is in its place.*not byte-exact: [0-9]+ bytes of silence added$"
           --stdout "${library_totals}"
           --stdout-same "silence bytes +([0-9]+) " "library totals .*, silence ([0-9]+),"
    ARGS --writer-pause 300@2 --output pause-read2.wav)
tavstream_case(fault.writer-pause.event
    CHECKS --stdout "silence bytes +0 " --stdout "notify event +dropped"
           --stdout "verdict +byte-exact: .*\\(the faults cost no byte\\)"
    ARGS --reader event --writer-pause 200@1 --output pause-event.wav)
# A Reader stall under 180 s of lag: it catches up, nothing lost.
tavstream_case(fault.reader-stall.catch-up
    CHECKS --stdout "bytes skipped +0 " --stdout "bytes read +320000 "
    ARGS --reader read --reader-stall 300@2 --output stall-catch-up.wav)
# A stall while a fast Writer writes 400 s: the Writer laps the Reader, and
# the overrun repair skips what was overwritten, as TavRead2Ex reports it
# (read2) and as the change in TavGetStatus's totals tells it (read). Every
# byte the Writer wrote is read or skipped, and the library counted the
# same.
foreach(mode read2 read)
    tavstream_case(fault.reader-stall.overrun.${mode}
        CHECKS --stdout "bytes written +12800000 " --stdout "bytes skipped +[1-9][0-9]* "
               --stdout "verdict +every byte of data is in its place"
               --stdout "${library_totals}"
               --stdout-same "bytes skipped +([0-9]+) " "library totals .*, skipped ([0-9]+),"
               --stdout-same "bytes read +([0-9]+) " "library totals .*, read ([0-9]+),"
               --stdout-same "bytes written +([0-9]+) " "library totals +written ([0-9]+),"
               --file-has overrun-${mode}.svg "overrun: unread bytes overwritten"
        ARGS --reader ${mode} --duration 400 --reader-stall 1500@1 --output overrun-${mode}.wav
             --timeline overrun-${mode}.svg)
endforeach()

# --output - is live, and a stalled reader of it does not hold Ctrl-C up.
add_test(NAME tavstream.stdout.live
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/stdout-live-case ${emulator} $<TARGET_FILE:tavstream>
    WORKING_DIRECTORY ${work})
set_tests_properties(tavstream.stdout.live PROPERTIES TIMEOUT 90)
