"""`pip install ./python` into a fresh virtual environment, offline, and the
example script run from there against a qzsettd."""

import os
import shutil
import subprocess
import sys

import pytest

import qzsett
from conftest import connect

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE = os.path.join(os.path.dirname(SOURCE), "examples", "python", "report_max_sessions.py")


def run(args, env=None, cwd=None):
    done = subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, "%s\n%s%s" % (" ".join(args), done.stdout, done.stderr)
    return done


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """A fresh environment (no system site-packages) with the package
    installed from a copy of the source folder, without any index."""
    root = tmp_path_factory.mktemp("venv")
    source = root / "python"
    shutil.copytree(SOURCE, str(source), ignore=shutil.ignore_patterns("__pycache__", "tests"))
    # The settings schema beside it, as in the source tree: the wheel takes it in.
    shutil.copytree(os.path.join(os.path.dirname(SOURCE), "share"), str(root / "share"))
    env_dir = root / "env"
    made = subprocess.run([sys.executable, "-m", "venv", str(env_dir)], capture_output=True, text=True, timeout=240)
    if made.returncode != 0:
        pytest.fail("python3 -m venv failed (scripts/bootstrap installs python3-venv):\n" + made.stderr)
    python = str(env_dir / "bin" / "python")
    clean = {k: v for k, v in os.environ.items() if not k.startswith(("PIP_", "PYTHON"))}
    # No index and no other source: the install must need nothing it cannot find here.
    offline = dict(clean, PIP_NO_INDEX="1", PIP_FIND_LINKS="", PIP_DISABLE_PIP_VERSION_CHECK="1")
    run([python, "-m", "pip", "install", str(source)], env=offline, cwd=str(root))
    return python, clean, str(root)


def test_the_package_installs_offline_into_a_fresh_environment(venv):
    python, env, cwd = venv
    where = run([python, "-c", "import qzsett, sys; print(qzsett.__file__); print(qzsett.__version__)"],
                env=env, cwd=cwd).stdout.split("\n")
    assert "site-packages" in where[0] and where[1] == qzsett.__version__
    listed = run([python, "-m", "pip", "show", "-f", "qzsett"], env=env, cwd=cwd).stdout
    assert "qzsett/py.typed" in listed and "qzsett/session.py" in listed and "qzsett/schema.json" in listed
    # The installed package reads its own copy of the schema.
    shutil.rmtree(os.path.join(cwd, "share"))
    label = run([python, "-c", "import qzsett; print(qzsett.object_schema('server-group')['label'])"],
                env=env, cwd=cwd).stdout.strip()
    assert label == "Server group"


def test_the_example_reports_the_servers_that_differ(venv, service):
    python, env, cwd = venv
    with connect(service) as s:
        for ident in s.enum_objs(1):
            s.delete_obj(1, ident)
        s.create_obj(1, "Default TS", qzsett.default(1))
        data = qzsett.default(1)
        data["MaxSessions"] = 40
        changed = s.create_obj(1, "Busy TS", data)
    env = dict(env, **service.env(), QZSETT_LIBRARY=os.environ["QZSETT_LIBRARY"])
    out = run([python, EXAMPLE, service.server], env=env, cwd=cwd).stdout
    assert out.splitlines() == ['%d "Busy TS": MaxSessions 40 (default 1000)' % changed,
                                "1 of 2 terminal server(s) differ from the default MaxSessions 1000"]

    wrong = subprocess.run([python, EXAMPLE, service.server], env=dict(env, QZSETT_PASSWORD="wrong"),
                           cwd=cwd, capture_output=True, text=True, timeout=120)
    assert wrong.returncode == 3 and "error 2" in wrong.stderr
