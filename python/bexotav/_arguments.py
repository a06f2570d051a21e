"""The one check of the integers the calls take (counts, time-outs): the
library's int, 32 bits."""

from __future__ import annotations

import operator
from typing import Any

INT_MIN = -(2**31)
INT_MAX = 2**31 - 1


def int32(value: Any, what: str) -> int:
    """value as a C int: an integer (an int, a numpy integer, anything with
    __index__; not a bool, not a float) that fits 32 bits. TypeError or
    OverflowError naming what it is."""
    if type(value) is not int:
        if isinstance(value, bool):
            raise TypeError(f"{what} must be an int, not bool")
        try:
            value = operator.index(value)
        except TypeError:
            raise TypeError(f"{what} must be an int, not {type(value).__name__}") from None
    if not INT_MIN <= value <= INT_MAX:
        raise OverflowError(f"{what} must fit a 32-bit int, not {value}")
    return value


def timeout(value: Any) -> int:
    """A time-out in milliseconds: negative waits without one, 0 never waits."""
    if type(value) is int and INT_MIN <= value <= INT_MAX:
        return value  # every call's own: at once
    return int32(value, "timeout_ms")
