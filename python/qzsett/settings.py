"""Property sets as Python values.

The library hands out objects, lists and error records as property-set XML:
a root element "RootXML" whose child elements are named, typed values
(`<MaxSessions dt:dt="ui4">25</MaxSessions>`) or nested sets. Two forms stand
for such a document here:

* the typed dict, the form `qzsettctl --json` prints: every key maps to
  ``{"type": T, "value": V}``, in document order. ``ui4`` and ``i4`` values
  are ints, ``ui8`` values strings of digits, ``string`` (also an element
  without a data type) and ``bin.base64`` values strings, ``boolean`` values
  bools, a nested set is ``{"type": "set", "value": {...}}``, any other data
  type keeps its text. A name that occurs more than once maps to a list of
  such pairs. `xml_to_dict` and `dict_to_xml` convert between XML and this
  form without losing a type or changing the order of keys.
* `Settings`, a mutable mapping over the same entries whose items are plain
  Python values (``s["MaxSessions"]`` is ``25``) and whose assignments keep
  the type a key already has.

Parsing accepts no document type declaration (and so no entity definitions)
and no nesting deeper than 256 levels, as the library's own reader.
"""

from __future__ import annotations

import base64
import binascii
import re
from typing import Any, Dict, Iterator, List, Mapping, MutableMapping, Optional, Union
from xml.parsers import expat

from .errors import FormatError
from .wire import ROOT_XML

DT_NAMESPACE = "urn:schemas-microsoft-com:datatypes"
ROOT = ROOT_XML
#: Deepest element nesting (the root counts as 1) that is read or written.
MAX_DEPTH = 256

_UI4_MAX = 0xFFFFFFFF
_UI8_MAX = 0xFFFFFFFFFFFFFFFF
_I4_MIN, _I4_MAX = -0x80000000, 0x7FFFFFFF
_NAME = re.compile(r"^[^\W\d][\w.\-]*$")
# Characters XML 1.0 cannot carry at all.
_INVALID_CHARS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff\ud800-\udfff]")
_SPACE = re.compile(r"[ \t\r\n]")

TypedDict = Dict[str, Any]


class _Entry:
    """One typed value; a set's value is a `Settings`."""

    __slots__ = ("type", "value")

    def __init__(self, type_: str, value: Any):
        self.type = type_
        self.value = value


def _integer_text(text: str, allow_minus: bool, limit: int) -> Optional[int]:
    """The number of a decimal text in range, else None (as qzsettctl decides)."""
    negative = allow_minus and text.startswith("-")
    digits = text[1:] if negative else text
    if not digits or len(digits) > 20 or not digits.isascii() or not digits.isdigit():
        return None
    value = int(digits)
    if negative:
        return -value if value <= limit + 1 else None
    return value if value <= limit else None


def _leaf_from_text(type_: str, text: str) -> _Entry:
    if type_ == "ui4":
        number = _integer_text(text, False, _UI4_MAX)
        return _Entry(type_, text if number is None else number)
    if type_ == "i4":
        number = _integer_text(text, True, _I4_MAX)
        return _Entry(type_, text if number is None else number)
    if type_ == "boolean" and text in ("1", "0", "true", "false"):
        return _Entry(type_, text in ("1", "true"))
    if type_ == "bin.base64":
        return _Entry(type_, _SPACE.sub("", text))
    return _Entry(type_ or "string", text)


class _Element:
    __slots__ = ("name", "data_type", "bindings", "children", "text")

    def __init__(self, name: str, data_type: str, bindings: Dict[str, str]):
        self.name = name
        self.data_type = data_type
        self.bindings = bindings
        self.children: List[tuple] = []
        self.text: List[str] = []


def _parse(xml: Union[str, bytes]) -> "Settings":
    """Reads the root element's entries into a Settings."""
    if not isinstance(xml, (str, bytes, bytearray)):
        raise FormatError("property-set XML must be text, not %s" % type(xml).__name__)
    parser = expat.ParserCreate()
    parser.buffer_text = True
    parser.SetParamEntityParsing(expat.XML_PARAM_ENTITY_PARSING_NEVER)
    stack: List[_Element] = []
    result: List[Settings] = []

    def refuse_doctype(*_args: Any) -> None:
        raise FormatError("a document type declaration is not accepted")

    def start(name: str, attributes: Dict[str, str]) -> None:
        if len(stack) >= MAX_DEPTH:
            raise FormatError("the document is nested deeper than %d levels" % MAX_DEPTH)
        bindings = stack[-1].bindings if stack else {}
        declared = {k[6:]: v for k, v in attributes.items() if k.startswith("xmlns:")}
        if declared:
            bindings = dict(bindings, **declared)
        data_type = ""
        for attribute, value in attributes.items():
            prefix, colon, local = attribute.partition(":")
            if not colon or local != "dt" or prefix == "xmlns":
                continue
            # An unbound dt prefix still names the data type, as the
            # library reads documents cut out of a larger one.
            if bindings.get(prefix, DT_NAMESPACE if prefix == "dt" else None) == DT_NAMESPACE:
                data_type = value
                break
        stack.append(_Element(name, data_type, bindings))

    def end(_name: str) -> None:
        element = stack.pop()
        if element.children:
            value: Any = _settings_from_children(element.children)
            entry = _Entry("set", value)
        else:
            entry = _leaf_from_text(element.data_type, "".join(element.text))
        if stack:
            stack[-1].children.append((element.name, entry))
        else:
            result.append(entry.value if entry.type == "set" else Settings())

    def text(data: str) -> None:
        if stack:
            stack[-1].text.append(data)

    parser.StartDoctypeDeclHandler = refuse_doctype
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    try:
        parser.Parse(xml, True)
    except expat.ExpatError as e:
        raise FormatError("not XML: %s" % e) from None
    if not result:
        raise FormatError("no root element")
    return result[0]


