"""The session: its life (close, with blocks, collection), one call at a
time, and the error state behind every exception. Its calls are grouped by
job in objects.py, icons.py, values.py, batches.py and notifications.py;
connection.py makes sessions."""

from __future__ import annotations

import contextlib
import threading
import warnings
import weakref
from ctypes import byref, c_int, c_uint32
from typing import Any, Iterator, Optional

from ._lib import Buffers
from .batches import BatchCalls
from .errors import (ERR_CONNECTION_LOST, ERR_LOCAL, ERR_LOCKED, ERR_NO_REPLY, ERR_NOT_FOUND, ERR_NOT_LOGGED_ON,
                     ConnectionLost, Error, FormatError, Locked, NotFound, NotLoggedOn)
from .icons import IconCalls
from .notifications import NotificationCalls, _dispatching_now, _Notifier
from .objects import ObjectCalls
from .records import NEW_ID
from .settings import Settings
from .values import ValueCalls


def _release(lib: Any, handle: int, notifier: _Notifier) -> None:
    """Logs off and disconnects; runs once, from close() or when the session
    is collected (also at interpreter exit)."""
    if _dispatching_now():
        # Collected on a reading thread: the disconnect waits for that thread
        # to end, so it runs on a thread of its own.
        threading.Thread(target=_release_now, args=(lib, handle, notifier),
                         name="qzsett-disconnect").start()
        return
    _release_now(lib, handle, notifier)


def _release_now(lib: Any, handle: int, notifier: _Notifier) -> None:
    lib.Sett_Disconnect(handle)
    # The reading thread has ended: no callback can run any more.
    notifier.close()


