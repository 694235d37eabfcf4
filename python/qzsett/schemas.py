"""The settings schema (share/qzsett/schema.json, described in the project's
docs/schema.md): per object type and published kind, every key with its
type, default, kind (flag, number, choice, text, list, ...), limits, label
and help line. Read from the first of: $QZSETT_SCHEMA, the copy inside this
package (an installed wheel), the source tree this package sits in, and the
share/ folders of the library's prefix, of Python's prefix, /usr/local and
/usr."""

from __future__ import annotations

import json
import os
import sys
import threading
from typing import Any, Dict, List, Optional, Union

from .errors import ERR_LOCAL, ArgumentError, Error

_lock = threading.Lock()
_schema: Optional[Dict[str, Any]] = None
_RELATIVE = os.path.join("share", "qzsett", "schema.json")


def _candidates() -> List[str]:
    chosen = os.environ.get("QZSETT_SCHEMA")
    if chosen:
        return [chosen]  # an explicit choice never falls back to another copy
    here = os.path.dirname(os.path.abspath(__file__))
    places = [os.path.join(here, "schema.json"),
              os.path.join(os.path.dirname(os.path.dirname(here)), _RELATIVE)]
    library = os.environ.get("QZSETT_LIBRARY")
    if library:
        # <prefix>/lib/libqzsett.so or <prefix>/lib/<multiarch>/libqzsett.so
        lib_dir = os.path.dirname(os.path.abspath(library))
        places += [os.path.join(lib_dir, "..", _RELATIVE), os.path.join(lib_dir, "..", "..", _RELATIVE)]
    places += [os.path.join(prefix, _RELATIVE) for prefix in (sys.prefix, "/usr/local", "/usr")]
    return places


def schema() -> Dict[str, Any]:
    """The whole schema as a dict (read once, then shared: do not change it).
    Raises `Error` (`ERR_LOCAL`) when no schema file can be found or read."""
    global _schema
    with _lock:
        if _schema is None:
            reasons = []
            for path in _candidates():
                try:
                    with open(path, encoding="utf-8") as f:
                        _schema = json.load(f)
                    break
                except (OSError, ValueError) as e:
                    reasons.append("%s: %s" % (path, e))
            else:
                raise Error("schema", ERR_LOCAL, message="no settings schema could be read (set QZSETT_SCHEMA to "
                            "share/qzsett/schema.json): " + "; ".join(reasons))
        return _schema


def _find(call: str, part: str, field: str, what: str, value: Union[int, str]) -> Dict[str, Any]:
    if isinstance(value, bool) or not isinstance(value, (int, str)):
        raise ArgumentError(call, "%s must be an int or a name, not %s" % (what, type(value).__name__))
    for entry in schema()[part]:
        if entry[field] == value or entry["name"] == value:
            return entry
    names = ", ".join(entry["name"] for entry in schema()[part])
    raise ArgumentError(call, "no %s %r in the schema (names: %s)" % (what, value, names))


def object_schema(type: Union[int, str]) -> Dict[str, Any]:
    """The schema of one object type of `default`, by number (1) or name
    ("terminal-server"): its "name", "label", "help" and "keys"."""
    return _find("object_schema", "objectTypes", "type", "object type", type)


def published_schema(kind: Union[int, str]) -> Dict[str, Any]:
    """The schema of one published kind of `pub_default`, by number (2) or
    name ("application")."""
    return _find("published_schema", "publishedKinds", "kind", "published kind", kind)


def object_type_number(call: str, value: Union[int, str]) -> int:
    """An object type given as an int or as its schema name."""
    if isinstance(value, str):
        return _find(call, "objectTypes", "type", "object type", value)["type"]
    return value


def published_kind_number(call: str, value: Union[int, str]) -> int:
    """A published kind given as an int or as its schema name."""
    if isinstance(value, str):
        return _find(call, "publishedKinds", "kind", "published kind", value)["kind"]
    return value
