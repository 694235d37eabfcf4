"""Sessions against a throwaway qzsettd: logon, objects and locks across two
sessions, batches, icons, transfer, and the failures a script branches on."""

import hashlib
import os
import socket
import struct
import time
import zlib

import pytest

import qzsett
from conftest import USER, connect

# The library's code for stored icon bytes that are no image it can convert (qzsett.h).
QZSETT_ERR_NO_IMAGE = 1031


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def terminal_server(max_sessions):
    data = qzsett.default(1)
    data["MaxSessions"] = max_sessions
    return data


# ---- connecting ------------------------------------------------------------------

def test_a_session_logs_on_and_is_closed_at_the_end_of_its_block(service):
    with connect(service) as s:
        assert s.get_db_server() == "127.0.0.1"
        assert s.get_error_code() == 0 and len(s.get_error_info()) == 0
    assert s.closed
    with pytest.raises(qzsett.NotLoggedOn) as raised:
        s.enum_objs(1)
    assert raised.value.code == 1 and "closed" in str(raised.value)
    s.close()  # a second close does nothing


# A password of None is the account's own.
@pytest.mark.parametrize("user, password, server, error, code", [
    (USER, "wrong", None, qzsett.LogonFailed, 2),
    ("nobody", None, None, qzsett.LogonFailed, 2),
    (USER, None, "127.0.0.1:%d" % free_port(), qzsett.ConnectFailed, 1),
], ids=["wrong password", "unknown user", "nothing listening"])
def test_connect_failures_raise_with_their_code(service, user, password, server, error, code):
    os.environ["QZ_REGISTRY_FILE"] = service.registry
    started = time.monotonic()
    with pytest.raises(error) as raised:
        qzsett.connect(server or service.server, user, service.password if password is None else password)
    assert type(raised.value) is error and raised.value.code == code
    assert raised.value.record["Msg"]
    if code == 1:  # the library's words for the cause, not only "cannot connect"
        assert "refused" in raised.value.record["Msg"]
    assert time.monotonic() - started < 15


def test_a_session_ended_by_an_exception_logs_off_and_releases_its_locks(service, session, table):
    ident = session.create_obj(table, "held", terminal_server(5))
    with pytest.raises(RuntimeError):
        with connect(service) as holder:
            holder.lock_obj(table, ident)
            assert session.is_obj_locked(table, ident)
            raise RuntimeError("script failed")
    assert holder.closed
    assert not session.is_obj_locked(table, ident)
    session.update_obj(table, ident, "free again", terminal_server(6))


# ---- objects and locks -----------------------------------------------------------

def test_objects_and_locks_across_two_sessions(session, other, table):
    first = session.create_obj(table, "TS 1", terminal_server(25))
    second = session.create_obj(table, "TS 2", qzsett.default(1).to_dict(), id=first + 100)
    assert second == first + 100
    assert session.enum_objs(table) == [first, second]

    obj = other.get_obj(table, first)
    assert (obj.table, obj.id, obj.name) == (table, first, "TS 1")
    assert obj.data["MaxSessions"] == 25 and obj.data.type_of("MaxSessions") == "ui4"

    # Session A takes the lock; B sees it, and its update is refused naming A.
    session.get_obj(table, first, lock=True)
    assert other.is_obj_locked(table, first) and not session.is_obj_locked(table, first)
    assert other.get_lock_owner(table, first) == USER
    obj.data["MaxSessions"] = 30
    for attempt in (lambda: other.update_obj(table, first, obj.name, obj.data),
                    lambda: other.lock_obj(table, first),
                    lambda: other.delete_obj(table, first)):
        with pytest.raises(qzsett.Locked) as raised:
            attempt()
        assert raised.value.code == 6 and raised.value.owner == USER
        assert "locked" in str(raised.value)

    # A's update releases its lock; then B's goes through.
    session.update_obj(table, first, "TS 1 (A)", obj.data)
    assert not other.is_obj_locked(table, first) and other.get_lock_owner(table, first) == ""
    other.update_obj(table, first, "TS 1 (B)", obj.data)
    assert session.get_obj(table, first).data["MaxSessions"] == 30
    other.lock_obj(table, first)
    other.unlock_obj(table, first)
    assert not session.is_obj_locked(table, first)

    session.delete_obj(table, first)
    with pytest.raises(qzsett.NotFound) as raised:
        other.get_obj(table, first)
    assert raised.value.code == 5 and raised.value.record["Msg"]
    assert other.enum_objs(table) == [second]


