"""Finds and loads the native library, checks its version and declares its
plain C exports.

The library loaded is, in this order: the file BEXO_TAV_LIBRARY names, when
the variable is set; the one in this package (a wheel's); the one of the
release archive this package lies in (its lib/, on Windows its bin/); the
system's, by its SONAME (on Windows by name, on PATH).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from typing import List, Optional, Tuple

from ._status import TavReadInfo, TavStatus
from ._version import __version__

# The environment variable that names the library file to load.
LIBRARY_VARIABLE = "BEXO_TAV_LIBRARY"

WINDOWS = sys.platform == "win32"
# The file name in the package and in an archive: the DLL, or the SONAME.
FILE_NAME = "BexoTavRingBuffer.dll" if WINDOWS else "libBexoTavRingBuffer.so.1"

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


class Address(ctypes.c_void_p):
    """A pointer that ctypes hands back as it is, not as an int: it passes
    to a function declared without argument types, which converts a Python
    int to a 32-bit C int."""


def _system_name() -> str:
    if WINDOWS:
        # Python looks for a bare DLL name only beside python.exe and in the
        # system folders; find_library also searches PATH.
        return ctypes.util.find_library("BexoTavRingBuffer") or FILE_NAME
    # The dynamic loader finds the SONAME where the library is installed (its
    # cache, LD_LIBRARY_PATH).
    return FILE_NAME


def candidates() -> List[str]:
    """The files to try, in order."""
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    # An archive holds the package as python/bexotav beside lib/ (bin/).
    archive = os.path.join(os.path.dirname(os.path.dirname(here)), "bin" if WINDOWS else "lib",
                           FILE_NAME)
    found = [path for path in (os.path.join(here, FILE_NAME), archive) if os.path.isfile(path)]
    return found + [_system_name()]


def version_text(version: int) -> str:
    return f"{version >> 16}.{(version >> 8) & 0xFF}.{version & 0xFF}"


def _version_number(text: str) -> int:
    major, minor, patch = (int(part) for part in text.split("."))
    return (major << 16) | (minor << 8) | patch


def compatible(library_version: int, package_version: str = __version__) -> bool:
    """A library serves this package when it has the package's major version
    and is no older: the rule of the library's header for every host."""
    needed = _version_number(package_version)
    return library_version >> 16 == needed >> 16 and library_version >= needed


def _declare(library: ctypes.CDLL) -> None:
    c_bool, c_int, c_void_p, c_char_p = ctypes.c_bool, ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p
    prototypes = {
        "Initialize2": (c_bool, [c_void_p, c_bool, c_void_p]),
        "Uninitialize": (None, [c_bool]),
        "Write": (c_int, [c_char_p, c_int]),
        "Read": (c_int, [c_char_p, c_int, c_void_p]),
        "Read2": (c_int, [c_char_p, c_int, c_void_p]),
        "TavRead2Ex": (c_int, [c_char_p, c_int, c_int, ctypes.POINTER(TavReadInfo), c_void_p]),
        "TavGetStatus": (c_int, [ctypes.POINTER(TavStatus)]),
        "TavGetLastRefusal": (ctypes.c_int32, []),
        "TavGetRefusalMessage": (ctypes.c_wchar_p, [ctypes.c_int32]),
        "TavCreateLogger": (Address, [LOG_FUNCTION, c_void_p]),
        "TavDestroyLogger": (None, [c_void_p]),
    }
    if not WINDOWS:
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


class Fast:
    """Write, Read and TavRead2Ex declared without argument types, for the
    objects' calls: ctypes then converts nothing it need not (each argument
    is passed as a C int, a pointer object or bytes), which saves a third
    of the cost of a call. Their callers pass exactly those."""

    def __init__(self, library: ctypes.CDLL) -> None:
        self.write = library["Write"]
        self.read = library["Read"]
        self.read2_ex = library["TavRead2Ex"]
        for function in (self.write, self.read, self.read2_ex):
            function.restype = ctypes.c_int


def _load() -> Tuple[ctypes.CDLL, str]:
    tried = []
    for name in candidates():
        try:
            # CDLL, not PyDLL: every call releases the interpreter lock, so
            # that a Python thread can log (take the lock in a callback)
            # while another waits in the library.
            return ctypes.CDLL(name), name
        except OSError as error:
            tried.append(f"{name} ({error})")
    raise ImportError(
        f"bexotav: cannot load the BexoTavRingBuffer library: tried {'; '.join(tried)}. "
        f"Install the bexotav wheel, install the library, or set {LIBRARY_VARIABLE} to its "
        f"path" + (" (the 32-bit DLL needs a 32-bit Python)" if WINDOWS else ""))


def _open() -> Tuple[ctypes.CDLL, str, int]:
    library, name = _load()
    try:
        get_version = library.TavGetVersion
    except AttributeError:
        raise ImportError(f"bexotav {__version__}: {name} has no TavGetVersion: "
                          f"it is not BexoTavRingBuffer {__version__} or later") from None
    get_version.restype = ctypes.c_uint32
    get_version.argtypes = []
    version = get_version()
    if not compatible(version):
        raise ImportError(f"bexotav {__version__} needs BexoTavRingBuffer {__version__} or a "
                          f"later {__version__.split('.')[0]}.x; {name} is "
                          f"{version_text(version)}")
    _declare(library)
    return library, name, version


_library, LOADED_FROM, _version = _open()
fast = Fast(_library)


def library() -> ctypes.CDLL:
    """The loaded library (loaded when the package is imported)."""
    return _library


def library_version() -> str:
    """The version of the library loaded (TavGetVersion), as "X.Y.Z"."""
    return version_text(_version)


