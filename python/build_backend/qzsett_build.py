"""A PEP 517 build backend for the qzsett package, standard library only.

pip builds in an isolated environment and would have to download setuptools
(and wheel) before it could build anything; this backend needs neither, so
`pip install ./python` works on a machine without network access. It packs
the `qzsett` folder as it is: there is nothing to compile.
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "qzsett"
_TAG = "py3-none-any"


def _version():
    """The library's version, as the generated qzsett/wire.py gives it."""
    with open(os.path.join(_ROOT, _PACKAGE, "wire.py"), encoding="utf-8") as f:
        return re.search(r'^VERSION = "([^"]+)"$', f.read(), re.M).group(1)


def _project():
    """The [project] table of pyproject.toml (the keys this backend uses),
    with the version filled in."""
    project = _project_table()
    project["version"] = _version()
    return project


def _project_table():
    with open(os.path.join(_ROOT, "pyproject.toml"), "rb") as f:
        raw = f.read()
    try:
        import tomllib
    except ImportError:  # before Python 3.11: the simple `key = "text"` lines suffice
        project, section = {}, None
        for line in raw.decode("utf-8").splitlines():
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[project]":
                m = re.match(r'^([A-Za-z-]+)\s*=\s*"([^"]*)"\s*$', line)
                if m:
                    project[m.group(1)] = m.group(2)
        return project
    return tomllib.loads(raw.decode("utf-8"))["project"]


def _dist_info(project):
    return "%s-%s.dist-info" % (project["name"], project["version"])


def _metadata(project):
    lines = [
        "Metadata-Version: 2.1",
        "Name: %s" % project["name"],
        "Version: %s" % project["version"],
        "Summary: %s" % project.get("description", ""),
    ]
    if "requires-python" in project:
        lines.append("Requires-Python: %s" % project["requires-python"])
    text = "\n".join(lines) + "\n"
    readme = project.get("readme")
    if isinstance(readme, str):
        with open(os.path.join(_ROOT, readme), encoding="utf-8") as f:
            text += "Description-Content-Type: text/markdown\n\n" + f.read()
    return text.encode("utf-8")


def _wheel_file():
    return ("Wheel-Version: 1.0\nGenerator: qzsett_build\nRoot-Is-Purelib: true\nTag: %s\n" % _TAG).encode()


def _package_files():
    """(path in the wheel, bytes) of every file of the package, sorted, and
    the settings schema of the source tree as qzsett/schema.json (an sdist
    carries it there already)."""
    out = []
    base = os.path.join(_ROOT, _PACKAGE)
    for folder, dirs, files in os.walk(base):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith((".pyc", ".pyo")):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out.append((os.path.relpath(path, _ROOT).replace(os.sep, "/"), f.read()))
    schema = os.path.join(os.path.dirname(_ROOT), "share", "qzsett", "schema.json")
    inside = _PACKAGE + "/schema.json"
    if os.path.isfile(schema) and all(path != inside for path, _ in out):
        with open(schema, "rb") as f:
            out.append((inside, f.read()))
        out.sort()
    return out


def _zip_time():
    # Reproducible archives: SOURCE_DATE_EPOCH when given, else a fixed date.
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch and epoch.isdigit():
        return time.gmtime(max(int(epoch), 315532800))[:6]
    return (1980, 1, 1, 0, 0, 0)


def _write_wheel(wheel_directory, entries):
    project = _project()
    dist_info = _dist_info(project)
    entries = list(entries) + [
        (dist_info + "/METADATA", _metadata(project)),
        (dist_info + "/WHEEL", _wheel_file()),
        (dist_info + "/top_level.txt", (_PACKAGE + "\n").encode()),
    ]
    record = io.StringIO()
    for path, data in entries:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.write("%s,sha256=%s,%d\n" % (path, digest, len(data)))
    record.write("%s/RECORD,,\n" % dist_info)
    entries.append((dist_info + "/RECORD", record.getvalue().encode()))

    name = "%s-%s-%s.whl" % (project["name"], project["version"], _TAG)
    stamp = _zip_time()
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in entries:
            info = zipfile.ZipInfo(path, stamp)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    dist_info = _dist_info(project)
    folder = os.path.join(metadata_directory, dist_info)
    os.makedirs(folder, exist_ok=True)
    for name, data in (("METADATA", _metadata(project)), ("WHEEL", _wheel_file())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return dist_info


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _package_files())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file puts this folder on sys.path, so edits show at once.
    return _write_wheel(wheel_directory, [(_PACKAGE + "_editable.pth", (_ROOT + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = "%s-%s" % (project["name"], project["version"])
    name = base + ".tar.gz"
    files = ["pyproject.toml", "README.md", "build_backend/qzsett_build.py"]
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for path in files:
            with open(os.path.join(_ROOT, path), "rb") as f:
                _add_to_sdist(sdist, base + "/" + path, f.read())
        for path, data in _package_files():
            _add_to_sdist(sdist, base + "/" + path, data)
    return name


def _add_to_sdist(sdist, arcname, data):
    info = tarfile.TarInfo(arcname)
    info.size = len(data)
    info.mode = 0o644
    info.mtime = 315532800
    sdist.addfile(info, io.BytesIO(data))
