"""TavStatus and TavReadInfo as ctypes structures, and what Python sees of them."""

from __future__ import annotations

import ctypes
import enum
import struct
from typing import NamedTuple, Union

# TavReadInfo's outcome as plain ints, for hosts of the module-level calls.
READ_DATA = 0  # the count, all data
READ_SILENCE_NO_WRITER = 1  # too little buffered and no Writer: paced silence
READ_SILENCE_STOPPED = 2  # a stop ended the wait: silence
READ_SILENCE_NOT_STARTED = 3  # the Reader is not started or there is no storage: silence
READ_TIMED_OUT = 4  # timeout_ms passed first: nothing delivered
READ_REFUSED = 5  # an argument or the call was refused: nothing delivered
READ_WAIT_FAILED = 6  # the wait failed: nothing delivered


class Outcome(enum.IntEnum):
    """What one read2 delivered: the header's TAV_READ_* values."""

    DATA = READ_DATA
    SILENCE_NO_WRITER = READ_SILENCE_NO_WRITER
    SILENCE_STOPPED = READ_SILENCE_STOPPED
    SILENCE_NOT_STARTED = READ_SILENCE_NOT_STARTED
    TIMED_OUT = READ_TIMED_OUT
    REFUSED = READ_REFUSED
    WAIT_FAILED = READ_WAIT_FAILED


class StatusFlags(enum.IntFlag):
    """TavStatus's flags: the header's TAV_STATUS_* values."""

    READER_STARTED = 0x1
    WRITER_STARTED = 0x2
    STORAGE = 0x4  # the storage exists (a first start allocated it)
    NOTIFY_EVENT = 0x8  # the Reader gave a notify event that Write sets
    READ2_WAITING = 0x10  # a read2 waits for data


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


READ_INFO_SIZE = ctypes.sizeof(TavReadInfo)
# TavReadInfo's fields after structSize, read at once.
_READ_INFO_FIELDS = struct.Struct("=4xiiiqq")
assert _READ_INFO_FIELDS.size == READ_INFO_SIZE

# Indexed by the library's outcome value. A value this version does not know
# (a later library's) stays a plain int.
_OUTCOMES = tuple(sorted(Outcome))
_KNOWN = len(_OUTCOMES)


def outcome(value: int) -> Union[Outcome, int]:
    return _OUTCOMES[value] if 0 <= value < _KNOWN else value


class ReadInfo(NamedTuple):
    """What one read2_ex or read2_into delivered.

    outcome is an Outcome; data_bytes and silence_bytes are what the buffer
    received; skipped counts the bytes overwritten unread that the call
    passed over before its data (whatever its outcome); stream_offset is the
    stream offset of the first byte delivered, or with no data of the next
    byte to come.
    """

    outcome: Outcome
    data_bytes: int
    silence_bytes: int
    skipped: int
    stream_offset: int


class Status(NamedTuple):
    """A snapshot of the process's ring, taken at one moment.

    The flags: reader_started, writer_started, storage (the storage exists),
    notify_event (the Reader gave one), read2_waiting (a read2 waits for
    data); all five at once as flags. capacity is 0 before the storage
    exists; buffered is what the next read can take now. The stream offsets
    (stream_written, stream_read after any pending skip, pending_skip)
    restart at every Reader start. The totals count since the library was
    loaded and never reset; every stored byte is counted once:
    total_written == total_read + total_skipped + total_discarded +
    pending_skip + buffered.
    """

    reader_started: bool
    writer_started: bool
    storage: bool
    notify_event: bool
    read2_waiting: bool
    capacity: int
    buffered: int
    stream_written: int
    stream_read: int
    pending_skip: int
    total_written: int
    total_read: int
    total_skipped: int
    total_discarded: int
    total_truncated: int
    total_silence: int

    @property
    def flags(self) -> StatusFlags:
        flags = StatusFlags(0)
        for flag, on in zip(StatusFlags, self[:5]):
            if on:
                flags |= flag
        return flags


def new_status() -> TavStatus:
    status = TavStatus()
    status.structSize = ctypes.sizeof(TavStatus)
    return status


def status_from(native: TavStatus) -> Status:
    flags = native.flags
    return Status(
        reader_started=bool(flags & StatusFlags.READER_STARTED),
        writer_started=bool(flags & StatusFlags.WRITER_STARTED),
        storage=bool(flags & StatusFlags.STORAGE),
        notify_event=bool(flags & StatusFlags.NOTIFY_EVENT),
        read2_waiting=bool(flags & StatusFlags.READ2_WAITING),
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


def new_read_info() -> TavReadInfo:
    info = TavReadInfo()
    info.structSize = READ_INFO_SIZE
    return info


def read_info(native: TavReadInfo) -> ReadInfo:
    """What the report of a read says, as the ReadInfo the host gets."""
    value, data_bytes, silence_bytes, skipped, stream_offset = _READ_INFO_FIELDS.unpack_from(native)
    return ReadInfo._make((_OUTCOMES[value] if 0 <= value < _KNOWN else value, data_bytes,
                           silence_bytes, skipped, stream_offset))
