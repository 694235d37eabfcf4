"""Property-set XML <-> typed dict <-> Settings, and the defaults exports."""

import ctypes
import json
import os
import subprocess

import pytest

import qzsett
from qzsett import FormatError, Settings, dict_to_xml, xml_to_dict
from qzsett import _lib

DT = 'xmlns:dt="urn:schemas-microsoft-com:datatypes"'

# Every data type, a value that is not a number of its type, a nested set,
# an empty element, a repeated name and keys out of alphabetical order.
DOC = ('<RootXML %s>'
       '<Zeta dt:dt="ui4">4294967295</Zeta>'
       '<Alpha dt:dt="i4">-2147483648</Alpha>'
       '<Big dt:dt="ui8">18446744073709551615</Big>'
       '<Text dt:dt="string">a &lt;b&gt; &amp; "c" \u00e9\u4e2d</Text>'
       '<Empty dt:dt="string"/>'
       '<Plain>untyped</Plain>'
       '<Blob dt:dt="bin.base64">AAEC\n/w==</Blob>'
       '<Flag dt:dt="boolean">true</Flag>'
       '<Odd dt:dt="r8">1.5</Odd>'
       '<TooBig dt:dt="ui4">4294967296</TooBig>'
       '<Nested><Inner dt:dt="ui4">7</Inner><Deeper><X dt:dt="string"> y </X></Deeper></Nested>'
       '<EmptySet/>'
       '<Dup dt:dt="ui4">1</Dup><Dup dt:dt="string">two</Dup>'
       '<CR dt:dt="string">a&#13;\nb</CR>'
       '</RootXML>') % DT

TYPED = {
    "Zeta": {"type": "ui4", "value": 4294967295},
    "Alpha": {"type": "i4", "value": -2147483648},
    "Big": {"type": "ui8", "value": "18446744073709551615"},
    "Text": {"type": "string", "value": 'a <b> & "c" \u00e9\u4e2d'},
    "Empty": {"type": "string", "value": ""},
    "Plain": {"type": "string", "value": "untyped"},
    "Blob": {"type": "bin.base64", "value": "AAEC/w=="},
    "Flag": {"type": "boolean", "value": True},
    "Odd": {"type": "r8", "value": "1.5"},
    "TooBig": {"type": "ui4", "value": "4294967296"},
    "Nested": {"type": "set", "value": {
        "Inner": {"type": "ui4", "value": 7},
        "Deeper": {"type": "set", "value": {"X": {"type": "string", "value": " y "}}},
    }},
    "EmptySet": {"type": "string", "value": ""},
    "Dup": [{"type": "ui4", "value": 1}, {"type": "string", "value": "two"}],
    "CR": {"type": "string", "value": "a\r\nb"},
}


def ordered(typed):
    """Key order made visible to ==, all the way down."""
    out = []
    for k, v in typed.items():
        if isinstance(v, dict) and v.get("type") == "set":
            v = {"type": "set", "value": ordered(v["value"])}
        out.append((k, v))
    return out


def test_xml_reads_into_the_typed_form_with_types_and_order():
    assert ordered(xml_to_dict(DOC)) == ordered(TYPED)


def test_typed_form_writes_back_to_xml_that_reads_the_same():
    xml = dict_to_xml(TYPED)
    assert xml.startswith("<RootXML %s>" % DT)
    assert ordered(xml_to_dict(xml)) == ordered(TYPED)
    assert Settings.from_xml(xml) == TYPED


@pytest.mark.parametrize("xml, expected", [
    # The data type is the dt attribute of the datatypes namespace, whatever its prefix.
    ('<R xmlns:t="urn:schemas-microsoft-com:datatypes"><A t:dt="ui4">1</A></R>', {"type": "ui4", "value": 1}),
    # An unbound dt prefix still names it (documents cut out of a larger one).
    ('<R><A dt:dt="ui4">1</A></R>', {"type": "ui4", "value": 1}),
    # dt bound to another namespace is no data type.
    ('<R xmlns:dt="urn:other"><A dt:dt="ui4">1</A></R>', {"type": "string", "value": "1"}),
    ('<R %s><A dt:dt="i4">-0</A></R>' % DT, {"type": "i4", "value": 0}),
    ('<R %s><A dt:dt="i4">2147483648</A></R>' % DT, {"type": "i4", "value": "2147483648"}),
    ('<R %s><A dt:dt="boolean">0</A></R>' % DT, {"type": "boolean", "value": False}),
    ('<R %s><A dt:dt="boolean">yes</A></R>' % DT, {"type": "boolean", "value": "yes"}),
    ('<R %s><A dt:dt="string"><![CDATA[<x>]]></A></R>' % DT, {"type": "string", "value": "<x>"}),
])
def test_data_types_are_read_as_the_library_reads_them(xml, expected):
    assert xml_to_dict(xml) == {"A": expected}


