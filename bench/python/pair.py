#!/usr/bin/env python3
"""What the Python package's objects cost beside raw ctypes calls: one
640-byte block written and read back, on one thread (the main thread, as a
Reader host's loop runs), no logger.

  raw       bexotav.library().Write + .TavRead2Ex: the exports as ctypes
            declares them, into a preallocated buffer and TavReadInfo
  objects   Writer.write(bytes) + Reader.read2_into(bytearray)
  numpy     Writer.write(ndarray) + Reader.read2_into(ndarray)
  module    bexotav.write + bexotav.read2 (a new bytes object per read)

The variants run in turns, many rounds each, so that the machine's load
falls on all of them alike; each is given as the median of its rounds, and
as a multiple of raw. Loads bexotav as Python finds it (an installed wheel,
or PYTHONPATH=python with BEXO_TAV_LIBRARY set).

  python3 bench/python/pair.py [--rounds N] [--pairs N]
"""

import argparse
import ctypes
import statistics
import sys
import time

import bexotav

BLOCK = 640


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--pairs", type=int, default=20000, help="pairs per round")
    args = parser.parse_args()

    library = bexotav.library()
    block = bytes(range(256)) * 2 + bytes(BLOCK - 512)
    raw_out = ctypes.create_string_buffer(BLOCK)
    raw_info = bexotav._status.new_read_info()
    raw_info_ref = ctypes.byref(raw_info)
    into = bytearray(BLOCK)
    try:
        import numpy
    except ImportError:
        numpy = None

    with bexotav.Reader() as reader, bexotav.Writer() as writer:
        write, read2_into = writer.write, reader.read2_into

        def raw(pairs: int) -> None:
            Write, TavRead2Ex = library.Write, library.TavRead2Ex
            for _ in range(pairs):
                Write(block, BLOCK)
                TavRead2Ex(raw_out, BLOCK, -1, raw_info_ref, None)

        def objects(pairs: int) -> None:
            for _ in range(pairs):
                write(block)
                read2_into(into)

        variants = {"raw": raw, "objects": objects}
        if numpy is not None:
            source = numpy.frombuffer(block, dtype=numpy.int16).copy()
            target = numpy.zeros(BLOCK // 2, dtype=numpy.int16)

            def numpy_arrays(pairs: int) -> None:
                for _ in range(pairs):
                    write(source)
                    read2_into(target)

            variants["numpy"] = numpy_arrays

        def module(pairs: int) -> None:
            module_write, module_read2 = bexotav.write, bexotav.read2
            for _ in range(pairs):
                module_write(block)
                module_read2(BLOCK)

        variants["module"] = module

        # Each does what it claims: the block comes back whole.
        raw(1)
        assert raw_out.raw == block
        objects(1)
        assert into == block
        if numpy is not None:
            numpy_arrays(1)
            assert target.tobytes() == block
        module(1)

        times = {name: [] for name in variants}
        for _ in range(args.rounds):
            for name, run in variants.items():
                began = time.perf_counter()
                run(args.pairs)
                times[name].append((time.perf_counter() - began) / args.pairs)
        assert bexotav.status().buffered == 0

    raw_median = statistics.median(times["raw"])
    print(f"bexotav {bexotav.__version__}, library {bexotav.library_version()}, "
          f"Python {sys.version.split()[0]}: {args.rounds} rounds of {args.pairs} pairs "
          f"of {BLOCK} bytes")
    print(f"{'variant':10} {'ns/pair':>8} {'x raw':>6}")
    for name, samples in times.items():
        median = statistics.median(samples)
        print(f"{name:10} {median * 1e9:8.0f} {median / raw_median:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