def _settings_from_children(children: List[tuple]) -> "Settings":
    settings = Settings()
    entries = settings._entries
    for name, entry in children:
        present = entries.get(name)
        if present is None:
            entries[name] = entry
        elif isinstance(present, list):
            present.append(entry)
        else:
            entries[name] = [present, entry]
    return settings


def _escape(text: str, where: str) -> str:
    if _INVALID_CHARS.search(text):
        raise FormatError("%s holds a character XML cannot carry" % where)
    # A carriage return would read back as a line feed unless written as a reference.
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\r", "&#13;")


def _check_name(name: Any, where: str) -> str:
    if not isinstance(name, str) or not _NAME.match(name):
        raise FormatError("%r at %s is not a valid key (an XML name without a colon)" % (name, where or "the top"))
    return name


def _path(parent: str, name: str) -> str:
    return "%s.%s" % (parent, name) if parent else name


def _leaf_text(entry: _Entry) -> str:
    value = entry.value
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(value)


def _write(settings: "Settings", out: List[str], depth: int, where: str) -> None:
    if depth > MAX_DEPTH:
        raise FormatError("settings nested deeper than %d levels at %s" % (MAX_DEPTH, where))
    for name, item in settings._entries.items():
        path = _path(where, name)
        for entry in item if isinstance(item, list) else (item,):
            if entry.type == "set":
                out.append("<%s>" % name)
                _write(entry.value, out, depth + 1, path)
                out.append("</%s>" % name)
                continue
            text = _escape(_leaf_text(entry), path)
            kind = _escape(entry.type, path).replace('"', "&quot;")
            if text:
                out.append('<%s dt:dt="%s">%s</%s>' % (name, kind, text, name))
            else:
                out.append('<%s dt:dt="%s"/>' % (name, kind))


def _typed(entry: _Entry, depth: int, where: str) -> TypedDict:
    if entry.type == "set":
        return {"type": "set", "value": entry.value._typed_dict(depth + 1, where)}
    return {"type": entry.type, "value": entry.value}


# ---- typed values from Python values -----------------------------------------

def _check_int(value: Any, low: int, high: int, type_: str, where: str) -> int:
    if not isinstance(value, int):
        raise FormatError("%s is %s; a %s value takes an int" % (where, type(value).__name__, type_))
    if not low <= value <= high:
        raise FormatError("%s: %d does not fit %s (%d to %d)" % (where, value, type_, low, high))
    return int(value)


def _coerce(type_: str, value: Any, where: str) -> _Entry:
    """The entry of a plain value for a given type; FormatError when it does not fit."""
    if type_ == "set":
        if isinstance(value, Settings):
            return _Entry("set", value)
        if isinstance(value, Mapping):
            return _Entry("set", Settings(value))
        raise FormatError("%s is a set; assign a mapping, not %s" % (where, type(value).__name__))
    if type_ == "ui4":
        return _Entry(type_, _check_int(value, 0, _UI4_MAX, type_, where))
    if type_ == "i4":
        return _Entry(type_, _check_int(value, _I4_MIN, _I4_MAX, type_, where))
    if type_ == "ui8":
        return _Entry(type_, str(_check_int(value, 0, _UI8_MAX, type_, where)))
    if type_ == "boolean":
        if isinstance(value, bool) or value in (0, 1):
            return _Entry(type_, bool(value))
        raise FormatError("%s is boolean; assign True or False" % where)
    if type_ == "bin.base64":
        if isinstance(value, (bytes, bytearray, memoryview)):
            return _Entry(type_, base64.b64encode(bytes(value)).decode("ascii"))
        raise FormatError("%s is binary; assign bytes, not %s" % (where, type(value).__name__))
    if not isinstance(value, str):
        raise FormatError("%s is %s text; assign a str, not %s" % (where, type_, type(value).__name__))
    return _Entry(type_, value)


