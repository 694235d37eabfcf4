"""Tables by name, the settings schema, one name per job, and empty settings."""

import pytest

import qzsett
import qzsett.schemas
from qzsett import Table


def test_the_table_enum_is_the_list_of_the_header():
    assert [int(number) for number, *_ in qzsett.TABLES] == [int(t) for t in Table]
    assert Table.TERMINAL_SERVERS == 1 and Table.PUBLISHED == 17 and Table.ADMINISTRATORS == 33
    assert qzsett.TABLE_PUBLISHED is Table.PUBLISHED and qzsett.TABLE_ADMINS is Table.ADMINISTRATORS
    # The schema names the same tables.
    assert [(t["table"], t["name"]) for t in qzsett.schema()["tables"]] == \
        [(int(number), name) for number, name, *_ in qzsett.TABLES]


def test_tables_are_taken_by_member_name_and_number(session, other):
    ident = session.create_obj("site-objects", "by name", "<RootXML/>")
    for table in ("site-objects", "SITE_OBJECTS", Table.SITE_OBJECTS, 43):
        assert ident in session.enum_objs(table)
        obj = other.get_obj(table, ident)
        assert obj.name == "by name" and obj.table is Table.SITE_OBJECTS
    with session.batch() as batch:
        batch.add_int("system-settings", "SchemaProbe", 0, 3)
    assert other.get_gen_value(Table.SYSTEM_SETTINGS, "SchemaProbe") == 3
    session.delete_obj("site-objects", ident)


@pytest.mark.parametrize("table", ["terminal-server", "Terminal-Servers", "", "17"])
def test_a_name_that_is_no_table_is_an_argument_error(session, table):
    with pytest.raises(qzsett.ArgumentError) as raised:
        session.enum_objs(table)
    assert "terminal-servers" in str(raised.value)  # the message lists the names


def test_an_empty_data_text_is_an_empty_settings_set(session, table):
    for empty in ("", "  \n", {}):
        ident = session.create_obj(table, "empty", empty)
        obj = session.get_obj(table, ident)
        assert len(obj.data) == 0 and "RootXML" in obj.xml
        session.update_obj(table, ident, "still empty", "")
        assert len(session.get_obj(table, ident).data) == 0


def test_defaults_are_named_as_in_the_schema():
    assert qzsett.default("server-group") == qzsett.default(19)
    assert qzsett.default("string-value", "Filters") == qzsett.default(0xFF000003, "Filters")
    assert qzsett.pub_default("application") == qzsett.pub_default(2)
    with pytest.raises(qzsett.ArgumentError):
        qzsett.default("server-groups")
    with pytest.raises(qzsett.ArgumentError):
        qzsett.pub_default("terminal-server")


def test_the_schema_describes_the_defaults():
    entry = qzsett.object_schema("terminal-server")
    assert entry is qzsett.object_schema(1)
    keys = {k["key"]: k for k in entry["keys"]}
    data = qzsett.default(1)
    assert set(keys) == set(data)
    assert keys["MaxSessions"]["default"] == data["MaxSessions"] == 1000
    assert keys["Enabled"]["kind"] == "flag" and keys["Enabled"]["label"]
    assert keys["SchedList"]["list"]["elementType"] == 0xFF000004
    kind = qzsett.published_schema("application")
    assert kind["kind"] == 2 and {k["key"] for k in kind["keys"]} == set(qzsett.pub_default(2))
    with pytest.raises(qzsett.ArgumentError):
        qzsett.object_schema("application")


def test_the_schema_is_read_from_the_file_qzsett_schema_names(monkeypatch, tmp_path):
    monkeypatch.setattr(qzsett.schemas, "_schema", None)
    monkeypatch.setenv("QZSETT_SCHEMA", str(tmp_path / "absent.json"))
    with pytest.raises(qzsett.Error) as raised:
        qzsett.schema()
    assert raised.value.code == qzsett.ERR_LOCAL and "QZSETT_SCHEMA" in str(raised.value)


def test_the_second_name_of_a_job_still_works_and_warns(service, session, table):
    from conftest import connect
    s = connect(service)
    with pytest.deprecated_call():
        s.disconnect()
    assert s.closed
    batch = qzsett.Batch()
    batch.add_int(table, "Deprecated", 0, 5)
    with pytest.deprecated_call():
        session.commit_update(batch)
    assert session.get_gen_value(table, "Deprecated") == 5
