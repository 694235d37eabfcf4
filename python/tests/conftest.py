"""Fixtures: a throwaway qzsettd on loopback and sessions logged on to it.

The tests need $QZSETT_LIBRARY (the built libqzsett.so) and $QZSETTD (the
built qzsettd); CTest sets both. $QZSETTCTL, when set, lets the typed form
be compared with what qzsettctl --json prints.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SOURCE)

import qzsett  # noqa: E402

USER = "admin"
PASSWORD = "correct horse 42"


class Service:
    """One qzsettd process with its own data folder, account, port and the
    registry file through which clients trust its certificate."""

    def __init__(self):
        binary = os.environ.get("QZSETTD")
        if not binary:
            pytest.fail("QZSETTD must name the qzsettd program (CTest sets it)")
        self.folder = tempfile.mkdtemp(prefix="qzsett-python-")
        self.data = os.path.join(self.folder, "data")
        self.process = None
        try:
            subprocess.run([binary, "add-account", USER, "--data", self.data, "--iterations", "1000"],
                           input=PASSWORD + "\n", text=True, check=True, capture_output=True, timeout=60)
            self.out = open(os.path.join(self.folder, "qzsettd.out"), "w+")
            self.err = open(os.path.join(self.folder, "qzsettd.log"), "w+")
            self.process = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--data", self.data, "--in-memory"],
                                            stdout=self.out, stderr=self.err)
            port, pin = self._banner()
            self.pin = pin
            self.server = "127.0.0.1:%s" % port
            self.registry = os.path.join(self.folder, "registry.reg")
            with open(self.registry, "w") as reg:
                reg.write("Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\n"
                          '"TlsPinSHA256"="%s"\n' % pin)
        except BaseException:
            self.stop()
            raise

    def _banner(self):
        # "qzsettd listening on HOST port N" and "TlsPinSHA256=<64 hex>".
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(self.out.name) as f:
                banner = f.read()
            port = re.search(r" port (\d+)", banner)
            pin = re.search(r"TlsPinSHA256=([0-9a-fA-F]{64})", banner)
            if port and pin:
                return port.group(1), pin.group(1)
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        with open(self.err.name) as f:
            pytest.fail("qzsettd did not start: " + f.read())

    def env(self):
        """What a client process needs to trust and log on to this service."""
        return {"QZ_REGISTRY_FILE": self.registry, "QZSETT_USER": USER, "QZSETT_PASSWORD": PASSWORD}

    def kill(self):
        """Ends the service at once, as a crash would."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(30)
        for f in (getattr(self, "out", None), getattr(self, "err", None)):
            if f:
                f.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def connect(service, user=USER, password=PASSWORD):
    """A session with `service`; the library reads the registry file named
    by $QZ_REGISTRY_FILE when it connects."""
    os.environ["QZ_REGISTRY_FILE"] = service.registry
    return qzsett.connect(service.server, user, password)


@pytest.fixture(scope="session")
def service():
    """A qzsettd shared by the tests of the run (each test uses its own tables and ids)."""
    s = Service()
    yield s
    s.stop()


@pytest.fixture
def own_service():
    """A qzsettd of this test alone (for tests that stop it)."""
    s = Service()
    yield s
    s.stop()


@pytest.fixture
def session(service):
    with connect(service) as s:
        yield s


@pytest.fixture
def other(service):
    """A second session of the same administrator."""
    with connect(service) as s:
        yield s


_next_table = [1000]


@pytest.fixture
def table():
    """A table number no other test uses, so listings hold only this test's objects."""
    _next_table[0] += 1
    return _next_table[0]