def _infer(value: Any, where: str) -> _Entry:
    """The entry of a plain value for a key that has no type yet."""
    if isinstance(value, bool):
        return _Entry("boolean", value)
    if isinstance(value, int):
        if 0 <= value <= _UI4_MAX:
            return _Entry("ui4", int(value))
        if _I4_MIN <= value < 0:
            return _Entry("i4", int(value))
        if _UI4_MAX < value <= _UI8_MAX:
            return _Entry("ui8", str(value))
        raise FormatError("%s: %d fits no integer type (i4, ui4, ui8)" % (where, value))
    if isinstance(value, str):
        return _Entry("string", value)
    if isinstance(value, (bytes, bytearray, memoryview)):
        return _coerce("bin.base64", value, where)
    if isinstance(value, Mapping):
        return _coerce("set", value, where)
    raise FormatError("%s: a %s has no type in a property set (use int, str, bytes, bool "
                      "or a mapping)" % (where, type(value).__name__))


def _ordered(typed: TypedDict) -> List[tuple]:
    """The typed form with its key order made part of equality."""
    def entry(item: Any) -> Any:
        if isinstance(item, list):
            return [entry(i) for i in item]
        if item["type"] == "set":
            return {"type": "set", "value": _ordered(item["value"])}
        return item
    return [(key, entry(item)) for key, item in typed.items()]


def _plain(entry: _Entry) -> Any:
    value = entry.value
    if entry.type == "ui8" and isinstance(value, str) and value.isascii() and value.isdigit():
        return int(value)
    if entry.type == "bin.base64" and isinstance(value, str):
        try:
            return base64.b64decode(value, validate=True)
        except (binascii.Error, ValueError):
            return value
    return value


def _entry_from_typed(item: Any, depth: int, where: str) -> _Entry:
    if not isinstance(item, Mapping) or set(item) != {"type", "value"}:
        raise FormatError('%s must be {"type": ..., "value": ...}, not %r' % (where, item))
    type_, value = item["type"], item["value"]
    if not isinstance(type_, str) or not type_:
        raise FormatError("%s: the type must be a non-empty str" % where)
    if type_ == "set":
        if not isinstance(value, Mapping):
            raise FormatError("%s: a set's value must be a mapping" % where)
        return _Entry("set", Settings._from_typed(value, depth + 1, where))
    # Text that is not a valid number of its type is kept as text, as the
    # reader keeps it.
    if isinstance(value, str) and type_ in ("ui4", "i4", "ui8", "boolean", "bin.base64"):
        return _Entry(type_, value)
    if type_ in ("ui4", "i4", "ui8", "boolean", "bin.base64", "string"):
        if type_ != "boolean" and isinstance(value, bool):
            raise FormatError("%s: a bool is no %s value" % (where, type_))
        return _coerce(type_, value, where)
    if not isinstance(value, str):
        raise FormatError("%s: a value of type %s must be text" % (where, type_))
    return _Entry(type_, value)


