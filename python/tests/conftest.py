"""Fixtures: a throwaway qzsettd on loopback and sessions logged on to it.

The tests need $QZSETT_LIBRARY (the built libqzsett.so) and $QZSETTD (the
built qzsettd); CTest sets both. $QZSETTCTL, when set, lets the typed form
be compared with what qzsettctl --json prints.
"""

import os
import sys

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SOURCE)

import qzsett  # noqa: E402
from ephemeral import EphemeralQzsettd  # noqa: E402

USER = "admin"


class Service(EphemeralQzsettd):
    """One throwaway qzsettd: its own data folder, account (USER, with a
    generated password), port and the registry file through which clients
    trust its certificate."""

    def __init__(self):
        binary = os.environ.get("QZSETTD")
        if not binary:
            pytest.fail("QZSETTD must name the qzsettd program (CTest sets it)")
        try:
            super().__init__(binary, "--user", USER, "--iterations", "1000", "--in-memory")
        except RuntimeError as error:
            pytest.fail(str(error))


def connect(service, user=USER, password=None):
    """A session with `service` (by default as its account); the library
    reads the registry file named by $QZ_REGISTRY_FILE when it connects."""
    os.environ["QZ_REGISTRY_FILE"] = service.registry
    return qzsett.connect(service.server, user, service.password if password is None else password)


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
