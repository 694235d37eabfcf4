"""Loading libqzsett.so, the prototypes of its 42 functions, Sett_Init once
per process, and the caller-owned buffers the library hands out."""

from __future__ import annotations

import ctypes
import os
import threading
from ctypes import POINTER, c_char_p, c_int, c_size_t, c_uint32, c_void_p
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from .errors import ArgumentError, Error, ERR_LOCAL
from .tables import TABLES, Table
from .wire import LIBRARY_FILE as SONAME

#: SettNotifyHandler: user data, Action, SiteID, Table, ID.
NOTIFY_HANDLER = ctypes.CFUNCTYPE(None, c_void_p, c_uint32, c_uint32, c_uint32, c_uint32)

_u32 = c_uint32
_p = POINTER
_vp = c_void_p

# Result type and argument types of every function in qzsett.h.
PROTOTYPES: Dict[str, Tuple[Any, Sequence[Any]]] = {
    "Sett_Init": (c_int, ()),
    "Sett_Shutdown": (c_int, ()),
    "Sett_FreeMem": (None, (_vp,)),
    "Sett_GetErrorCode": (c_int, (_vp, _p(c_int))),
    "Sett_Connect": (_vp, (c_char_p, c_char_p, c_char_p, _p(c_int))),
    "Sett_Disconnect": (c_int, (_vp,)),
    "Sett_SetNotifyHandler": (c_int, (_vp, NOTIFY_HANDLER, _vp)),
    "Sett_GetObj": (c_int, (_vp, _u32, _u32, c_int, _u32, _p(_vp), _p(_u32), _p(_vp), _p(_u32))),
    "Sett_GetPubObj": (c_int, (_vp, _u32, _u32, _p(_u32), _p(_u32), _p(_vp), _p(_u32), _p(_vp), _p(_u32),
                               _p(_u32))),
    "Sett_GetAdminObj": (c_int, (_vp, _u32, c_int, _p(_vp), _p(_u32), _p(_vp), _p(_u32), _p(_vp), _p(_u32))),
    "Sett_CreateObj": (c_int, (_vp, _u32, _u32, c_char_p, c_char_p, _p(_u32))),
    "Sett_UpdateObj": (c_int, (_vp, _u32, _u32, _u32, c_char_p, c_char_p)),
    "Sett_DeleteObj": (c_int, (_vp, _u32, _u32, _u32, c_char_p)),
    "Sett_CreatePubObj": (c_int, (_vp, _u32, _u32, _u32, c_char_p, c_char_p, _u32, _p(_u32))),
    "Sett_CreateAdminObj": (c_int, (_vp, c_char_p, c_char_p, c_char_p, _p(_u32))),
    "Sett_UpdateAdminObj": (c_int, (_vp, _u32, c_char_p, c_char_p, c_char_p)),
    "Sett_LockObj": (c_int, (_vp, _u32, _u32)),
    "Sett_UnlockObj": (c_int, (_vp, _u32, _u32)),
    "Sett_IsObjLocked": (c_int, (_vp, _u32, _u32, _p(c_int))),
    "Sett_GetLockOwner": (c_int, (_vp, _u32, _u32, _p(_vp))),
    "Sett_EnumObjs": (c_int, (_vp, _u32, _p(_vp))),
    "Sett_EnumPubObjs": (c_int, (_vp, _u32, _p(_vp))),
    "Sett_EnumAdminObjs": (c_int, (_vp, _p(_vp))),
    "Sett_EnumIcons": (c_int, (_vp, _p(_vp))),
    "Sett_GetIcon": (c_int, (_vp, _u32, c_int, _p(_vp), _p(_u32), _p(_vp), _p(_u32))),
    "Sett_CreateIcon": (c_int, (_vp, _vp, c_int, _p(_u32))),
    "Sett_DeleteIcon": (c_int, (_vp, _u32)),
    "Sett_IsIconAlreadyThere": (c_int, (_vp, c_char_p, _p(_u32))),
    "Sett_GetTableData": (c_int, (_vp, _u32, _u32, _p(_vp), _p(_u32))),
    "Sett_GetGenValue": (c_int, (_vp, _u32, c_char_p, _p(_u32))),
    "Sett_GetDBServer": (c_int, (_vp, _p(_vp))),
    "Sett_StartUpdate": (c_size_t, ()),
    "Sett_AddToUpdateInt": (None, (_u32, _u32, c_char_p, _u32, _u32, _u32)),
    "Sett_AddToUpdateStr": (None, (_u32, _u32, c_char_p, c_char_p, c_char_p, _u32)),
    "Sett_CommitUpdate": (c_int, (_vp, _p(_u32))),
    "Sett_DisposeUpdate": (None, (_p(_u32),)),
    "Sett_Export": (c_int, (_vp, c_char_p)),
    "Sett_Import": (c_int, (_vp, c_char_p)),
    "Sett_GetErrorInfo": (c_int, (_vp, _p(_vp))),
    "Sett_GetDefault": (c_int, (c_int, _p(_vp), c_char_p)),
    "Sett_GetPubDefault": (c_int, (c_int, _p(_vp))),
    "Sett_GetAdminDefault": (c_int, (_p(_vp),)),
}


