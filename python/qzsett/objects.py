"""The object calls of a session: stored objects, published objects,
administrator accounts, locks and enumerations."""

from __future__ import annotations

from ctypes import byref, c_int, c_uint32
from typing import Any, Callable, List, Mapping, Optional, Union

from . import _lib
from ._lib import Buffers
from .errors import ERR_NO_REPLY, ArgumentError, ConnectionLost
from .records import NEW_ID, SettObj
from .settings import Settings
from .tables import Table

Data = Union[str, Settings, Mapping[str, Any]]
TableArg = Union[int, str]


def data_text(call: str, data: Data) -> bytes:
    """Settings given as XML text, `Settings` or a typed dict, as the XML the
    library takes; an empty (or blank) text is an empty settings set."""
    if isinstance(data, str):
        xml = data if data.strip() else Settings().to_xml()
    elif isinstance(data, Settings):
        xml = data.to_xml()
    elif isinstance(data, Mapping):
        xml = Settings.from_dict(data).to_xml()
    else:
        raise ArgumentError(call, "data must be XML text, Settings or a typed dict, not %s"
                            % type(data).__name__)
    return _lib.text(call, "data", xml)


class ObjectCalls:
    """The object calls of `Session` (a part of it, not used alone). Every
    `table` is a `Table`, a table name ("terminal-servers") or a number."""

    # ---- objects ----

    def get_obj(self, table: TableArg, id: int, lock: bool = False) -> SettObj:
        """Sett_GetObj: the object `id` of `table`; with `lock` it is also
        locked for this session (released by an update or `unlock_obj`)."""
        call = "Sett_GetObj"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
        with self._calling(call) as h, Buffers(self._lib) as out:
            name, data = out.pointer(), out.pointer()
            name_len, data_len = c_uint32(), c_uint32()
            if not self._lib.Sett_GetObj(h, t, i, 1 if lock else 0, 0, byref(name), byref(name_len),
                                         byref(data), byref(data_len)):
                raise self._failure(call, h, t, i)
            return SettObj(_lib.as_table(t), i, Buffers.text(name, name_len.value) or "",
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
                raise self._failure(call, h, Table.PUBLISHED, i)
            return SettObj(Table.PUBLISHED, i, Buffers.text(name, name_len.value) or "",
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
                raise self._failure(call, h, Table.ADMINISTRATORS, i)
            return SettObj(Table.ADMINISTRATORS, i, Buffers.text(name, name_len.value) or "",
                           Buffers.text(data, data_len.value) or "",
                           sid=Buffers.text(sid, sid_len.value) or "")

    def create_obj(self, table: TableArg, name: str, data: Data, *, id: Optional[int] = None) -> int:
        """Sett_CreateObj: stores a new object and returns its id (the wanted
        `id`, or one the service chooses). `data` is XML text, `Settings` or
        a typed dict; an empty text is an empty settings set."""
        call = "Sett_CreateObj"
        t = _lib.table(call, table)
        new_id = c_uint32(NEW_ID if id is None else _lib.u32(call, "id", id))
        name_b, data_b = _lib.text(call, "name", name), data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_CreateObj(h, t, 0, name_b, data_b, byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def update_obj(self, table: TableArg, id: int, name: str, data: Data) -> None:
        """Sett_UpdateObj: replaces an object's name and settings (and
        releases this session's lock on it)."""
        call = "Sett_UpdateObj"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
        name_b, data_b = _lib.text(call, "name", name), data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_UpdateObj(h, t, i, 0, name_b, data_b):
                raise self._failure(call, h, t, i)

    def delete_obj(self, table: TableArg, id: int, name: str = "") -> None:
        """Sett_DeleteObj: deletes an object (`name` is accepted and not used)."""
        call = "Sett_DeleteObj"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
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
        name_b, data_b = _lib.text(call, "name", name), data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_CreatePubObj(h, parent, kind, previous, name_b, data_b, icon, byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def create_admin_obj(self, user: str, sid: str, data: Data, *, id: Optional[int] = None) -> int:
        """Sett_CreateAdminObj: a new administrator account; returns its id."""
        call = "Sett_CreateAdminObj"
        new_id = c_uint32(NEW_ID if id is None else _lib.u32(call, "id", id))
        user_b, sid_b, data_b = _lib.text(call, "user", user), _lib.text(call, "sid", sid), data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_CreateAdminObj(h, user_b, sid_b, data_b, byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def update_admin_obj(self, id: int, user: str, sid: str, data: Data) -> None:
        """Sett_UpdateAdminObj: replaces an administrator account."""
        call = "Sett_UpdateAdminObj"
        i = _lib.u32(call, "id", id)
        user_b, sid_b, data_b = _lib.text(call, "user", user), _lib.text(call, "sid", sid), data_text(call, data)
        with self._calling(call) as h:
            if not self._lib.Sett_UpdateAdminObj(h, i, user_b, sid_b, data_b):
                raise self._failure(call, h, Table.ADMINISTRATORS, i)

    # ---- locks ----

    def lock_obj(self, table: TableArg, id: int) -> None:
        """Sett_LockObj: locks an object for this session; `Locked` when
        another session holds it."""
        call = "Sett_LockObj"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
        with self._calling(call) as h:
            if not self._lib.Sett_LockObj(h, t, i):
                raise self._failure(call, h, t, i)

    def unlock_obj(self, table: TableArg, id: int) -> None:
        """Sett_UnlockObj: releases this session's lock on an object."""
        call = "Sett_UnlockObj"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
        with self._calling(call) as h:
            if not self._lib.Sett_UnlockObj(h, t, i):
                raise self._failure(call, h, t, i)

    def is_obj_locked(self, table: TableArg, id: int) -> bool:
        """Sett_IsObjLocked: True when another session holds the object's lock."""
        call = "Sett_IsObjLocked"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
        with self._calling(call) as h:
            locked = c_int(0)
            if not self._lib.Sett_IsObjLocked(h, t, i, byref(locked)):
                raise self._failure(call, h, t, i)
            return locked.value != 0

    def get_lock_owner(self, table: TableArg, id: int) -> str:
        """Sett_GetLockOwner: the name of the administrator holding the
        object's lock; "" when it is not locked."""
        call = "Sett_GetLockOwner"
        t, i = _lib.table(call, table), _lib.u32(call, "id", id)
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

    def enum_objs(self, table: TableArg) -> List[int]:
        """Sett_EnumObjs: the ids of a table, in the service's order.

        The library keeps the objects that come with a listing: the next
        read of each (without a lock) is served from it, without a request,
        as it was when listed. The same holds for the other enumerations."""
        call = "Sett_EnumObjs"
        return self._enumerate(call, self._lib.Sett_EnumObjs, _lib.table(call, table))

    def enum_pub_objs(self, parent_id: int = 0) -> List[int]:
        """Sett_EnumPubObjs: the ids of the published objects under a parent."""
        call = "Sett_EnumPubObjs"
        return self._enumerate(call, self._lib.Sett_EnumPubObjs, _lib.u32(call, "parent_id", parent_id))

    def enum_admin_objs(self) -> List[int]:
        """Sett_EnumAdminObjs: the ids of the administrator accounts."""
        return self._enumerate("Sett_EnumAdminObjs", self._lib.Sett_EnumAdminObjs)
