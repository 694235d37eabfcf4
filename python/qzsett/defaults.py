"""Default objects, built by the library without a session."""

from __future__ import annotations

from ctypes import byref
from typing import Any, Callable, Optional

from . import _lib
from ._lib import Buffers, library
from .errors import ERR_LOCAL, Error
from .settings import Settings


def _default(call: str, what: str, run: Callable[[Any, Any], int]) -> Settings:
    lib = library()
    with Buffers(lib) as out:
        xml = out.pointer()
        if not run(lib, byref(xml)):
            raise Error(call, ERR_LOCAL, message="no default for %s" % what)
        return Settings.from_xml(Buffers.text(xml) or "")


def default(type: int, name: Optional[str] = None) -> Settings:
    """Sett_GetDefault: the default settings of an object type (1 terminal
    server, 33 administrator, 0xFF000003 a generic String value named `name`,
    ...). Raises `Error` (`ERR_LOCAL`) for a type the library does not know."""
    call = "Sett_GetDefault"
    code = _lib.i32(call, "type", type)
    name_b = None if name is None else _lib.text(call, "name", name)
    return _default(call, "object type %d" % type, lambda lib, out: lib.Sett_GetDefault(code, out, name_b))


def pub_default(kind: int) -> Settings:
    """Sett_GetPubDefault: the default settings of a published object kind
    (1 folder, 2 application, 3 desktop size, 4 VDI desktop, 5 PC desktop,
    6 application on a PC, 7 application in a VDI desktop)."""
    call = "Sett_GetPubDefault"
    code = _lib.i32(call, "kind", kind)
    return _default(call, "published object kind %d" % kind, lambda lib, out: lib.Sett_GetPubDefault(code, out))


def admin_default() -> Settings:
    """Sett_GetAdminDefault: the default administrator account."""
    return _default("Sett_GetAdminDefault", "administrators", lambda lib, out: lib.Sett_GetAdminDefault(out))
