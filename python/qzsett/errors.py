"""The exceptions of the qzsett package.

Every failure raises `Error` or one of its subclasses, carrying a non-zero
`code` and the error record (`record`, a `Settings`) that names the cause.
Codes from 1 up are the library's and the service's, named in `qzsett.codes`
(`codes.NOT_LOGGED_ON`, `codes.LOCKED`, qzsettd's `codes.SERVICE_NOT_FOUND`
and others; from `codes.BAD_ADDRESS` up the library's own causes, such as
`codes.CONNECTION_LOST`); the negative codes below are this package's own,
for failures the library reports without a code.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Optional

from . import codes

if TYPE_CHECKING:
    from .settings import Settings

#: Sett_Connect's code for text it could not convert.
ERR_BAD_TEXT = codes.CONNECT_BAD_TEXT
#: The service did not answer: the connection is lost, or the reply timed out.
ERR_NO_REPLY = -2
#: The call failed in this process without a reason from the service (the
#: library could not be loaded or started, an unknown default type, an icon
#: that cannot be converted, a call from inside the session's own
#: notification callback).
ERR_LOCAL = -3
#: An argument the call cannot take (out of range, a NUL character, a wrong type).
ERR_ARGUMENT = -4
#: Text that is not property-set XML, a typed dict that does not follow the
#: convention, or a value that does not fit its type.
ERR_FORMAT = -5

#: Sett_Connect: the service could not be reached.
ERR_CONNECT = codes.CONNECT_NO_CONNECTION
#: The library's code for a session that is not logged on.
ERR_NOT_LOGGED_ON = codes.NOT_LOGGED_ON
#: Sett_Connect: the service refused the user name or password.
ERR_LOGON = codes.CONNECT_LOGON_FAILED
#: qzsettd's code for an object, icon or value that does not exist.
ERR_NOT_FOUND = codes.SERVICE_NOT_FOUND
#: The object is locked by another session.
ERR_LOCKED = codes.LOCKED
#: The library's own causes are this one and up (`codes` names each one).
ERR_LIBRARY_FIRST = codes.BAD_ADDRESS
#: The connection is lost: every later call on the session fails with it.
ERR_CONNECTION_LOST = codes.CONNECTION_LOST


class Error(Exception):
    """A failed call: `code` (non-zero), `record` (the error record as
    `Settings`) and `call` (the library function or operation that failed)."""

    def __init__(self, call: str, code: int, record: Optional["Settings"] = None, message: Optional[str] = None):
        from .settings import Settings

        self.call = call
        self.code = code
        if record is None:
            record = Settings()
            if message:
                record["Msg"] = message
        self.record = record
        super().__init__(call, code)

    @property
    def message(self) -> str:
        """The record's "Msg" text, or the whole record as XML when it has none."""
        msg = self.record.get("Msg")
        if isinstance(msg, str) and msg:
            return msg
        return self.record.to_xml() if len(self.record) else ""

    def __str__(self) -> str:
        text = "%s failed, error %d" % (self.call, self.code)
        message = self.message
        return "%s: %s" % (text, message) if message else text


class ConnectFailed(Error):
    """`connect` could not open a session: the service was not reachable (code 1)."""


class LogonFailed(ConnectFailed):
    """`connect` reached the service, which refused the user name or password (code 2)."""


class NotLoggedOn(Error):
    """The session is closed or not logged on (code 1)."""


class Locked(Error):
    """The object is locked by another session (code 6); `owner` names the
    administrator who holds the lock, when known."""

    def __init__(self, call: str, code: int, record: Optional["Settings"] = None, owner: Optional[str] = None):
        super().__init__(call, code, record)
        self.owner = owner


class NotFound(Error):
    """No object, icon or value with that id or key (code 5, as qzsettd answers)."""


class ConnectionLost(Error):
    """The connection is gone (code `ERR_CONNECTION_LOST`; `ERR_NO_REPLY` from
    a library that does not say why). The session cannot be used any more."""


class ArgumentError(Error, ValueError):
    """An argument the call cannot take (code `ERR_ARGUMENT`); also a ValueError."""

    def __init__(self, call: str, message: str):
        super().__init__(call, ERR_ARGUMENT, message=message)


class FormatError(Error, ValueError):
    """Text that is not property-set XML, a typed dict that breaks the
    convention, or a value that does not fit its type (code `ERR_FORMAT`);
    also a ValueError."""

    def __init__(self, message: str, call: str = "settings"):
        super().__init__(call, ERR_FORMAT, message=message)
