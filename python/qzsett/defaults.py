"""Default objects, built by the library without a session."""

from __future__ import annotations

from ctypes import byref
from typing import Any, Callable, Optional, Union

from . import _lib
from ._lib import Buffers, library
from .errors import ERR_LOCAL, Error
from .schemas import object_type_number, published_kind_number
from .settings import Settings


def _default(call: str, what: str, run: Callable[[Any, Any], int]) -> Settings:
    lib = library()
    with Buffers(lib) as out:
        xml = out.pointer()
        if not run(lib, byref(xml)):
            raise Error(call, ERR_LOCAL, message="no default for %s" % what)
        return Settings.from_xml(Buffers.text(xml) or "")


def default(type: Union[int, str], name: Optional[str] = None) -> Settings:
    """Sett_GetDefault: the default settings of an object type, by number or
    by its name in the schema (1 or "terminal-server", 33 or "administrator",
    0xFF000003 or "string-value", a generic String value named `name`, ...).
    Raises `Error` (`ERR_LOCAL`) for a type the library does not know."""
    call = "Sett_GetDefault"
    code = _lib.i32(call, "type", object_type_number(call, type))
    name_b = None if name is None else _lib.text(call, "name", name)
    return _default(call, "object type %s" % (type,), lambda lib, out: lib.Sett_GetDefault(code, out, name_b))


def pub_default(kind: Union[int, str]) -> Settings:
    """Sett_GetPubDefault: the default settings of a published object kind,
    by number or name (1 "folder", 2 "application", 3 "desktop-size",
    4 "vdi-desktop", 5 "pc-desktop", 6 "pc-application", 7 "vdi-application")."""
    call = "Sett_GetPubDefault"
    code = _lib.i32(call, "kind", published_kind_number(call, kind))
    return _default(call, "published object kind %s" % (kind,), lambda lib, out: lib.Sett_GetPubDefault(code, out))


def admin_default() -> Settings:
    """Sett_GetAdminDefault: the default administrator account."""
    return _default("Sett_GetAdminDefault", "administrators", lambda lib, out: lib.Sett_GetAdminDefault(out))