def test_untyped_access_gives_plain_values():
    s = Settings.from_xml(DOC)
    assert [s[k] for k in ("Zeta", "Alpha", "Big", "Blob", "Flag", "Odd", "TooBig", "Dup")] == [
        4294967295, -2147483648, 18446744073709551615, b"\x00\x01\x02\xff", True, "1.5", "4294967296", [1, "two"]]
    assert s["Nested"]["Deeper"]["X"] == " y "
    assert s.type_of("Dup") == ["ui4", "string"]
    assert list(s) == list(TYPED)


@pytest.mark.parametrize("key, value, expected", [
    ("Zeta", 25, {"type": "ui4", "value": 25}),
    ("Alpha", -5, {"type": "i4", "value": -5}),
    ("Big", 2 ** 64 - 1, {"type": "ui8", "value": "18446744073709551615"}),
    ("Blob", b"\x00\x01", {"type": "bin.base64", "value": "AAE="}),
    ("Flag", False, {"type": "boolean", "value": False}),
    ("Text", "new", {"type": "string", "value": "new"}),
    ("Nested", {"A": 1}, {"type": "set", "value": {"A": {"type": "ui4", "value": 1}}}),
])
def test_assigning_to_a_key_keeps_its_type_and_place(key, value, expected):
    s = Settings.from_xml(DOC)
    s[key] = value
    assert s.to_dict()[key] == expected
    assert list(s) == list(TYPED)
    assert s[key] == value


@pytest.mark.parametrize("key, value", [
    ("Zeta", -1), ("Zeta", 2 ** 32), ("Zeta", "25"), ("Alpha", 2 ** 31), ("Big", -1),
    ("Text", 5), ("Blob", "AAE="), ("Flag", 2), ("Nested", 5),
])
def test_assigning_a_value_that_does_not_fit_raises_and_changes_nothing(key, value):
    s = Settings.from_xml(DOC)
    with pytest.raises(FormatError) as raised:
        s[key] = value
    assert raised.value.code == qzsett.ERR_FORMAT and key in str(raised.value)
    assert s == TYPED


@pytest.mark.parametrize("value, expected", [
    (7, {"type": "ui4", "value": 7}),
    (-7, {"type": "i4", "value": -7}),
    (2 ** 40, {"type": "ui8", "value": str(2 ** 40)}),
    ("x", {"type": "string", "value": "x"}),
    (b"x", {"type": "bin.base64", "value": "eA=="}),
    (True, {"type": "boolean", "value": True}),
    ({"k": "v"}, {"type": "set", "value": {"k": {"type": "string", "value": "v"}}}),
    ([1, "a"], [{"type": "ui4", "value": 1}, {"type": "string", "value": "a"}]),
])
def test_a_new_key_takes_its_type_from_the_value(value, expected):
    s = Settings({"First": 1})
    s["New"] = value
    assert s.to_dict() == {"First": {"type": "ui4", "value": 1}, "New": expected}
    assert Settings.from_xml(s.to_xml()) == s


@pytest.mark.parametrize("key, value", [
    ("New", 1.5), ("New", None), ("New", 2 ** 64), ("New", -2 ** 31 - 1), ("New", []),
    ("bad name", 1), ("ns:x", 1), ("1st", 1),
])
def test_values_and_keys_without_a_type_or_name_are_refused(key, value):
    s = Settings()
    with pytest.raises(FormatError):
        s[key] = value
    assert len(s) == 0


def test_nested_settings_change_their_parent_and_set_chooses_a_type():
    s = Settings.from_xml(DOC)
    s["Nested"]["Inner"] = 8
    s.set("Zeta", 5, "i4")
    del s["Dup"]
    typed = s.to_dict()
    assert typed["Nested"]["value"]["Inner"] == {"type": "ui4", "value": 8}
    assert typed["Zeta"] == {"type": "i4", "value": 5}
    assert "Dup" not in s and list(typed)[0] == "Zeta"
    for copy in (s.copy(), Settings(s)):
        assert copy == s  # "Zeta" stays i4, though 5 would be taken as ui4
        copy["Nested"]["Inner"] = 9
        assert s["Nested"]["Inner"] == 8


def nested(levels):
    return "<R>" + "<a>" * (levels - 2) + '<v dt:dt="ui4">1</v>' + "</a>" * (levels - 2) + "</R>"


def test_nesting_is_read_up_to_256_levels():
    assert xml_to_dict(nested(256))["a"]["type"] == "set"


@pytest.mark.parametrize("xml", [
    "", "not xml", "<RootXML>", "<a></b>", b"\xff\xfe<a/>",
    '<!DOCTYPE r [<!ENTITY e "x">]><r><v>&e;</v></r>',
    '<!DOCTYPE r SYSTEM "file:///etc/passwd"><r/>',
    nested(257),
    42,
])
def test_text_that_is_no_property_set_xml_raises(xml):
    with pytest.raises(FormatError) as raised:
        xml_to_dict(xml)
    assert raised.value.code == qzsett.ERR_FORMAT


