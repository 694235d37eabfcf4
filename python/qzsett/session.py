"""Sessions: `connect`, the session exports as methods, batches and change
notifications."""

from __future__ import annotations

import contextlib
import logging
import os
import queue
import threading
import weakref
from ctypes import byref, c_int, c_uint32, create_string_buffer
from dataclasses import dataclass, field
from typing import Any, Callable, Iterator, List, Mapping, NamedTuple, Optional, Tuple, Union

from . import _lib
from ._lib import Buffers, library
from .errors import (ERR_CONNECT, ERR_CONNECTION_LOST, ERR_LIBRARY_FIRST, ERR_LOCAL, ERR_LOCKED, ERR_LOGON,
                     ERR_NO_REPLY, ERR_NOT_FOUND, ERR_NOT_LOGGED_ON, ArgumentError, ConnectFailed, ConnectionLost, Error, FormatError,
                     Locked, LogonFailed, NotFound, NotLoggedOn)
from .settings import Settings

_log = logging.getLogger("qzsett")

#: Table of published objects (applications, desktops, folders).
TABLE_PUBLISHED = 17
#: Table of icons.
TABLE_ICONS = 31
#: Table of administrator accounts.
TABLE_ADMINS = 33
#: The id argument that lets the service choose the new object's id.
NEW_ID = 0xFFFFFFFF

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Data = Union[str, Settings, Mapping[str, Any]]


class Change(NamedTuple):
    """One object-change notification of the configuration database."""

    action: int   #: kind of change as the service sends it (qzsettd: 1 created, 2 updated, 3 deleted)
    site_id: int  #: site of the object
    table: int    #: table of the object
    id: int       #: id of the object


@dataclass
class SettObj:
    """A stored object as read from the service.

    `xml` is the object's settings text exactly as stored; `data` is that
    text as `Settings` (parsed on first use; empty for an empty text;
    `FormatError` when the text is not property-set XML). Published objects
    also carry `parent_id`, `previous_id` and `icon_id`, administrator
    accounts their `sid`."""

    table: int
    id: int
    name: str
    xml: str
    parent_id: Optional[int] = None
    previous_id: Optional[int] = None
    icon_id: Optional[int] = None
    sid: Optional[str] = None
    _data: Optional[Settings] = field(default=None, init=False, repr=False, compare=False)

    @property
    def data(self) -> Settings:
        """The settings as a mutable `Settings`; pass it back to an update."""
        if self._data is None:
            self._data = Settings.from_xml(self.xml) if self.xml.strip() else Settings()
        return self._data


@dataclass
class Icon:
    """A stored icon: the icon file's bytes, their MD5 as lower-case hex, and
    the PNG of its largest image when asked for and the image-conversion
    module is present (None otherwise)."""

    id: int
    md5: str
    data: bytes
    png: Optional[bytes] = None


