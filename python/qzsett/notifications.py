"""Change notifications: the handler the library calls on its reading
thread, the callbacks and change streams it feeds, and the session calls
that subscribe to them."""

from __future__ import annotations

import logging
import queue
import threading
import time
import warnings
from typing import Any, Callable, List, NamedTuple, Optional

from . import _lib
from .errors import ERR_LOCAL, ERR_NOT_LOGGED_ON, Error, NotLoggedOn

_log = logging.getLogger("qzsett")


class Change(NamedTuple):
    """One object-change notification of the configuration database."""

    action: int   #: kind of change as the service sends it (qzsettd: 1 created, 2 updated, 3 deleted)
    site_id: int  #: site of the object
    table: int    #: table of the object (a `Table` member for the tables it names)
    id: int       #: id of the object


# Which notifiers the current thread is dispatching for; a call into such a
# session from its own callback would wait for a reply that this very thread
# has to read.
_dispatching = threading.local()
_CLOSED = object()


def _dispatching_now() -> List["_Notifier"]:
    return getattr(_dispatching, "notifiers", [])


class _Notifier:
    """Receives a session's notifications on the library's reading thread and
    hands each to the callbacks and the change streams."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.callbacks: List[Callable[[Change], Any]] = []
        self.queues: List["queue.Queue[Any]"] = []
        self.closed = False
        # Installed in the library once, kept alive until the session is gone.
        self.handler = _lib.NOTIFY_HANDLER(self._dispatch)
        self.installed = False

    def _dispatch(self, _user_data: Any, action: int, site_id: int, table: int, id_: int) -> None:
        # Nothing may escape into C: an exception here is logged and dropped.
        stack = _dispatching_now()
        _dispatching.notifiers = stack + [self]
        try:
            change = Change(action, site_id, _lib.as_table(table), id_)
            with self.lock:
                callbacks = list(self.callbacks)
                queues = list(self.queues)
            for q in queues:
                q.put(change)
            for callback in callbacks:
                try:
                    callback(change)
                except BaseException:
                    _log.exception("a change callback raised; the session goes on")
        except BaseException:
            try:
                _log.exception("a change notification could not be delivered")
            except BaseException:
                pass
        finally:
            _dispatching.notifiers = stack

    def active_here(self) -> bool:
        return self in _dispatching_now()

    def close(self) -> None:
        with self.lock:
            self.closed = True
            self.callbacks = []
            queues, self.queues = self.queues, []
        for q in queues:
            q.put(_CLOSED)


class ChangeStream:
    """Changes of one session, in the order they arrive, from the moment the
    stream was made (`Session.changes`).

    Iterating waits for the next change. The loop ends when none arrives
    within `timeout` seconds (None waits without limit) or when the session
    or the stream is closed; it raises `ConnectionLost` when the connection
    to the service is gone. While it waits, the stream asks the service
    every `check_interval` seconds whether the connection still stands (one
    small request; skipped while another thread is using the session).

    A stream stays subscribed after a loop ended by the timeout: iterating
    again continues with the changes that arrived meanwhile. Close it (or
    use it in a with block) when done."""

    #: Seconds between the checks of the connection while no change arrives.
    check_interval = 2.0

    def __init__(self, notifier: _Notifier, timeout: Optional[float],
                 connection_lost: Callable[[], Optional[Error]]):
        self.timeout = timeout
        self._notifier = notifier
        self._connection_lost = connection_lost
        self._queue: "queue.Queue[Any]" = queue.Queue()
        self._closed = False
        self._lost: Optional[Error] = None
        with notifier.lock:
            if notifier.closed:
                self._closed = True
            else:
                notifier.queues.append(self._queue)

    def __iter__(self) -> "ChangeStream":
        return self

    def __next__(self) -> Change:
        if self._lost is not None:
            raise self._lost
        if self._closed:
            raise StopIteration
        deadline = None if self.timeout is None else time.monotonic() + self.timeout
        while True:
            wait = self.check_interval
            if deadline is not None:
                wait = max(0.0, min(wait, deadline - time.monotonic()))
            try:
                item = self._queue.get(timeout=wait)
            except queue.Empty:
                lost = self._connection_lost()
                if lost is not None:
                    self._lost = lost
                    self.close()
                    raise lost from None
                if deadline is not None and time.monotonic() >= deadline:
                    raise StopIteration from None
                continue
            if item is _CLOSED:
                self._closed = True
                raise StopIteration
            return item

    def close(self) -> None:
        """Stops receiving changes; a waiting iteration ends."""
        with self._notifier.lock:
            if self._queue in self._notifier.queues:
                self._notifier.queues.remove(self._queue)
        self._closed = True
        self._queue.put(_CLOSED)

    def __enter__(self) -> "ChangeStream":
        return self

    def __exit__(self, *_exc: Any) -> None:
        self.close()


def _check_callback(call: str, callback: Any) -> None:
    if not callable(callback):
        raise TypeError("%s needs a callable that takes a Change, not %s" % (call, type(callback).__name__))


class NotificationCalls:
    """The notification calls of `Session` (a part of it, not used alone)."""

    def on_change(self, callback: Callable[[Change], Any]) -> Callable[[], None]:
        """Calls `callback(change)` for every object change that another
        session makes (Sett_SetNotifyHandler); returns a function that
        removes the callback. Raises TypeError for a callback that is not
        callable.

        The callback runs on the library's thread that reads this session's
        replies, one change at a time: it must return soon and must not call
        this session (that raises `Error`; the reply it would wait for could
        never be read). Hand work to another thread, or use `changes`. An
        exception it raises is logged (logger "qzsett") and dropped."""
        _check_callback("on_change", callback)
        self._install_handler()
        notifier = self._notifier
        with notifier.lock:
            notifier.callbacks.append(callback)

        def remove() -> None:
            with notifier.lock:
                if callback in notifier.callbacks:
                    notifier.callbacks.remove(callback)
        return remove

    def set_notify_handler(self, callback: Optional[Callable[[Change], Any]]) -> None:
        """Deprecated: use `on_change` (this name goes in the next release).
        Sett_SetNotifyHandler: `callback` becomes the only change callback
        (None removes every callback); change streams stay."""
        warnings.warn("Session.set_notify_handler is deprecated; use Session.on_change",
                      DeprecationWarning, stacklevel=2)
        if callback is not None:
            _check_callback("set_notify_handler", callback)
        self._install_handler()
        with self._notifier.lock:
            self._notifier.callbacks = [] if callback is None else [callback]

    def changes(self, timeout: Optional[float] = None) -> ChangeStream:
        """A `ChangeStream` of the object changes other sessions make from now
        on: ``for change in session.changes(timeout=5): ...``. The loop ends
        after `timeout` seconds without a change (None: never) and raises
        `ConnectionLost` when the connection goes."""
        self._install_handler()
        return ChangeStream(self._notifier, timeout, self._connection_lost)

    def _install_handler(self) -> None:
        if self.closed:
            raise NotLoggedOn("Sett_SetNotifyHandler", ERR_NOT_LOGGED_ON, message="the session is closed")
        if self._notifier.installed:
            return
        with self._calling("Sett_SetNotifyHandler", clear=False) as h:
            if not self._notifier.installed:
                if not self._lib.Sett_SetNotifyHandler(h, self._notifier.handler, None):
                    raise Error("Sett_SetNotifyHandler", ERR_LOCAL, message="the library refused the handler")
                self._notifier.installed = True
