"""TavStatus and TavReadInfo as ctypes structures, and what Python sees of them."""

import collections
import ctypes

# TavReadInfo's outcome: what one read2_ex delivered.
READ_DATA = 0  # the count, all data
READ_SILENCE_NO_WRITER = 1  # too little buffered and no Writer: paced silence
READ_SILENCE_STOPPED = 2  # a stop ended the wait: silence
READ_SILENCE_NOT_STARTED = 3  # the Reader is not started or there is no storage: silence
READ_TIMED_OUT = 4  # timeout_ms passed first: nothing delivered
READ_REFUSED = 5  # an argument or the call was refused: nothing delivered
READ_WAIT_FAILED = 6  # the wait failed: nothing delivered

_STATUS_READER_STARTED = 0x1
_STATUS_WRITER_STARTED = 0x2
_STATUS_STORAGE = 0x4
_STATUS_NOTIFY_EVENT = 0x8
_STATUS_READ2_WAITING = 0x10


class TavStatus(ctypes.Structure):
    """The header's TavStatus; the library fills no more than structSize."""

    _fields_ = [
        ("structSize", ctypes.c_uint32),
        ("flags", ctypes.c_uint32),
        ("capacity", ctypes.c_int32),
        ("buffered", ctypes.c_int32),
        ("streamWritten", ctypes.c_int64),
        ("streamRead", ctypes.c_int64),
        ("pendingSkip", ctypes.c_int64),
        ("totalWritten", ctypes.c_int64),
        ("totalRead", ctypes.c_int64),
        ("totalSkipped", ctypes.c_int64),
        ("totalDiscarded", ctypes.c_int64),
        ("totalTruncated", ctypes.c_int64),
        ("totalSilence", ctypes.c_int64),
    ]


class TavReadInfo(ctypes.Structure):
    """The header's TavReadInfo."""

    _fields_ = [
        ("structSize", ctypes.c_uint32),
        ("outcome", ctypes.c_int32),
        ("dataBytes", ctypes.c_int32),
        ("silenceBytes", ctypes.c_int32),
        ("skipped", ctypes.c_int64),
        ("streamOffset", ctypes.c_int64),
    ]


ReadInfo = collections.namedtuple(
    "ReadInfo", ["outcome", "data_bytes", "silence_bytes", "skipped", "stream_offset"])
ReadInfo.__doc__ = """What one read2_ex delivered.

outcome is one of the READ_* constants; data_bytes and silence_bytes are
what the returned bytes hold; skipped counts the bytes overwritten unread
that the call passed over before its data (whatever its outcome);
stream_offset is the stream offset of the first byte delivered, or with no
data of the next byte to come."""

Status = collections.namedtuple("Status", [
    "reader_started", "writer_started", "storage", "notify_event", "read2_waiting",
    "capacity", "buffered", "stream_written", "stream_read", "pending_skip",
    "total_written", "total_read", "total_skipped", "total_discarded", "total_truncated",
    "total_silence",
])
Status.__doc__ = """A snapshot of the process's ring, taken at one moment.

The flags: reader_started, writer_started, storage (the storage exists),
notify_event (the Reader gave one), read2_waiting (a read2 waits for data).
capacity is 0 before the storage exists; buffered is what the next read can
take now. The stream offsets (stream_written, stream_read after any pending
skip, pending_skip) restart at every Reader start. The totals count since
the library was loaded and never reset; every stored byte is counted once:
total_written == total_read + total_skipped + total_discarded +
pending_skip + buffered."""


def new_status():
    status = TavStatus()
    status.structSize = ctypes.sizeof(TavStatus)
    return status


def new_read_info():
    info = TavReadInfo()
    info.structSize = ctypes.sizeof(TavReadInfo)
    return info


def status_from(native):
    flags = native.flags
    return Status(
        reader_started=bool(flags & _STATUS_READER_STARTED),
        writer_started=bool(flags & _STATUS_WRITER_STARTED),
        storage=bool(flags & _STATUS_STORAGE),
        notify_event=bool(flags & _STATUS_NOTIFY_EVENT),
        read2_waiting=bool(flags & _STATUS_READ2_WAITING),
        capacity=native.capacity,
        buffered=native.buffered,
        stream_written=native.streamWritten,
        stream_read=native.streamRead,
        pending_skip=native.pendingSkip,
        total_written=native.totalWritten,
        total_read=native.totalRead,
        total_skipped=native.totalSkipped,
        total_discarded=native.totalDiscarded,
        total_truncated=native.totalTruncated,
        total_silence=native.totalSilence,
    )


def read_info_from(native):
    return ReadInfo(native.outcome, native.dataBytes, native.silenceBytes, native.skipped,
                    native.streamOffset)