@pytest.mark.parametrize("typed", [
    {"A": 1},
    {"A": {"type": "ui4"}},
    {"A": {"type": "ui4", "value": 2 ** 32}},
    {"A": {"type": "ui4", "value": True}},
    {"A": {"type": "set", "value": 5}},
    {"A": {"type": "", "value": "x"}},
    {"A": {"type": "string", "value": "\x01"}},
    {"A": []},
    {"a b": {"type": "ui4", "value": 1}},
    {"A": {"type": "set", "value": {"B": {"type": "i4", "value": "x", "extra": 1}}}},
])
def test_typed_dicts_that_break_the_convention_raise(typed):
    with pytest.raises(FormatError):
        dict_to_xml(typed)


# ---- defaults -------------------------------------------------------------------

DEFAULT_TYPES = [1, 2, 3, 4, 5, 7, 9, 10, 15, 16, 19, 20, 22, 23, 24, 25, 26, 28, 29, 30, 33, 37, 38, 39, 40] + \
    list(range(0xFF000001, 0xFF00000D))
PUB_KINDS = list(range(1, 8))


def library_text(function, *args):
    """The library's own XML text (what the defaults functions parse)."""
    lib = _lib.library()
    out = ctypes.c_void_p()
    # The output pointer follows the type or kind, when there is one.
    assert getattr(lib, function)(*args[:1], ctypes.byref(out), *args[1:])
    try:
        return ctypes.string_at(out.value).decode("utf-8")
    finally:
        lib.Sett_FreeMem(out.value)


@pytest.mark.parametrize("source", [("Sett_GetDefault", _lib.i32("", "", t), b"Name") for t in DEFAULT_TYPES] +
                         [("Sett_GetPubDefault", k) for k in PUB_KINDS] + [("Sett_GetAdminDefault",)],
                         ids=lambda s: "%s(%s)" % (s[0], ",".join(map(str, s[1:2]))))
def test_every_default_round_trips_through_the_typed_form_to_the_same_xml(source):
    xml = library_text(*source)
    typed = xml_to_dict(xml)
    assert len(typed) > 0
    assert dict_to_xml(typed) == xml
    assert Settings.from_xml(xml).to_xml() == xml
    assert dict_to_xml(json.loads(json.dumps(typed))) == xml


@pytest.mark.skipif(not os.environ.get("QZSETTCTL"), reason="QZSETTCTL names no qzsettctl")
@pytest.mark.parametrize("args", [["defaults", str(t)] for t in DEFAULT_TYPES if t != 0xFF000004] +
                         [["defaults", "0xFF000003", "Filters"]] +
                         [["pub-default", str(k)] for k in PUB_KINDS] + [["admin-default"]],
                         ids=" ".join)
def test_the_typed_form_is_what_qzsettctl_json_prints(args):
    printed = subprocess.run([os.environ["QZSETTCTL"], "--json"] + args, capture_output=True, text=True,
                             timeout=60, check=True).stdout
    expected = json.loads(printed)
    if args[0] == "defaults":
        got = qzsett.default(int(args[1], 0), *args[2:])
    elif args[0] == "pub-default":
        got = qzsett.pub_default(int(args[1]))
    else:
        got = qzsett.admin_default()
    assert ordered(got.to_dict()) == ordered(expected)


def test_defaults_read_as_plain_values():
    server = qzsett.default(1)
    assert server["MaxSessions"] == 1000 and server.type_of("MaxSessions") == "ui4"
    assert qzsett.admin_default() == qzsett.default(33)
    generic = qzsett.default(0xFF000003, "Filters")
    assert generic.to_dict() == {"String": {"type": "set", "value": {
        "ObjectName": {"type": "string", "value": "Filters"},
        "ObjectType": {"type": "ui4", "value": 0xFF000003}}}}
    assert qzsett.default(0xFF000001)["DWord"]["ObjectName"] == ""


@pytest.mark.parametrize("call", [
    lambda: qzsett.default(6), lambda: qzsett.default(0), lambda: qzsett.default(0xFF00000F),
    lambda: qzsett.default(-1), lambda: qzsett.pub_default(8), lambda: qzsett.pub_default(0),
])
def test_unknown_default_types_raise(call):
    with pytest.raises(qzsett.Error) as raised:
        call()
    assert raised.value.code == qzsett.ERR_LOCAL and "no default" in str(raised.value)


@pytest.mark.parametrize("call", [
    lambda: qzsett.default(2 ** 32), lambda: qzsett.default("1"), lambda: qzsett.default(0xFF000003, "a\0b"),
])
def test_default_arguments_out_of_range_raise(call):
    with pytest.raises(qzsett.ArgumentError):
        call()
