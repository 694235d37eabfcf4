"""Connecting and logging on: `connect`, the trust it gives the library,
and what a failed connect says."""

from __future__ import annotations

import os
import re
import shutil
import tempfile
import threading
from ctypes import byref, c_int
from typing import Any, Optional, Tuple, Union

from . import _lib
from ._lib import Buffers, library
from .errors import (ERR_CONNECT, ERR_LIBRARY_FIRST, ERR_LOCAL, ERR_LOGON, ArgumentError, ConnectFailed, FormatError,
                     LogonFailed)
from .session import Session
from .settings import Settings

#: The library reads its trust (and the rest of its configuration) from the
#: registry file this variable names.
REGISTRY_VARIABLE = "QZ_REGISTRY_FILE"
# The key the library reads for the application it was started as.
_TRUST_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell"

# Connects that change the registry variable for their own call hold this,
# so that no other connect of this process reads a file meant for another.
_environment_lock = threading.Lock()


def _pin_text(pin: Any) -> str:
    if not isinstance(pin, str):
        raise ArgumentError("Sett_Connect", "pin must be a str, not %s" % type(pin).__name__)
    digits = re.sub(r"[:\s]", "", pin).lower()
    if not re.fullmatch(r"[0-9a-f]{64}", digits):
        raise ArgumentError("Sett_Connect", "pin must be the 64 hexadecimal digits of a SHA-256 (colons allowed), "
                                            "not %r" % pin)
    return digits


def _cafile_text(cafile: Any) -> str:
    try:
        path = os.fsdecode(os.fspath(cafile))
    except TypeError:
        raise ArgumentError("Sett_Connect", "cafile must be a path, not %s" % type(cafile).__name__) from None
    if any(c in path for c in "\0\r\n"):
        raise ArgumentError("Sett_Connect", "cafile holds a character a registry file cannot carry")
    if not os.path.isfile(path):
        raise ArgumentError("Sett_Connect", "cafile %s is no readable file" % path)
    return os.path.abspath(path)


def _reg_quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _private_registry(pin: Optional[str], cafile: Optional[str]) -> Tuple[str, str]:
    """A registry file that holds only this connect's trust, in a folder of
    its own that only this user can read; (folder, file)."""
    folder = tempfile.mkdtemp(prefix="qzsett-trust-")  # mode 0700
    path = os.path.join(folder, "registry.reg")
    lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % _TRUST_KEY]
    if pin:
        lines.append('"TlsPinSHA256"=' + _reg_quoted(pin))
    if cafile:
        lines.append('"TlsCAFile"=' + _reg_quoted(cafile))
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return folder, path


def _timeout_value(timeout: Any) -> Optional[float]:
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or not timeout > 0:
        raise ArgumentError("Sett_Connect", "timeout must be a number of seconds above 0, not %r" % (timeout,))
    return float(timeout)


def _from_environment(name: str) -> Optional[str]:
    value = os.environ.get(name)
    return value if value else None