def test_creating_an_id_that_is_taken_fails_with_the_services_reason(session, table):
    ident = session.create_obj(table, "one", "<RootXML/>")
    with pytest.raises(qzsett.Error) as raised:
        session.create_obj(table, "two", "<RootXML/>", id=ident)
    assert raised.value.code not in (0, 5, 6) and raised.value.record["Msg"]
    # The failure leaves the session usable, and the next success clears the state.
    assert session.get_obj(table, ident).name == "one"
    assert session.get_error_code() == 0


def test_enumerations_return_ids_in_position_order(session, table):
    ids = [session.create_obj(table, "n%d" % n, "<RootXML/>") for n in range(12)]
    assert session.enum_objs(table) == ids  # ID_10 and ID_11 sort before ID_2 in the XML
    assert session.enum_objs(table + 5000) == []


def test_published_objects_and_administrator_accounts(session, other):
    folder = session.create_pub_obj(0, 1, "Folder", qzsett.pub_default(1))
    app = session.create_pub_obj(folder, 2, "Editor", qzsett.pub_default(2), icon_id=0)
    pub = other.get_pub_obj(app)
    assert (pub.table, pub.name, pub.parent_id, pub.previous_id, pub.icon_id) == (17, "Editor", folder, 0, 0)
    assert pub.data == qzsett.pub_default(2)
    assert other.enum_pub_objs(folder) == [app]

    admin = session.create_admin_obj("operator", "S-1-5-21-7", qzsett.admin_default())
    account = other.get_admin_obj(admin)
    assert (account.table, account.name, account.sid) == (33, "operator", "S-1-5-21-7")
    assert admin in other.enum_admin_objs()
    session.update_admin_obj(admin, "operator2", "S-1-5-21-8", account.data)
    # (other's next read of it would come from its listing, made before the update)
    assert session.get_admin_obj(admin).sid == "S-1-5-21-8"


# ---- batches -------------------------------------------------------------------

def test_a_batch_commits_at_the_end_of_its_block(session, other, table):
    with session.batch() as batch:
        batch.add_int(table, "MaxSessions", 0, 25)
        batch.add_int(table, "Level", 0, 7, site=0)
        batch.add_str(table, "CompanyName", "", "Farm \u00e9 Ltd")
    assert batch.closed
    assert other.get_gen_value(table, "MaxSessions") == 25
    assert other.get_gen_value(table, "Level") == 7
    # A value equal to its default removes the stored one.
    loose = qzsett.Batch()
    loose.add_int(table, "Level", 7, 7)
    loose.commit(session)
    with pytest.raises(qzsett.NotFound):
        other.get_gen_value(table, "Level")
    with pytest.raises(qzsett.ArgumentError):
        loose.add_int(table, "Level", 0, 1)
    with pytest.raises(qzsett.ArgumentError):
        loose.commit(session)


def test_a_batch_the_service_refuses_changes_nothing(session, table):
    with pytest.raises(qzsett.Error) as raised:
        with session.batch() as batch:
            batch.add_int(table, "Good", 0, 1)
            batch.add_int(table, "9bad key", 0, 2)
    assert batch.closed
    assert raised.value.call == "Sett_CommitUpdate" and raised.value.code == 4
    assert "9bad key" in str(raised.value)
    with pytest.raises(qzsett.NotFound):
        session.get_gen_value(table, "Good")


def test_a_batch_ended_by_an_exception_is_dropped_unsent(session, table):
    with pytest.raises(KeyError):
        with session.batch() as batch:
            batch.add_int(table, "Dropped", 0, 1)
            raise KeyError("script failed")
    assert batch.closed
    with pytest.raises(qzsett.NotFound):
        session.get_gen_value(table, "Dropped")