class Settings(MutableMapping[str, Any]):
    """A property set: named, typed values in order, nested sets included.

    Items read as plain Python values: ints for ``ui4``, ``i4`` and ``ui8``,
    str for text, bytes for ``bin.base64``, bool for ``boolean``, a nested
    `Settings` for a set (changes to it change this set), and a list of such
    values for a name that occurs more than once. Assigning to a key that
    exists keeps its type and its place (a value that does not fit raises
    `FormatError`); a new key is added at the end with a type taken from the
    value: int as ``ui4`` (``i4`` when negative, ``ui8`` beyond 32 bits),
    str as ``string``, bytes as ``bin.base64``, bool as ``boolean``, a
    mapping as a nested set. Use `set` to choose a type.

    Settings equal Settings and typed dicts with the same typed entries in
    the same order, and plain dicts with equal plain values.
    """

    __slots__ = ("_entries",)

    def __init__(self, values: Optional[Mapping[str, Any]] = None):
        """Settings from plain values (types as for new keys), a copy of other
        Settings, or empty."""
        self._entries: Dict[str, Union[_Entry, List[_Entry]]] = {}
        if isinstance(values, Settings):
            self._entries = Settings.from_dict(values.to_dict())._entries  # a deep copy, types kept
        elif values is not None:
            for key, value in values.items():
                self[key] = value

    # ---- conversions ----

    @classmethod
    def from_xml(cls, xml: Union[str, bytes]) -> "Settings":
        """The entries under the root element of a property-set XML text.

        Raises `FormatError` for text that is not XML, a document type
        declaration, or nesting deeper than 256 levels."""
        return _parse(xml)

    @classmethod
    def from_dict(cls, typed: Mapping[str, Any]) -> "Settings":
        """Settings from the typed dict form (see the module's description).

        Raises `FormatError` naming the first key that breaks the form."""
        return cls._from_typed(typed, 1, "")

    @classmethod
    def _from_typed(cls, typed: Mapping[str, Any], depth: int, where: str) -> "Settings":
        if not isinstance(typed, Mapping):
            raise FormatError("typed settings must be a mapping, not %s" % type(typed).__name__)
        if depth > MAX_DEPTH:
            raise FormatError("settings nested deeper than %d levels at %s" % (MAX_DEPTH, where))
        settings = cls()
        for name, item in typed.items():
            path = _path(where, _check_name(name, where))
            if isinstance(item, list):
                if not item:
                    raise FormatError("%s: an empty list holds no value" % path)
                settings._entries[name] = [_entry_from_typed(i, depth, path) for i in item]
            else:
                settings._entries[name] = _entry_from_typed(item, depth, path)
        return settings

    def to_xml(self, root: str = ROOT) -> str:
        """The property-set XML text under `root`, as the library writes it.

        An empty nested set becomes an empty element, which the library and
        `from_xml` read back as an empty string."""
        _check_name(root, "the root")
        out = ['<%s xmlns:dt="%s">' % (root, DT_NAMESPACE)]
        _write(self, out, 2, "")
        out.append("</%s>" % root)
        return "".join(out)

    def to_dict(self) -> TypedDict:
        """The typed dict form: a new plain dict, ready for `json.dumps`."""
        return self._typed_dict(1, "")

    def _typed_dict(self, depth: int, where: str) -> TypedDict:
        if depth > MAX_DEPTH:
            raise FormatError("settings nested deeper than %d levels at %s" % (MAX_DEPTH, where))
        out: TypedDict = {}
        for name, item in self._entries.items():
            path = _path(where, name)
            if isinstance(item, list):
                out[name] = [_typed(e, depth, path) for e in item]
            else:
                out[name] = _typed(item, depth, path)
        return out

    # ---- typed access ----

    def type_of(self, key: str) -> Union[str, List[str]]:
        """The data type of a key ("ui4", "string", "set", ...); a list of
        types for a name that occurs more than once. KeyError when absent."""
        item = self._entries[key]
        return [e.type for e in item] if isinstance(item, list) else item.type

    def set(self, key: str, value: Any, type: str) -> None:
        """Stores a plain value under a key with the given data type, replacing
        whatever the key held (keeping its place)."""
        _check_name(key, "")
        if not isinstance(type, str) or not type:
            raise FormatError("%s: the type must be a non-empty str" % key)
        if isinstance(value, bool) and type in ("ui4", "i4", "ui8"):
            raise FormatError("%s: a bool is no %s value" % (key, type))
        self._entries[key] = _coerce(type, value, key)

    def copy(self) -> "Settings":
        """A deep copy."""
        return Settings.from_dict(self.to_dict())

    # ---- mapping ----

    def __getitem__(self, key: str) -> Any:
        item = self._entries[key]
        if isinstance(item, list):
            return [_plain(e) for e in item]
        return _plain(item)

    def __setitem__(self, key: str, value: Any) -> None:
        _check_name(key, "")
        present = self._entries.get(key)
        if isinstance(value, (list, tuple)):
            if not value:
                raise FormatError("%s: an empty list holds no value" % key)
            self._entries[key] = [_infer(v, key) for v in value]
        elif isinstance(present, _Entry):
            self._entries[key] = _coerce(present.type, value, key)
        else:
            self._entries[key] = _infer(value, key)

    def __delitem__(self, key: str) -> None:
        del self._entries[key]

    def __iter__(self) -> Iterator[str]:
        return iter(self._entries)

    def __len__(self) -> int:
        return len(self._entries)

    def __contains__(self, key: object) -> bool:
        return key in self._entries

    def __eq__(self, other: object) -> bool:
        if isinstance(other, Mapping) and not isinstance(other, Settings):
            try:
                other = Settings.from_dict(other)
            except FormatError:
                # Not the typed form: compare plain values, as dicts do.
                return dict(self.items()) == dict(other.items())
        if isinstance(other, Settings):
            return _ordered(self.to_dict()) == _ordered(other.to_dict())
        return NotImplemented

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return "Settings(%r)" % ({k: self[k] for k in self._entries},)


def xml_to_dict(xml: Union[str, bytes]) -> TypedDict:
    """Property-set XML to the typed dict form that `qzsettctl --json` prints.

    Raises `FormatError` for text that is not XML, a document type
    declaration, or nesting deeper than 256 levels."""
    return _parse(xml).to_dict()


def dict_to_xml(typed: Mapping[str, Any], root: str = ROOT) -> str:
    """The typed dict form back to property-set XML under `root`.

    Raises `FormatError` naming the first key that breaks the form."""
    return Settings.from_dict(typed).to_xml(root)