# ---- notifications ---------------------------------------------------------------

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
            change = Change(action, site_id, table, id_)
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

    Iterating waits for the next change; the loop ends when none arrives
    within `timeout` seconds (None waits without limit) or when the session
    or the stream is closed. A stream stays subscribed after a loop ended by
    the timeout: iterating again continues with the changes that arrived
    meanwhile. Close it (or use it in a with block) when done."""

    def __init__(self, notifier: _Notifier, timeout: Optional[float]):
        self.timeout = timeout
        self._notifier = notifier
        self._queue: "queue.Queue[Any]" = queue.Queue()
        self._closed = False
        with notifier.lock:
            if notifier.closed:
                self._closed = True
            else:
                notifier.queues.append(self._queue)

    def __iter__(self) -> "ChangeStream":
        return self

    def __next__(self) -> Change:
        if self._closed:
            raise StopIteration
        try:
            item = self._queue.get(timeout=self.timeout)
        except queue.Empty:
            raise StopIteration from None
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


# ---- sessions ------------------------------------------------------------------------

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


def _data_text(call: str, data: Data) -> bytes:
    if isinstance(data, str):
        xml = data
    elif isinstance(data, Settings):
        xml = data.to_xml()
    elif isinstance(data, Mapping):
        xml = Settings.from_dict(data).to_xml()
    else:
        raise ArgumentError(call, "data must be XML text, Settings or a typed dict, not %s"
                            % type(data).__name__)
    return _lib.text(call, "data", xml)


def connect(server: str, user: str, password: str) -> "Session":
    """Connects to the remote-settings service at `server` ("host" or
    "host:port", default port 20001) and logs on.

    Raises `LogonFailed` (code 2) when the service refuses the user or
    password and `ConnectFailed` (code 1) when it cannot be reached. The
    service's certificate must be trusted through "TlsPinSHA256" or
    "TlsCAFile" in the registry file named by $QZ_REGISTRY_FILE."""
    call = "Sett_Connect"
    server_b = _lib.text(call, "server", server)
    user_b = _lib.text(call, "user", user)
    password_b = _lib.text(call, "password", password)
    lib = library()
    error = c_int(0)
    handle = lib.Sett_Connect(user_b, password_b, server_b, byref(error))
    if not handle:
        code = error.value
        cause, record = _connect_failure(lib)
        if code == ERR_LOGON and cause < ERR_LIBRARY_FIRST:
            raise LogonFailed(call, code, record, message="%s refused the logon of %s" % (server, user))
        if code in (ERR_CONNECT, ERR_LOGON):
            raise ConnectFailed(call, code, record, message="cannot connect to %s" % server)
        raise ConnectFailed(call, code or ERR_LOCAL, record, message="no session with %s" % server)
    return Session(lib, handle, server, user)


def _connect_failure(lib: Any) -> Tuple[int, Optional[Settings]]:
    """The cause the library left to this thread for its failed Sett_Connect:
    the code (0 when none) and the error record (None when none)."""
    code = c_int(0)
    if not lib.Sett_GetErrorCode(None, byref(code)):
        return 0, None
    with Buffers(lib) as out:
        xml = out.pointer()
        text = Buffers.text(xml) if lib.Sett_GetErrorInfo(None, byref(xml)) else None
    try:
        record = Settings.from_xml(text) if text else None
    except FormatError:
        record = Settings({"Msg": text})
    return code.value, record


class Session:
    """A logged-on connection, made by `connect`.

    Each export of the library that takes a session is a method named after
    it in snake case without the prefix (Sett_GetObj is `get_obj`; Sett_Import
    is `import_`, as import is a keyword). A failed call raises `Error`.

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
        """Logs off and disconnects (Sett_Disconnect); waiting change streams
        end. Closing a closed session does nothing."""
        self._check_thread("Sett_Disconnect")
        with self._lock:
            if self._handle is None:
                return
            self._handle = None
            self._finalizer()

    def disconnect(self) -> None:
        """Sett_Disconnect: the same as `close`."""
        self.close()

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

    def _answers(self, handle: int) -> bool:
        """Whether the service still replies (any reply, an error included)."""
        self._clear_error(handle)
        locked = c_int(0)
        if self._lib.Sett_IsObjLocked(handle, 0, NEW_ID, byref(locked)):
            return True
        return self._error_code(handle) != 0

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

    # ---- objects ----

    def get_obj(self, table: int, id: int, lock: bool = False) -> SettObj:
        """Sett_GetObj: the object `id` of `table`; with `lock` it is also
        locked for this session (released by an update or `unlock_obj`)."""
        call = "Sett_GetObj"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        with self._calling(call) as h, Buffers(self._lib) as out:
            name, data = out.pointer(), out.pointer()
            name_len, data_len = c_uint32(), c_uint32()
            if not self._lib.Sett_GetObj(h, t, i, 1 if lock else 0, 0, byref(name), byref(name_len),
                                         byref(data), byref(data_len)):
                raise self._failure(call, h, t, i)
            return SettObj(t, i, Buffers.text(name, name_len.value) or "",
                           Buffers.text(data, data_len.value) or "")

    def get_pub_obj(self, id: int) -> SettObj:
        """Sett_GetPubObj: a published object, with its parent, previous and icon ids."""
        call = "Sett_GetPubObj"
        i = _lib.u32(call, "id", id)
        with self._calling(call) as h, Buffers(self._lib) as out:
            name, data = out.pointer(), out.pointer()
            parent, previous, icon = c_uint32(), c_uint32(), c_uint32()
            name_len, data_len = c_uint32(), c_uint32()
            if not self._lib.Sett_GetPubObj(h, i, 0, byref(parent), byref(previous), byref(name),
                                            byref(name_len), byref(data), byref(data_len), byref(icon)):
                raise self._failure(call, h, TABLE_PUBLISHED, i)
            return SettObj(TABLE_PUBLISHED, i, Buffers.text(name, name_len.value) or "",
                           Buffers.text(data, data_len.value) or "", parent_id=parent.value,
                           previous_id=previous.value, icon_id=icon.value)

    def get_admin_obj(self, id: int, lock: bool = False) -> SettObj:
        """Sett_GetAdminObj: an administrator account (name, SID and settings)."""
        call = "Sett_GetAdminObj"
        i = _lib.u32(call, "id", id)
        with self._calling(call) as h, Buffers(self._lib) as out:
            name, sid, data = out.pointer(), out.pointer(), out.pointer()
            name_len, sid_len, data_len = c_uint32(), c_uint32(), c_uint32()
            if not self._lib.Sett_GetAdminObj(h, i, 1 if lock else 0, byref(name), byref(name_len),
                                              byref(sid), byref(sid_len), byref(data), byref(data_len)):
                raise self._failure(call, h, TABLE_ADMINS, i)
            return SettObj(TABLE_ADMINS, i, Buffers.text(name, name_len.value) or "",
                           Buffers.text(data, data_len.value) or "",
                           sid=Buffers.text(sid, sid_len.value) or "")

    def create_obj(self, table: int, name: str, data: Data, *, id: Optional[int] = None) -> int:
        """Sett_CreateObj: stores a new object and returns its id (the wanted
        `id`, or one the service chooses). `data` is XML text, `Settings` or
        a typed dict."""
        call = "Sett_CreateObj"
        t = _lib.u32(call, "table", table)
        new_id = c_uint32(NEW_ID if id is None else _lib.u32(call, "id", id))
        name_b, data_b = _lib.text(call, "name", name), _data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_CreateObj(h, t, 0, name_b, data_b, byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def update_obj(self, table: int, id: int, name: str, data: Data) -> None:
        """Sett_UpdateObj: replaces an object's name and settings (and
        releases this session's lock on it)."""
        call = "Sett_UpdateObj"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        name_b, data_b = _lib.text(call, "name", name), _data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_UpdateObj(h, t, i, 0, name_b, data_b):
                raise self._failure(call, h, t, i)

    def delete_obj(self, table: int, id: int, name: str = "") -> None:
        """Sett_DeleteObj: deletes an object (`name` is accepted and not used)."""
        call = "Sett_DeleteObj"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        name_b = _lib.text(call, "name", name)
        with self._calling(call) as h:
            if not self._lib.Sett_DeleteObj(h, t, i, 0, name_b):
                raise self._failure(call, h, t, i)

    def create_pub_obj(self, parent_id: int, publish_type: int, name: str, data: Data, *,
                       previous_id: int = 0, icon_id: int = 0, id: Optional[int] = None) -> int:
        """Sett_CreatePubObj: a new published object under `parent_id`; returns its id."""
        call = "Sett_CreatePubObj"
        parent, kind = _lib.u32(call, "parent_id", parent_id), _lib.u32(call, "publish_type", publish_type)
        previous, icon = _lib.u32(call, "previous_id", previous_id), _lib.u32(call, "icon_id", icon_id)
        new_id = c_uint32(NEW_ID if id is None else _lib.u32(call, "id", id))
        name_b, data_b = _lib.text(call, "name", name), _data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_CreatePubObj(h, parent, kind, previous, name_b, data_b, icon, byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def create_admin_obj(self, user: str, sid: str, data: Data, *, id: Optional[int] = None) -> int:
        """Sett_CreateAdminObj: a new administrator account; returns its id."""
        call = "Sett_CreateAdminObj"
        new_id = c_uint32(NEW_ID if id is None else _lib.u32(call, "id", id))
        user_b, sid_b, data_b = _lib.text(call, "user", user), _lib.text(call, "sid", sid), _data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_CreateAdminObj(h, user_b, sid_b, data_b, byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def update_admin_obj(self, id: int, user: str, sid: str, data: Data) -> None:
        """Sett_UpdateAdminObj: replaces an administrator account."""
        call = "Sett_UpdateAdminObj"
        i = _lib.u32(call, "id", id)
        user_b, sid_b, data_b = _lib.text(call, "user", user), _lib.text(call, "sid", sid), _data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_UpdateAdminObj(h, i, user_b, sid_b, data_b):
                raise self._failure(call, h, TABLE_ADMINS, i)

    # ---- locks ----

    def lock_obj(self, table: int, id: int) -> None:
        """Sett_LockObj: locks an object for this session; `Locked` when
        another session holds it."""
        call = "Sett_LockObj"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        with self._calling(call) as h:
            if not self._lib.Sett_LockObj(h, t, i):
                raise self._failure(call, h, t, i)

    def unlock_obj(self, table: int, id: int) -> None:
        """Sett_UnlockObj: releases this session's lock on an object."""
        call = "Sett_UnlockObj"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        with self._calling(call) as h:
            if not self._lib.Sett_UnlockObj(h, t, i):
                raise self._failure(call, h, t, i)

    def is_obj_locked(self, table: int, id: int) -> bool:
        """Sett_IsObjLocked: True when another session holds the object's lock."""
        call = "Sett_IsObjLocked"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        with self._calling(call) as h:
            locked = c_int(0)
            if not self._lib.Sett_IsObjLocked(h, t, i, byref(locked)):
                raise self._failure(call, h, t, i)
            return locked.value != 0

    def get_lock_owner(self, table: int, id: int) -> str:
        """Sett_GetLockOwner: the name of the administrator holding the
        object's lock; "" when it is not locked."""
        call = "Sett_GetLockOwner"
        t, i = _lib.u32(call, "table", table), _lib.u32(call, "id", id)
        with self._calling(call) as h, Buffers(self._lib) as out:
            owner = out.pointer()
            if not self._lib.Sett_GetLockOwner(h, t, i, byref(owner)):
                raise self._failure(call, h, t, i)
            return Buffers.text(owner) or ""

    # ---- enumerations ----

    def _enumerate(self, call: str, function: Callable[..., int], *args: int) -> List[int]:
        with self._calling(call) as h:
            with Buffers(self._lib) as out:
                xml = out.pointer()
                if not function(h, *args, byref(xml)):
                    raise self._failure(call, h)
                text = Buffers.text(xml) or ""
            # The library answers a failed enumeration with an empty list;
            # the error code tells the two apart.
            if self._error_code(h) != 0:
                raise self._failure(call, h)
            listed = Settings.from_xml(text)
            ids = sorted(((int(k[3:]), v) for k, v in listed.items() if k.startswith("ID_") and k[3:].isdigit()),
                         key=lambda pair: pair[0])
            if not ids and not self._answers(h):
                # An enumeration without a reply looks like an empty one.
                raise ConnectionLost(call, ERR_NO_REPLY, message="no reply from the service (the "
                                     "connection is lost or the reply timed out)")
            return [v for _, v in ids]

    def enum_objs(self, table: int) -> List[int]:
        """Sett_EnumObjs: the ids of a table, in the service's order.

        The library keeps the objects that come with a listing: the next
        read of each (without a lock) is served from it, without a request,
        as it was when listed. The same holds for the other enumerations."""
        call = "Sett_EnumObjs"
        return self._enumerate(call, self._lib.Sett_EnumObjs, _lib.u32(call, "table", table))

    def enum_pub_objs(self, parent_id: int = 0) -> List[int]:
        """Sett_EnumPubObjs: the ids of the published objects under a parent."""
        call = "Sett_EnumPubObjs"
        return self._enumerate(call, self._lib.Sett_EnumPubObjs, _lib.u32(call, "parent_id", parent_id))

    def enum_admin_objs(self) -> List[int]:
        """Sett_EnumAdminObjs: the ids of the administrator accounts."""
        return self._enumerate("Sett_EnumAdminObjs", self._lib.Sett_EnumAdminObjs)

    def enum_icons(self) -> List[int]:
        """Sett_EnumIcons: the ids of the stored icons."""
        return self._enumerate("Sett_EnumIcons", self._lib.Sett_EnumIcons)

    # ---- icons ----

    def get_icon(self, id: int, png: bool = False) -> Icon:
        """Sett_GetIcon: the icon's bytes and MD5; with `png` also the PNG of
        its largest image (None without the image-conversion module).
        Raises `Error` (`ERR_LOCAL`) when `png` is asked of stored bytes that
        are no icon image."""
        call = "Sett_GetIcon"
        i = _lib.u32(call, "id", id)
        with self._calling(call) as h:
            data, md5 = self._icon(call, h, i, 0)
            converted = None
            if png:
                self._clear_error(h)
                converted = self._icon(call, h, i, 1)[0]
            return Icon(i, md5 or "", data or b"", converted)

    def _icon(self, call: str, handle: int, id_: int, convert: int) -> Tuple[Optional[bytes], Optional[str]]:
        with Buffers(self._lib) as out:
            data, md5 = out.pointer(), out.pointer()
            length, md5_len = c_uint32(), c_uint32()
            ok = self._lib.Sett_GetIcon(handle, id_, convert, byref(data), byref(length), byref(md5),
                                        byref(md5_len))
            if not ok:
                # The MD5 is handed out once the icon was read: then the
                # conversion failed, in this process.
                if md5.value and self._error_code(handle) == 0:
                    raise Error(call, ERR_LOCAL, message="icon %d is not an image the library can convert" % id_)
                raise self._failure(call, handle)
            return Buffers.bytes(data, length.value), Buffers.text(md5, md5_len.value)

    def create_icon(self, data: bytes) -> int:
        """Sett_CreateIcon: stores an icon file's bytes; returns the icon's id."""
        call = "Sett_CreateIcon"
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise ArgumentError(call, "data must be bytes, not %s" % type(data).__name__)
        raw = bytes(data)
        if not raw or len(raw) > 0x7FFFFFFF:
            raise ArgumentError(call, "an icon needs 1 to 2147483647 bytes, not %d" % len(raw))
        buffer = create_string_buffer(raw, len(raw))
        with self._calling(call) as h:
            new_id = c_uint32(0)
            if not self._lib.Sett_CreateIcon(h, buffer, len(raw), byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def delete_icon(self, id: int) -> None:
        """Sett_DeleteIcon: deletes a stored icon."""
        call = "Sett_DeleteIcon"
        i = _lib.u32(call, "id", id)
        with self._calling(call) as h:
            if not self._lib.Sett_DeleteIcon(h, i):
                raise self._failure(call, h)

    def is_icon_already_there(self, md5: str) -> Optional[int]:
        """Sett_IsIconAlreadyThere: the id of the stored icon with this MD5
        (lower-case hex), or None when the service has none."""
        call = "Sett_IsIconAlreadyThere"
        md5_b = _lib.text(call, "md5", md5)
        with self._calling(call) as h:
            found = c_uint32(0)
            if not self._lib.Sett_IsIconAlreadyThere(h, md5_b, byref(found)):
                failure = self._failure(call, h)
                if isinstance(failure, NotFound):
                    return None
                raise failure
            return found.value

    # ---- table data, values, address ----

    def get_table_data(self, table: int, site: int = 0) -> Settings:
        """Sett_GetTableData: a table's data set."""
        call = "Sett_GetTableData"
        t, s = _lib.u32(call, "table", table), _lib.u32(call, "site", site)
        with self._calling(call) as h, Buffers(self._lib) as out:
            xml = out.pointer()
            length = c_uint32()
            if not self._lib.Sett_GetTableData(h, t, s, byref(xml), byref(length)):
                raise self._failure(call, h)
            return Settings.from_xml(Buffers.text(xml, length.value) or "")

    def get_gen_value(self, table: int, key: Union[str, bytes]) -> int:
        """Sett_GetGenValue: a single stored value of a table (the key is
        sent as its UTF-8 bytes, or as given when bytes)."""
        call = "Sett_GetGenValue"
        t = _lib.u32(call, "table", table)
        key_b = _lib.text(call, "key", key)
        with self._calling(call) as h:
            value = c_uint32(0)
            if not self._lib.Sett_GetGenValue(h, t, key_b, byref(value)):
                raise self._failure(call, h)
            return value.value

    def get_db_server(self) -> str:
        """Sett_GetDBServer: the numeric address of the connected service
        ("" when it cannot be had)."""
        call = "Sett_GetDBServer"
        with self._calling(call) as h, Buffers(self._lib) as out:
            address = out.pointer()
            if not self._lib.Sett_GetDBServer(h, byref(address)):
                raise Error(call, ERR_LOCAL, message="the library could not hand out the address")
            return Buffers.text(address) or ""

    # ---- batches, export, import ----

    def batch(self) -> "Batch":
        """A new update batch of this session, to use in a with block: it is
        committed when the block ends normally and dropped when an exception
        ends it."""
        return Batch(self)

    def commit_update(self, batch: "Batch") -> None:
        """Sett_CommitUpdate: commits the batch's jobs in one transaction.
        The batch ends either way; on failure nothing of it was applied."""
        call = "Sett_CommitUpdate"
        if not isinstance(batch, Batch):
            raise ArgumentError(call, "batch must be a Batch, not %s" % type(batch).__name__)
        with self._calling(call) as h:
            if batch.closed:
                raise ArgumentError(call, "the batch was already committed or disposed")
            if not self._lib.Sett_CommitUpdate(h, byref(batch._handle)):
                raise self._failure(call, h)

    def export(self, path: PathLike) -> None:
        """Sett_Export: the service writes the whole configuration to `path`,
        a file on the service's machine (qzsettd: inside its data folder)."""
        self._transfer("Sett_Export", self._lib.Sett_Export, path)

    def import_(self, path: PathLike) -> None:
        """Sett_Import: the service reads the whole configuration from `path`
        on its machine."""
        self._transfer("Sett_Import", self._lib.Sett_Import, path)

    def _transfer(self, call: str, function: Callable[..., int], path: PathLike) -> None:
        try:
            raw = os.fsencode(os.fspath(path))
        except TypeError as e:
            raise ArgumentError(call, str(e)) from None
        path_b = _lib.text(call, "path", raw)
        with self._calling(call) as h:
            if not function(h, path_b):
                raise self._failure(call, h)

    # ---- notifications ----

    def set_notify_handler(self, callback: Optional[Callable[[Change], Any]]) -> None:
        """Sett_SetNotifyHandler: `callback` becomes the only change callback
        (None removes every callback); change streams stay. See `on_change`."""
        self._install_handler()
        with self._notifier.lock:
            self._notifier.callbacks = [] if callback is None else [callback]

    def on_change(self, callback: Callable[[Change], Any]) -> Callable[[], None]:
        """Calls `callback(change)` for every object change that another
        session makes; returns a function that removes the callback.

        The callback runs on the library's thread that reads this session's
        replies, one change at a time: it must return soon and must not call
        this session (that raises `Error`; the reply it would wait for could
        never be read). Hand work to another thread, or use `changes`. An
        exception it raises is logged (logger "qzsett") and dropped."""
        self._install_handler()
        with self._notifier.lock:
            self._notifier.callbacks.append(callback)

        def remove() -> None:
            with self._notifier.lock:
                if callback in self._notifier.callbacks:
                    self._notifier.callbacks.remove(callback)
        return remove

    def changes(self, timeout: Optional[float] = None) -> ChangeStream:
        """A `ChangeStream` of the object changes other sessions make from now
        on: ``for change in session.changes(timeout=5): ...``."""
        self._install_handler()
        return ChangeStream(self._notifier, timeout)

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

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return "<qzsett.Session %s@%s %s>" % (self.user, self.server, state)


def _dispose(lib: Any, handle: c_uint32) -> None:
    if handle.value:
        lib.Sett_DisposeUpdate(byref(handle))


class Batch:
    """An update batch: value changes committed in one transaction
    (Sett_StartUpdate, Sett_AddToUpdateInt, Sett_AddToUpdateStr,
    Sett_CommitUpdate, Sett_DisposeUpdate).

    In a with block of `Session.batch` it commits when the block ends
    normally and is dropped when an exception ends it. Without a session,
    commit it with `Session.commit_update`. A batch that is neither committed
    nor disposed is disposed when collected."""

    def __init__(self, session: Optional[Session] = None):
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

    def add_int(self, table: int, key: Union[str, bytes], default: int, value: int, site: int = 0) -> None:
        """Sett_AddToUpdateInt: sets an unsigned value (a value equal to
        `default` removes the stored one, so the default applies)."""
        call = "Sett_AddToUpdateInt"
        args = (_lib.u32(call, "table", table), _lib.text(call, "key", key), _lib.u32(call, "default", default),
                _lib.u32(call, "value", value), _lib.u32(call, "site", site))
        self._lib.Sett_AddToUpdateInt(self._open(call), *args)

    def add_str(self, table: int, key: Union[str, bytes], default: str, value: str, site: int = 0) -> None:
        """Sett_AddToUpdateStr: sets a text value (equal to `default`: removed,
        so the default applies)."""
        call = "Sett_AddToUpdateStr"
        args = (_lib.u32(call, "table", table), _lib.text(call, "key", key), _lib.text(call, "default", default),
                _lib.text(call, "value", value), _lib.u32(call, "site", site))
        self._lib.Sett_AddToUpdateStr(self._open(call), *args)

    def commit(self) -> None:
        """Commits through the batch's session (see `Session.commit_update`)."""
        if self._session is None:
            raise ArgumentError("Sett_CommitUpdate", "this batch has no session: use Session.commit_update")
        self._session.commit_update(self)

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
