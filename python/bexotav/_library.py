"""Finds and loads the native library and declares its plain C exports."""

import ctypes
import ctypes.util
import os
import sys
import threading

from ._status import TavReadInfo, TavStatus

# The environment variable that names the library file to load.
LIBRARY_VARIABLE = "BEXO_TAV_LIBRARY"

# The library's log callback, TavLogFunction: __cdecl on 32-bit Windows,
# which is what CFUNCTYPE makes (WINFUNCTYPE would be stdcall).
LOG_FUNCTION = ctypes.CFUNCTYPE(
    ctypes.c_int,  # ignored by the library
    ctypes.c_void_p,  # context
    ctypes.c_int,  # level
    ctypes.c_wchar_p,  # module
    ctypes.c_wchar_p,  # message
    ctypes.c_wchar_p,  # class
    ctypes.c_wchar_p,  # function
    ctypes.c_int,  # line
)

_lock = threading.Lock()
_library = None


def _default_name():
    if sys.platform == "win32":
        # Python looks for a bare DLL name only beside python.exe and in the
        # system folders; find_library also searches PATH.
        return ctypes.util.find_library("BexoTavRingBuffer") or "BexoTavRingBuffer.dll"
    # The SONAME: the dynamic loader finds it where the library is installed
    # (its cache, LD_LIBRARY_PATH).
    return "libBexoTavRingBuffer.so.1"


def _declare(library):
    c_bool, c_int, c_void_p, c_char_p = ctypes.c_bool, ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p
    prototypes = {
        "Initialize2": (c_bool, [c_void_p, c_bool, c_void_p]),
        "Uninitialize": (None, [c_bool]),
        "Write": (c_int, [c_char_p, c_int]),
        "Read": (c_int, [c_char_p, c_int, c_void_p]),
        "Read2": (c_int, [c_char_p, c_int, c_void_p]),
        "TavRead2Ex": (c_int, [c_char_p, c_int, c_int, ctypes.POINTER(TavReadInfo), c_void_p]),
        "TavGetStatus": (c_int, [ctypes.POINTER(TavStatus)]),
        "TavCreateLogger": (c_void_p, [LOG_FUNCTION, c_void_p]),
        "TavDestroyLogger": (None, [c_void_p]),
    }
    if sys.platform != "win32":
        prototypes.update({
            "TavEventCreate": (c_void_p, [c_bool]),
            "TavEventSet": (None, [c_void_p]),
            "TavEventWait": (c_int, [c_void_p, c_int]),
            "TavEventDestroy": (None, [c_void_p]),
        })
    for name, (restype, argtypes) in prototypes.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes


def library():
    """The loaded library, loaded on first use.

    From the path in BEXO_TAV_LIBRARY if it is set, else the installed one.
    CDLL, not PyDLL: every call releases the interpreter lock, so that a
    Python thread can log (take the lock in a callback) while another waits
    in the library.
    """
    global _library
    with _lock:
        if _library is None:
            name = os.environ.get(LIBRARY_VARIABLE) or _default_name()
            try:
                loaded = ctypes.CDLL(name)
            except OSError as error:
                raise OSError(
                    f"bexotav: cannot load {name} ({error}); install BexoTavRingBuffer "
                    f"or set {LIBRARY_VARIABLE} to the library's path (on Windows the "
                    f"32-bit DLL needs a 32-bit Python)"
                ) from error
            _declare(loaded)
            _library = loaded
        return _library
