"""Update batches: value changes committed in one transaction."""

from __future__ import annotations

import warnings
import weakref
from ctypes import byref, c_uint32
from typing import TYPE_CHECKING, Any, Optional, Union

from . import _lib
from ._lib import library
from .errors import ERR_LOCAL, ArgumentError, Error

if TYPE_CHECKING:
    from .session import Session


def _dispose(lib: Any, handle: c_uint32) -> None:
    if handle.value:
        lib.Sett_DisposeUpdate(byref(handle))


class Batch:
    """An update batch: value changes committed in one transaction
    (Sett_StartUpdate, Sett_AddToUpdateInt, Sett_AddToUpdateStr,
    Sett_CommitUpdate, Sett_DisposeUpdate).

    Made by `Session.batch`, it commits when its with block ends normally
    and is dropped when an exception ends it; `commit` commits it by hand. A
    batch that is neither committed nor disposed is disposed when collected."""

    def __init__(self, session: Optional["Session"] = None):
        self._lib = library()
        handle = self._lib.Sett_StartUpdate()
        if not handle or handle > 0xFFFFFFFF:
            raise Error("Sett_StartUpdate", ERR_LOCAL, message="the library could not open a batch")
        self._handle = c_uint32(handle)
        self._session = session
        self._finalizer = weakref.finalize(self, _dispose, self._lib, self._handle)

    @property
    def closed(self) -> bool:
        """True once the batch was committed or disposed."""
        return self._handle.value == 0

    def _open(self, call: str) -> int:
        if self.closed:
            raise ArgumentError(call, "the batch was already committed or disposed")
        return self._handle.value

    def add_int(self, table: Union[int, str], key: Union[str, bytes], default: int, value: int,
                site: int = 0) -> None:
        """Sett_AddToUpdateInt: sets an unsigned value (a value equal to
        `default` removes the stored one, so the default applies). `table`
        is a `Table`, a table name or a number."""
        call = "Sett_AddToUpdateInt"
        args = (_lib.table(call, table), _lib.text(call, "key", key), _lib.u32(call, "default", default),
                _lib.u32(call, "value", value), _lib.u32(call, "site", site))
        self._lib.Sett_AddToUpdateInt(self._open(call), *args)

    def add_str(self, table: Union[int, str], key: Union[str, bytes], default: str, value: str,
                site: int = 0) -> None:
        """Sett_AddToUpdateStr: sets a text value (equal to `default`: removed,
        so the default applies)."""
        call = "Sett_AddToUpdateStr"
        args = (_lib.table(call, table), _lib.text(call, "key", key), _lib.text(call, "default", default),
                _lib.text(call, "value", value), _lib.u32(call, "site", site))
        self._lib.Sett_AddToUpdateStr(self._open(call), *args)

    def commit(self, session: Optional["Session"] = None) -> None:
        """Sett_CommitUpdate: commits the jobs in one transaction through the
        batch's session (or `session` for a batch made without one). The
        batch ends either way; on failure nothing of it was applied."""
        from .session import Session  # the session module builds on this one

        call = "Sett_CommitUpdate"
        session = session if session is not None else self._session
        if session is None:
            raise ArgumentError(call, "this batch has no session: pass one to commit()")
        if not isinstance(session, Session):
            raise ArgumentError(call, "session must be a Session, not %s" % type(session).__name__)
        with session._calling(call) as h:
            if self.closed:
                raise ArgumentError(call, "the batch was already committed or disposed")
            if not self._lib.Sett_CommitUpdate(h, byref(self._handle)):
                raise session._failure(call, h)

    def dispose(self) -> None:
        """Sett_DisposeUpdate: drops the batch unapplied; nothing is sent."""
        self._finalizer()

    def __enter__(self) -> "Batch":
        if self._session is None:
            raise ArgumentError("Sett_StartUpdate", "a batch in a with block needs a session: use Session.batch()")
        return self

    def __exit__(self, exc_type: Any, *_exc: Any) -> None:
        if exc_type is not None:
            self.dispose()
        elif not self.closed:
            self.commit()


class BatchCalls:
    """The batch calls of `Session` (a part of it, not used alone)."""

    def batch(self) -> Batch:
        """A new update batch of this session, to use in a with block: it is
        committed when the block ends normally and dropped when an exception
        ends it."""
        return Batch(self)

    def commit_update(self, batch: Batch) -> None:
        """Deprecated: use `Batch.commit` (this name goes in the next release).
        Sett_CommitUpdate: commits `batch` through this session."""
        warnings.warn("Session.commit_update is deprecated; use Batch.commit", DeprecationWarning, stacklevel=2)
        if not isinstance(batch, Batch):
            raise ArgumentError("Sett_CommitUpdate", "batch must be a Batch, not %s" % type(batch).__name__)
        batch.commit(self)
