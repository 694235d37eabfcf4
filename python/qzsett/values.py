"""The value and transfer calls of a session: table data, single values, the
service's address, export and import."""

from __future__ import annotations

import os
from ctypes import byref, c_uint32
from typing import Callable, Union

from . import _lib
from ._lib import Buffers
from .errors import ERR_LOCAL, ArgumentError, Error
from .settings import Settings

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class ValueCalls:
    """The value and transfer calls of `Session` (a part of it, not used
    alone). Every `table` is a `Table`, a table name or a number."""

    def get_table_data(self, table: Union[int, str], site: int = 0) -> Settings:
        """Sett_GetTableData: a table's data set."""
        call = "Sett_GetTableData"
        t, s = _lib.table(call, table), _lib.u32(call, "site", site)
        with self._calling(call) as h, Buffers(self._lib) as out:
            xml = out.pointer()
            length = c_uint32()
            if not self._lib.Sett_GetTableData(h, t, s, byref(xml), byref(length)):
                raise self._failure(call, h)
            return Settings.from_xml(Buffers.text(xml, length.value) or "")

    def get_gen_value(self, table: Union[int, str], key: Union[str, bytes]) -> int:
        """Sett_GetGenValue: a single stored value of a table (the key is
        sent as its UTF-8 bytes, or as given when bytes)."""
        call = "Sett_GetGenValue"
        t = _lib.table(call, table)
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
