"""Change notifications: the callback and the change stream, each change
exactly once, and callbacks that misbehave."""

import gc
import logging
import threading
import time
import weakref

import pytest

import qzsett
from qzsett import Change
from conftest import connect


def wait_until(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def test_each_change_arrives_once_through_the_callback_and_the_stream(session, other, table):
    seen = []
    remove = session.on_change(seen.append)
    with session.changes(timeout=1) as stream:
        ident = other.create_obj(table, "watched", "<RootXML/>")
        other.update_obj(table, ident, "watched 2", "<RootXML/>")
        other.delete_obj(table, ident)
        expected = [Change(1, 0, table, ident), Change(2, 0, table, ident), Change(3, 0, table, ident)]
        # The stream ends after a second without a change: nothing came twice.
        assert list(stream) == expected
    assert seen == expected

    # The session's own changes are not announced to it; a removed callback hears nothing.
    remove()
    session.create_obj(table, "own", "<RootXML/>")
    other.create_obj(table, "unheard", "<RootXML/>")
    time.sleep(0.5)
    assert seen == expected


def test_a_callback_that_raises_does_not_break_the_session(session, other, table, caplog):
    def broken(change):
        raise RuntimeError("callback bug")
    session.on_change(broken)
    with session.changes(timeout=1) as stream, caplog.at_level(logging.ERROR, logger="qzsett"):
        first = other.create_obj(table, "a", "<RootXML/>")
        second = other.create_obj(table, "b", "<RootXML/>")
        assert [c.id for c in stream] == [first, second]
    assert sum("callback bug" in r.exc_text for r in caplog.records if r.exc_text) == 2
    assert session.get_obj(table, second).name == "b"
    assert session.enum_objs(table) == [first, second]


def test_a_callback_that_calls_its_own_session_gets_an_error_at_once(session, other, table):
    outcomes = []

    def reentrant(change):
        started = time.monotonic()
        try:
            session.get_obj(change.table, change.id)
        except qzsett.Error as e:
            outcomes.append((e.code, time.monotonic() - started))
    session.on_change(reentrant)
    other.create_obj(table, "x", "<RootXML/>")
    assert wait_until(lambda: outcomes)
    code, took = outcomes[0]
    assert code == qzsett.ERR_LOCAL and took < 1
    # The session still reads replies.
    assert session.enum_objs(table)


def test_closing_the_session_ends_a_waiting_stream(service):
    s = connect(service)
    stream = s.changes()  # no time-out: waits until closed
    done = threading.Event()
    reader = threading.Thread(target=lambda: (list(stream), done.set()))
    reader.start()
    time.sleep(0.2)
    s.close()
    assert done.wait(10)
    reader.join(10)
    assert list(stream) == []


def test_set_notify_handler_replaces_the_callbacks_and_none_removes_them(session, other, table):
    first, second = [], []
    session.on_change(first.append)
    with pytest.deprecated_call():
        session.set_notify_handler(second.append)
    with session.changes(timeout=1) as stream:
        other.create_obj(table, "one", "<RootXML/>")
        assert len(list(stream)) == 1
        with pytest.deprecated_call():
            session.set_notify_handler(None)
        other.create_obj(table, "two", "<RootXML/>")
        assert len(list(stream)) == 1  # the stream still hears it
    assert first == [] and len(second) == 1


def test_a_session_collected_inside_its_own_callback_is_disconnected_on_another_thread(
        service, other, table, monkeypatch):
    # Disconnecting waits for the session's reading thread, so it must never
    # run on that thread, even when the collector frees the session there.
    lib = qzsett._lib.library()
    disconnect = lib.Sett_Disconnect
    on_reader = []

    def watched(handle):
        on_reader.append(bool(qzsett.session._dispatching_now()))
        return disconnect(handle)
    monkeypatch.setattr(lib, "Sett_Disconnect", watched)

    seen = threading.Event()
    s = connect(service)
    s.cycle = s  # only the cycle collector can free it
    s.on_change(lambda change: (gc.collect(), seen.set()))
    collected = weakref.ref(s)
    gc.disable()
    try:
        del s
        other.create_obj(table, "x", "<RootXML/>")
        assert seen.wait(10)
        assert wait_until(lambda: collected() is None and on_reader)
        assert wait_until(lambda: not [t for t in threading.enumerate() if t.name == "qzsett-disconnect"])
    finally:
        gc.enable()
    assert on_reader == [False]
    assert other.enum_objs(table)


@pytest.mark.parametrize("callback", [None, 42, "print", qzsett.Change(1, 0, 1, 1)])
def test_what_is_not_callable_is_refused_before_it_can_fail_later(session, callback):
    with pytest.raises(TypeError):
        session.on_change(callback)
    if callback is not None:
        with pytest.raises(TypeError), pytest.deprecated_call():
            session.set_notify_handler(callback)
    assert session._notifier.callbacks == []


@pytest.mark.parametrize("timeout", [None, 30])
def test_a_stream_raises_connection_lost_when_the_service_goes(own_service, table, timeout):
    s = connect(own_service)
    other = connect(own_service)
    stream = s.changes(timeout=timeout)
    stream.check_interval = 0.2
    other.create_obj(table, "seen", "<RootXML/>")
    assert next(stream).table == table
    own_service.kill()
    started = time.monotonic()
    with pytest.raises(qzsett.ConnectionLost) as raised:
        for _ in stream:
            pass
    assert time.monotonic() - started < 10
    assert raised.value.code == qzsett.ERR_CONNECTION_LOST
    # The stream stays ended, and says why again.
    with pytest.raises(qzsett.ConnectionLost):
        next(stream)
    s.close()
    other.close()


def test_changes_carry_the_table_by_name_where_the_list_names_it(session, other):
    with session.changes(timeout=1) as stream:
        ident = other.create_obj("vdi-pools", "pool", "")
        change = next(stream)
    assert change.table is qzsett.Table.VDI_POOLS and change.id == ident
    other.delete_obj(qzsett.Table.VDI_POOLS, ident)