def connect(server: str, user: str, password: str, *, pin: Optional[str] = None,
            cafile: Union[str, "os.PathLike[str]", None] = None, timeout: Optional[float] = None) -> Session:
    """Connects to the remote-settings service at `server` ("host" or
    "host:port", default port 20001) and logs on (Sett_Connect).

    Trust in the service's certificate: `pin`, the hex SHA-256 of its
    certificate (qzsettd prints it as TlsPinSHA256), or `cafile`, a PEM file
    of trusted certificates, or both. Each falls back to $QZSETT_PIN and
    $QZSETT_CAFILE; with neither, the library reads "TlsPinSHA256" and
    "TlsCAFile" from the registry file named by $QZ_REGISTRY_FILE. A given
    pin or CA file is written to a private registry file (mode 0600, in a
    folder of its own) that exists only during the call.

    `timeout` (falls back to $QZSETT_TIMEOUT) bounds the whole connect and
    logon, in seconds; without it the library's own limits apply (20 s to
    connect, 30 s for the logon reply). A connect that runs out of time
    raises `ConnectFailed`, and the session it may still open is closed.

    Raises `LogonFailed` (code 2) when the service refuses the user or
    password and `ConnectFailed` (code 1) when it cannot be reached or is
    not trusted."""
    call = "Sett_Connect"
    server_b = _lib.text(call, "server", server)
    user_b = _lib.text(call, "user", user)
    password_b = _lib.text(call, "password", password)
    pin = pin if pin is not None else _from_environment("QZSETT_PIN")
    cafile = cafile if cafile is not None else _from_environment("QZSETT_CAFILE")
    if timeout is None and _from_environment("QZSETT_TIMEOUT"):
        try:
            timeout = float(os.environ["QZSETT_TIMEOUT"])
        except ValueError:
            raise ArgumentError(call, "$QZSETT_TIMEOUT must be a number of seconds") from None
    pin_text = _pin_text(pin) if pin is not None else None
    cafile_text = _cafile_text(cafile) if cafile is not None else None
    seconds = _timeout_value(timeout)
    lib = library()

    def attempt() -> Tuple[Optional[int], int, int, Optional[Settings]]:
        with _environment_lock:
            if pin_text is None and cafile_text is None:
                return _connect_once(lib, server_b, user_b, password_b)
            folder, path = _private_registry(pin_text, cafile_text)
            saved = os.environ.get(REGISTRY_VARIABLE)
            try:
                os.environ[REGISTRY_VARIABLE] = path
                return _connect_once(lib, server_b, user_b, password_b)
            finally:
                if saved is None:
                    os.environ.pop(REGISTRY_VARIABLE, None)
                else:
                    os.environ[REGISTRY_VARIABLE] = saved
                shutil.rmtree(folder, ignore_errors=True)

    if seconds is None:
        handle, code, cause, record = attempt()
    else:
        handle, code, cause, record = _within(seconds, attempt, lib, server)
    if not handle:
        if code == ERR_LOGON and cause < ERR_LIBRARY_FIRST:
            raise LogonFailed(call, code, record, message="%s refused the logon of %s" % (server, user))
        if code in (ERR_CONNECT, ERR_LOGON):
            raise ConnectFailed(call, code, record, message="cannot connect to %s" % server)
        raise ConnectFailed(call, code or ERR_LOCAL, record, message="no session with %s" % server)
    return Session(lib, handle, server, user)


def _connect_once(lib: Any, server: bytes, user: bytes, password: bytes) -> Tuple[Optional[int], int, int,
                                                                               Optional[Settings]]:
    error = c_int(0)
    handle = lib.Sett_Connect(user, password, server, byref(error))
    if handle:
        return handle, 0, 0, None
    cause, record = _connect_failure(lib)
    return None, error.value, cause, record


def _within(seconds: float, attempt: Any, lib: Any, server: str) -> Tuple[Optional[int], int, int,
                                                                         Optional[Settings]]:
    """Runs the connect on a thread of its own and waits at most `seconds`;
    a session that opens after that is disconnected by that thread."""
    outcome: list = []
    gave_up = threading.Event()
    lock = threading.Lock()

    def run() -> None:
        try:
            result = attempt()
        except BaseException as e:  # reported to the caller when it still waits
            result = e
        with lock:
            if gave_up.is_set():
                if isinstance(result, tuple) and result[0]:
                    lib.Sett_Disconnect(result[0])
                return
            outcome.append(result)

    worker = threading.Thread(target=run, name="qzsett-connect", daemon=True)
    worker.start()
    worker.join(seconds)
    with lock:
        if not outcome:
            gave_up.set()
            record = Settings({"Msg": "no session with %s within %g seconds" % (server, seconds)})
            return None, ERR_CONNECT, 0, record
    result = outcome[0]
    if isinstance(result, BaseException):
        raise result
    return result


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