class Session(ObjectCalls, IconCalls, ValueCalls, BatchCalls, NotificationCalls):
    """A logged-on connection, made by `connect`.

    Each export of the library that takes a session is a method named after
    it in snake case without the prefix (Sett_GetObj is `get_obj`; Sett_Import
    is `import_`, as import is a keyword). A failed call raises `Error`.
    Where a call takes a table, it takes a `Table`, a table name
    ("terminal-servers") or any table number.

    Use it in a with block: it logs off and disconnects at the end, also when
    an exception ends the block. A session may be shared by threads; its
    calls run one at a time."""

    def __init__(self, lib: Any, handle: int, server: str, user: str):
        self.server = server
        self.user = user
        self._lib = lib
        self._handle: Optional[int] = handle
        self._lock = threading.RLock()
        self._notifier = _Notifier()
        self._finalizer = weakref.finalize(self, _release, lib, handle, self._notifier)

    # ---- life ----

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *_exc: Any) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        """True after `close`."""
        return self._handle is None

    def close(self) -> None:
        """Sett_Disconnect: logs off and disconnects; waiting change streams
        end. Closing a closed session does nothing."""
        self._check_thread("Sett_Disconnect")
        with self._lock:
            if self._handle is None:
                return
            self._handle = None
            self._finalizer()

    def disconnect(self) -> None:
        """Deprecated: use `close` (this name goes in the next release).
        Sett_Disconnect, as `close`."""
        warnings.warn("Session.disconnect is deprecated; use Session.close", DeprecationWarning, stacklevel=2)
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return "<qzsett.Session %s@%s %s>" % (self.user, self.server, state)

    # ---- one call at a time ----

    def _check_thread(self, call: str) -> None:
        if self._notifier.active_here():
            raise Error(call, ERR_LOCAL,
                        message="called from this session's own change callback, on the thread "
                                "that reads its replies; hand the change to another thread")

    @contextlib.contextmanager
    def _calling(self, call: str, clear: bool = True) -> Iterator[int]:
        """The handle, for one call at a time; the error state cleared first,
        so a failure without a reply shows as code 0 and not as the reason of
        an earlier failure."""
        self._check_thread(call)
        with self._lock:
            handle = self._handle
            if handle is None:
                raise NotLoggedOn(call, ERR_NOT_LOGGED_ON, message="the session is closed")
            if clear:
                self._clear_error(handle)
            yield handle

    def _clear_error(self, handle: int) -> None:
        # Committing an empty batch resets the session's error state without
        # contacting the service.
        batch = c_uint32(self._lib.Sett_StartUpdate() & 0xFFFFFFFF)
        if batch.value:
            self._lib.Sett_CommitUpdate(handle, byref(batch))

    def _answers(self, handle: int) -> bool:
        """Whether the service still replies (any reply, an error included)."""
        self._clear_error(handle)
        locked = c_int(0)
        if self._lib.Sett_IsObjLocked(handle, 0, NEW_ID, byref(locked)):
            return True
        return self._error_code(handle) != 0

    def _connection_lost(self) -> Optional[Error]:
        """For change streams: the `ConnectionLost` to raise when the
        connection is gone, else None (also while another thread uses the
        session, whose own call then finds out, and once it is closed)."""
        if self._notifier.active_here() or not self._lock.acquire(blocking=False):
            return None
        try:
            handle = self._handle
            if handle is None:
                return None
            self._clear_error(handle)
            locked = c_int(0)
            if self._lib.Sett_IsObjLocked(handle, 0, NEW_ID, byref(locked)):
                return None
            if self._error_code(handle) not in (0, ERR_CONNECTION_LOST):
                return None  # the service answered, with a refusal
            return self._failure("changes", handle)
        finally:
            self._lock.release()

    # ---- error state ----

    def get_error_code(self) -> int:
        """Sett_GetErrorCode: the code the library keeps for this session's
        last call (0 after a success). The exceptions carry it already."""
        with self._calling("Sett_GetErrorCode", clear=False) as h:
            return self._error_code(h)

    def get_error_info(self) -> Settings:
        """Sett_GetErrorInfo: the error record of this session's last failed
        call (empty after a success)."""
        with self._calling("Sett_GetErrorInfo", clear=False) as h:
            return self._error_record(h)

    def _error_code(self, handle: int) -> int:
        code = c_int(0)
        self._lib.Sett_GetErrorCode(handle, byref(code))
        return code.value

    def _error_record(self, handle: int) -> Settings:
        with Buffers(self._lib) as out:
            xml = out.pointer()
            if not self._lib.Sett_GetErrorInfo(handle, byref(xml)):
                return Settings()
            text = Buffers.text(xml) or ""
        try:
            return Settings.from_xml(text) if text else Settings()
        except FormatError:
            return Settings({"Msg": text})

    def _failure(self, call: str, handle: int, table: Optional[int] = None,
                 id_: Optional[int] = None) -> Error:
        """The exception for a call that returned 0."""
        code = self._error_code(handle)
        record = self._error_record(handle)
        if code == 0:
            if not len(record):
                record = Settings({"Msg": "no reply from the service (the connection is lost or the "
                                          "reply timed out)"})
            return ConnectionLost(call, ERR_NO_REPLY, record)
        if code == ERR_CONNECTION_LOST:
            return ConnectionLost(call, code, record)
        if code == ERR_NOT_LOGGED_ON:
            return NotLoggedOn(call, code, record)
        if code == ERR_NOT_FOUND:
            return NotFound(call, code, record)
        if code == ERR_LOCKED:
            owner = record.get("LockOwner")
            if not isinstance(owner, str) and table is not None and id_ is not None:
                owner = self._lock_owner(handle, table, id_)
            return Locked(call, code, record, owner if isinstance(owner, str) else None)
        return Error(call, code, record)

    def _lock_owner(self, handle: int, table: int, id_: int) -> Optional[str]:
        with Buffers(self._lib) as out:
            owner = out.pointer()
            if not self._lib.Sett_GetLockOwner(handle, table, id_, byref(owner)):
                return None
            return Buffers.text(owner)
