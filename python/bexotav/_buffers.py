"""The memory of a host's buffer, handed to the library without a copy.

readable() and writable() return (pointer, size, holder): the pointer
passes to a ctypes function declared without argument types as the address
of the buffer's first byte, size is its size in bytes (a C int), and the
holder keeps the buffer exported (so that it cannot be resized or freed):
keep it until the library call has returned.
"""

from __future__ import annotations

import ctypes
from typing import Any, Tuple

from ._arguments import INT_MAX
from ._library import Address

# Handed to the library for an empty buffer, whose own address may be null:
# the library then refuses the count ("Invalid argument (bytes)."), not the
# address.
_EMPTY = (ctypes.c_char * 1)()
_first_byte = ctypes.c_char.from_buffer
_byref = ctypes.byref


def _too_large(size: int) -> OverflowError:
    return OverflowError(f"a buffer of {size} bytes is beyond a 32-bit count")


def writable(buffer: Any) -> Tuple[Any, int, Any]:
    """A writable C-contiguous buffer (bytearray, array, a writable
    memoryview, a numpy array, ...); TypeError for any other."""
    size = len(buffer) if type(buffer) is bytearray else memoryview(buffer).nbytes
    if size > INT_MAX:
        raise _too_large(size)
    if not size:
        return _EMPTY, 0, None
    # A pointer to its first byte as a ctypes object, which holds the
    # buffer exported while it lives.
    pointer = _byref(_first_byte(buffer))
    return pointer, size, pointer


class _View(ctypes.Structure):
    """Py_buffer, for the buffers ctypes will only take writable."""

    _fields_ = [
        ("buf", Address),
        ("obj", ctypes.c_void_p),
        ("len", ctypes.c_ssize_t),
        ("itemsize", ctypes.c_ssize_t),
        ("readonly", ctypes.c_int),
        ("ndim", ctypes.c_int),
        ("format", ctypes.c_char_p),
        ("shape", ctypes.c_void_p),
        ("strides", ctypes.c_void_p),
        ("suboffsets", ctypes.c_void_p),
        ("internal", ctypes.c_void_p),
    ]


class _ReadOnly:
    """A read-only buffer exported through the C API (ctypes's from_buffer
    wants it writable), released when this object goes."""

    __slots__ = ("view", "address")

    def __init__(self, buffer: Any) -> None:
        self.view = _View()
        # PyBUF_SIMPLE: contiguous bytes, or BufferError.
        _get_buffer(buffer, ctypes.byref(self.view), 0)
        self.address = self.view.buf

    def __del__(self) -> None:
        if self.view.obj:
            _release_buffer(ctypes.byref(self.view))
            self.view.obj = None


_pythonapi = getattr(ctypes, "pythonapi", None)
if _pythonapi is not None:
    _get_buffer = _pythonapi.PyObject_GetBuffer
    _get_buffer.argtypes = [ctypes.py_object, ctypes.c_void_p, ctypes.c_int]
    _get_buffer.restype = ctypes.c_int
    _release_buffer = _pythonapi.PyBuffer_Release
    _release_buffer.argtypes = [ctypes.c_void_p]
    _release_buffer.restype = None


def readable(buffer: Any) -> Tuple[Any, int, Any]:
    """Any C-contiguous buffer, read-only ones included."""
    size = len(buffer) if type(buffer) is bytes else memoryview(buffer).nbytes
    if size > INT_MAX:
        raise _too_large(size)
    if type(buffer) is bytes:
        return buffer, size, None  # ctypes passes the bytes' own memory
    if not size:
        return _EMPTY, 0, None
    try:
        pointer = _byref(_first_byte(buffer))
        return pointer, size, pointer
    except TypeError:
        if memoryview(buffer).readonly and _pythonapi is not None:
            view = _ReadOnly(buffer)
            return view.address, size, view
        raise