class Library:
    """The loaded library: one attribute per function of qzsett.h. A function
    this build of the library lacks raises `Error` when called."""

    def __init__(self, cdll: ctypes.CDLL, path: str):
        self.path = path
        self.missing: List[str] = []
        for name, (restype, argtypes) in PROTOTYPES.items():
            try:
                function = getattr(cdll, name)
            except AttributeError:
                self.missing.append(name)
                setattr(self, name, _lacking(name, path))
                continue
            function.restype = restype
            function.argtypes = list(argtypes)
            setattr(self, name, function)
        self._cdll = cdll  # keeps the library loaded


def _lacking(name: str, path: str) -> Callable[..., Any]:
    def call(*_args: Any) -> Any:
        raise Error(name, ERR_LOCAL, message="%s does not export %s" % (path, name))
    return call


def _candidates() -> List[str]:
    chosen = os.environ.get("QZSETT_LIBRARY")
    if chosen:
        return [chosen]  # an explicit choice never falls back to another copy
    here = os.path.dirname(os.path.abspath(__file__))
    beside = [os.path.join(here, n) for n in (SONAME, "libqzsett.so")]
    # Then the loader's own search (LD_LIBRARY_PATH, the system's folders).
    return [p for p in beside if os.path.exists(p)] + [SONAME, "libqzsett.so"]


def _load() -> Library:
    reasons = []
    for candidate in _candidates():
        try:
            return Library(ctypes.CDLL(candidate), candidate)
        except OSError as e:
            reasons.append(str(e))
    raise Error("load libqzsett", ERR_LOCAL,
                message="cannot load the library (set QZSETT_LIBRARY to its path): " + "; ".join(reasons))


_lock = threading.Lock()
_library: Optional[Library] = None


def library() -> Library:
    """The library, loaded and started with Sett_Init on first use; later
    calls, from any thread, return the same one."""
    global _library
    lib = _library
    if lib is not None:
        return lib
    with _lock:
        if _library is None:
            lib = _load()
            if not lib.Sett_Init():
                raise Error("Sett_Init", ERR_LOCAL,
                            message="the library could not start (its TLS libraries did not load): "
                                    + lib.path)
            _library = lib
        return _library


# ---- arguments -----------------------------------------------------------------

def u32(call: str, what: str, value: Any) -> int:
    """An unsigned 32-bit argument, checked."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise ArgumentError(call, "%s must be an int, not %s" % (what, type(value).__name__))
    if not 0 <= value <= 0xFFFFFFFF:
        raise ArgumentError(call, "%s %d is outside 0 to 4294967295" % (what, value))
    return value


_TABLE_NAMES = {name: number for number, name, _label, _kind, _type in TABLES}
_TABLE_NAMES.update((member.name, member) for member in Table)


def table(call: str, value: Any) -> int:
    """A table argument: a `Table`, any int a table number can be, or a table
    name ("terminal-servers", or the member name "TERMINAL_SERVERS")."""
    if isinstance(value, str):
        found = _TABLE_NAMES.get(value)
        if found is None:
            raise ArgumentError(call, "no table is named %r (names: %s)"
                                % (value, ", ".join(name for _n, name, *_rest in TABLES)))
        return int(found)
    return u32(call, "table", value)


def as_table(number: int) -> int:
    """The `Table` member of a number the list names, else the number."""
    try:
        return Table(number)
    except ValueError:
        return number


def i32(call: str, what: str, value: Any) -> int:
    """A 32-bit integer argument: signed, or unsigned values up to 0xFFFFFFFF
    (type codes such as 0xFF000001), passed on as their 32 bits."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise ArgumentError(call, "%s must be an int, not %s" % (what, type(value).__name__))
    if not -0x80000000 <= value <= 0xFFFFFFFF:
        raise ArgumentError(call, "%s %d does not fit 32 bits" % (what, value))
    return value - 0x100000000 if value > 0x7FFFFFFF else value


def text(call: str, what: str, value: Any) -> bytes:
    """A NUL-terminated UTF-8 argument; bytes pass unchanged (8-bit keys)."""
    if isinstance(value, str):
        try:
            data = value.encode("utf-8")
        except UnicodeEncodeError as e:
            raise ArgumentError(call, "%s is not valid Unicode text: %s" % (what, e)) from None
    elif isinstance(value, (bytes, bytearray)):
        data = bytes(value)
    else:
        raise ArgumentError(call, "%s must be a str, not %s" % (what, type(value).__name__))
    if b"\0" in data:
        raise ArgumentError(call, "%s holds a NUL character, which would cut it short" % what)
    return data


# ---- buffers the library hands out -----------------------------------------------

class Buffers:
    """Output pointers for one call; every buffer the library filled in is
    released with Sett_FreeMem when the block ends, whatever happened."""

    def __init__(self, lib: Library):
        self._lib = lib
        self._pointers: List[c_void_p] = []

    def pointer(self) -> c_void_p:
        p = c_void_p()
        self._pointers.append(p)
        return p

    @staticmethod
    def bytes(p: c_void_p, length: Optional[int] = None) -> Optional[bytes]:
        """The buffer's bytes (`length` of them, or up to the NUL); None when
        the library handed out nothing."""
        if not p.value:
            return None
        return ctypes.string_at(p.value, length) if length is not None else ctypes.string_at(p.value)

    @classmethod
    def text(cls, p: c_void_p, length: Optional[int] = None) -> Optional[str]:
        data = cls.bytes(p, length)
        return None if data is None else data.decode("utf-8", "replace")

    def __enter__(self) -> "Buffers":
        return self

    def __exit__(self, *_exc: Any) -> None:
        for p in self._pointers:
            if p.value:
                self._lib.Sett_FreeMem(p.value)
                p.value = None
