"""qzsett: administrators' scripts over the farm's settings library.

    import qzsett

    with qzsett.connect("127.0.0.1", "admin", password, pin=service_pin) as session:
        for id in session.enum_objs(qzsett.Table.TERMINAL_SERVERS):
            server = session.get_obj("terminal-servers", id)
            print(server.name, server.data["MaxSessions"])

The package is pure Python over libqzsett.so (ctypes). It finds the library
through $QZSETT_LIBRARY, beside this package, or in the loader's search
path, and starts it (Sett_Init) once per process on first use.
"""

from .batches import Batch
from .connection import connect
from .defaults import admin_default, default, pub_default
from .errors import (ERR_ARGUMENT, ERR_BAD_TEXT, ERR_CONNECT, ERR_CONNECTION_LOST, ERR_FORMAT,
                     ERR_LIBRARY_FIRST, ERR_LOCAL, ERR_LOCKED, ERR_LOGON, ERR_NO_REPLY, ERR_NOT_FOUND, ERR_NOT_LOGGED_ON,
                     ArgumentError, ConnectFailed, ConnectionLost, Error, FormatError, Locked, LogonFailed, NotFound,
                     NotLoggedOn)
from .notifications import Change, ChangeStream
from .records import NEW_ID, Icon, SettObj
from .schemas import object_schema, published_schema, schema
from .session import Session
from .settings import Settings, dict_to_xml, xml_to_dict
from . import codes
from .tables import TABLES, Table
from .wire import VERSION as __version__

#: Table of published objects (applications, desktops, folders); `Table.PUBLISHED`.
TABLE_PUBLISHED = Table.PUBLISHED
#: Table of icons; `Table.ICONS`.
TABLE_ICONS = Table.ICONS
#: Table of administrator accounts; `Table.ADMINISTRATORS`.
TABLE_ADMINS = Table.ADMINISTRATORS

__all__ = [
    "connect", "Session", "SettObj", "Icon", "Change", "ChangeStream", "Batch",
    "default", "pub_default", "admin_default",
    "schema", "object_schema", "published_schema",
    "Table", "TABLES", "codes",
    "Settings", "xml_to_dict", "dict_to_xml",
    "Error", "ConnectFailed", "LogonFailed", "NotLoggedOn", "Locked", "NotFound", "ConnectionLost",
    "ArgumentError", "FormatError",
    "ERR_BAD_TEXT", "ERR_NO_REPLY", "ERR_LOCAL", "ERR_ARGUMENT", "ERR_FORMAT", "ERR_CONNECT",
    "ERR_NOT_LOGGED_ON", "ERR_LOGON", "ERR_NOT_FOUND", "ERR_LOCKED", "ERR_CONNECTION_LOST",
    "ERR_LIBRARY_FIRST",
    "TABLE_PUBLISHED", "TABLE_ICONS", "TABLE_ADMINS", "NEW_ID",
]
