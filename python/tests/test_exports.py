"""Every function of qzsett.h is bound, and every export that takes a
session is a method of the same name in snake case."""

import inspect
import os
import re

import qzsett
from qzsett import _lib

HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      "include", "qzsett.h")


def declarations():
    with open(HEADER) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    return {m.group(1): m.group(2) for m in re.finditer(r"QZSETT_API[^;(]*?\b(Sett_\w+)\s*\(([^)]*)\)", text)}


def snake(name):
    words = re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name[len("Sett_"):]).lower()
    return words + "_" if words in ("import",) else words


def test_every_function_of_the_header_has_a_prototype_with_its_argument_count():
    declared = declarations()
    assert len(declared) == 42
    assert set(_lib.PROTOTYPES) == set(declared)
    for name, params in declared.items():
        count = 0 if params.strip() == "void" else params.count(",") + 1
        assert len(_lib.PROTOTYPES[name][1]) == count, name


def test_every_session_export_is_a_documented_session_method():
    session_exports = [n for n, p in declarations().items() if p.strip().startswith("ApiSession *")]
    assert len(session_exports) == 31
    for name in session_exports:
        method = getattr(qzsett.Session, snake(name), None)
        assert callable(method), "%s has no method %s" % (name, snake(name))
        assert name in inspect.getdoc(method), "%s does not name %s" % (snake(name), name)


def test_every_public_name_is_documented():
    for name in qzsett.__all__:
        value = getattr(qzsett, name)
        if inspect.isclass(value) or inspect.isfunction(value):
            assert inspect.getdoc(value), name
            for member, attribute in vars(value).items() if inspect.isclass(value) else ():
                if not member.startswith("_") and (inspect.isfunction(attribute) or isinstance(attribute, property)):
                    assert inspect.getdoc(attribute), "%s.%s" % (name, member)
