"""connect()'s trust and time-out arguments, with the environment as their
fallback, and the private registry file a given pin or CA file lives in."""

import os
import socket
import stat
import threading
import time

import pytest

import qzsett
import qzsett.connection
from conftest import USER


@pytest.fixture
def no_registry(monkeypatch, tmp_path):
    """No trust from the environment unless a test gives it."""
    monkeypatch.setenv("QZ_REGISTRY_FILE", str(tmp_path / "absent.reg"))
    for name in ("QZSETT_PIN", "QZSETT_CAFILE", "QZSETT_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)


def test_a_pin_argument_is_trusted_without_any_registry_file(service, no_registry):
    with pytest.raises(qzsett.ConnectFailed):  # nothing trusted: refused
        qzsett.connect(service.server, USER, service.password)
    colons = ":".join(service.pin[i:i + 2] for i in range(0, 64, 2)).upper()
    for pin in (service.pin, colons):
        with qzsett.connect(service.server, USER, service.password, pin=pin) as s:
            assert s.enum_objs(1) is not None
    # The variable the library reads is left as it was.
    assert os.environ["QZ_REGISTRY_FILE"].endswith("absent.reg")


def test_a_wrong_pin_is_refused_and_says_why(service, no_registry):
    with pytest.raises(qzsett.ConnectFailed) as raised:
        qzsett.connect(service.server, USER, service.password, pin="00" * 32)
    assert not isinstance(raised.value, qzsett.LogonFailed)
    assert "TlsPinSHA256" in str(raised.value)


def test_the_environment_gives_what_the_arguments_do_not(service, no_registry, monkeypatch):
    monkeypatch.setenv("QZSETT_PIN", service.pin)
    with qzsett.connect(service.server, USER, service.password) as s:
        assert not s.closed
    # An argument wins over the environment.
    with pytest.raises(qzsett.ConnectFailed):
        qzsett.connect(service.server, USER, service.password, pin="11" * 32)


def test_the_private_registry_file_is_owner_only_and_gone_afterwards(service, no_registry, monkeypatch, tmp_path):
    seen = []
    write = qzsett.connection._private_registry

    def watched(pin, cafile):
        folder, path = write(pin, cafile)
        seen.append((folder, path, stat.S_IMODE(os.stat(folder).st_mode), stat.S_IMODE(os.stat(path).st_mode),
                     open(path).read()))
        return folder, path
    monkeypatch.setattr(qzsett.connection, "_private_registry", watched)
    ca = tmp_path / 'ca "quoted".pem'
    ca.write_text("not a certificate\n")
    with pytest.raises(qzsett.ConnectFailed):  # the CA file does not trust the service
        qzsett.connect(service.server, USER, service.password, pin="22" * 32, cafile=ca)
    folder, path, folder_mode, file_mode, text = seen[0]
    assert folder_mode == 0o700 and file_mode == 0o600
    assert '"TlsPinSHA256"="%s"' % ("22" * 32) in text
    assert '"TlsCAFile"="%s"' % str(ca).replace("\\", "\\\\").replace('"', '\\"') in text
    assert not os.path.exists(folder)


@pytest.mark.parametrize("kwargs", [
    {"pin": "abc"}, {"pin": 42}, {"pin": "zz" * 32},
    {"cafile": "/nonexistent/ca.pem"}, {"cafile": "/tmp/a\nb"}, {"cafile": 3},
    {"timeout": 0}, {"timeout": -1}, {"timeout": "5"}, {"timeout": True},
])
def test_arguments_that_cannot_work_are_refused_before_connecting(service, kwargs):
    with pytest.raises(qzsett.ArgumentError):
        qzsett.connect(service.server, USER, service.password, **kwargs)


def test_a_time_out_bounds_a_service_that_never_answers(no_registry, service):
    # Accepts the connection and never speaks TLS: the library alone would wait
    # for its own, much longer, limits.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(4)
    accepted = []
    stop = threading.Event()

    def accept():
        silent.settimeout(0.2)
        while not stop.is_set():
            try:
                accepted.append(silent.accept()[0])
            except OSError:
                pass
    thread = threading.Thread(target=accept)
    thread.start()
    try:
        started = time.monotonic()
        with pytest.raises(qzsett.ConnectFailed) as raised:
            qzsett.connect("127.0.0.1:%d" % silent.getsockname()[1], USER, service.password, pin=service.pin, timeout=1)
        assert time.monotonic() - started < 5
        assert "within 1 seconds" in str(raised.value)
    finally:
        stop.set()
        thread.join(10)
        for conn in accepted:
            conn.close()
        silent.close()
    # A later connect is not held up by the one that ran out of time.
    with qzsett.connect(service.server, USER, service.password, pin=service.pin, timeout=30) as s:
        assert not s.closed