# ---- icons --------------------------------------------------------------------

def png(width, height):
    rows = b"".join(b"\x00" + b"\x20\x40\x60\xff" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def ico(*sizes):
    """An icon file holding one PNG image per size."""
    images = [png(w, h) for w, h in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (w, h), image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def test_icons_are_stored_found_converted_and_deleted(session, other):
    icon_file = ico((2, 2), (5, 3))
    ident = session.create_icon(icon_file)
    md5 = hashlib.md5(icon_file).hexdigest()
    assert other.is_icon_already_there(md5) == ident
    assert ident in other.enum_icons()

    plain = other.get_icon(ident)
    assert (plain.data, plain.md5, plain.png) == (icon_file, md5, None)
    converted = other.get_icon(ident, png=True)
    assert converted.data == icon_file
    assert converted.png[:8] == b"\x89PNG\r\n\x1a\n"
    assert struct.unpack(">II", converted.png[16:24]) == (5, 3)  # the largest image

    other.delete_icon(ident)
    assert other.is_icon_already_there(md5) is None
    with pytest.raises(qzsett.NotFound):
        other.get_icon(ident)


def test_converting_stored_bytes_that_are_no_icon_raises(session):
    ident = session.create_icon(b"not an icon at all")
    assert session.get_icon(ident).data == b"not an icon at all"
    with pytest.raises(qzsett.Error) as raised:
        session.get_icon(ident, png=True)
    assert raised.value.code == QZSETT_ERR_NO_IMAGE and "convert" in str(raised.value)
    session.delete_icon(ident)


# ---- table data, transfer ------------------------------------------------------------

def test_export_and_import_within_the_services_exports_folder(service, session, table):
    session.create_obj(table, "exported", terminal_server(12))
    target = os.path.join(service.data, "exports", "backup.xml")
    session.export(target)
    assert os.path.getsize(target) > 0
    session.import_(target)
    assert session.get_obj(table, session.enum_objs(table)[0]).data["MaxSessions"] == 12
    with pytest.raises(qzsett.Error) as raised:
        session.export(os.path.join(service.folder, "outside.xml"))
    assert raised.value.code == 8 and "refused" in str(raised.value)
    assert isinstance(session.get_table_data(table), qzsett.Settings)


# ---- failures ------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda s: s.get_obj(-1, 1),
    lambda s: s.get_obj(1, 2 ** 32),
    lambda s: s.get_obj("1", 1),
    lambda s: s.create_obj(1, "a\0b", "<RootXML/>"),
    lambda s: s.create_obj(1, "name", 42),
    lambda s: s.create_obj(1, "name", {"A": 1}),
    lambda s: s.create_icon(b""),
    lambda s: s.get_gen_value(1, "\ud800"),
    lambda s: qzsett.Batch(s).commit("session"),
    lambda s: s.get_obj("no-such-table", 1),
])
def test_arguments_the_library_cannot_take_raise_before_any_call(session, call):
    with pytest.raises(qzsett.Error) as raised:
        call(session)
    assert raised.value.code in (qzsett.ERR_ARGUMENT, qzsett.ERR_FORMAT)
    assert isinstance(raised.value, ValueError)


def test_a_lost_connection_raises_at_once_on_every_call(own_service, table):
    s = connect(own_service)
    ident = s.create_obj(table, "before", "<RootXML/>")
    # An earlier failure's reason must not stand in for the lost connection.
    with pytest.raises(qzsett.NotFound):
        s.get_obj(table, ident + 1)
    own_service.kill()
    for call in (lambda: s.get_obj(table, ident), lambda: s.enum_objs(table), lambda: s.lock_obj(table, ident),
                 lambda: s.is_obj_locked(table, ident)):
        started = time.monotonic()
        with pytest.raises(qzsett.ConnectionLost) as raised:
            call()
        assert raised.value.code == qzsett.ERR_CONNECTION_LOST and "is lost" in str(raised.value)
        assert time.monotonic() - started < 5
    started = time.monotonic()
    s.close()
    assert time.monotonic() - started < 10
