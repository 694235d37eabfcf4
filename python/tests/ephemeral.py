"""A throwaway qzsettd (`qzsettd --ephemeral`) as a child process, known by
the JSON line it prints once it accepts connections. Plain Python, no pytest:
the web console's browser test uses it too.

    service = EphemeralQzsettd(os.environ["QZSETTD"], "--iterations", "1000")
    os.environ.update(service.env())
    qzsett.connect(service.server, service.user, service.password)
    service.stop()
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class EphemeralQzsettd:
    """`qzsettd --ephemeral ARGS --exit-with-stdin`: its folder, account and
    registry file go when it stops, and it stops when this process ends,
    however that happens (its standard input is a pipe held here).

    Attributes from the line: server, user, password, pin, registry, data, pid.
    `folder` holds its folder (as TMPDIR) and is free for the caller's files;
    it goes at stop(), so nothing stays even after kill(). `log` is the path
    of its standard error when one was given."""

    def __init__(self, binary, *args, log=None, env=None, timeout=30):
        self.log = log
        self.folder = tempfile.mkdtemp(prefix="qzsettd-run-")
        self._log_file = open(log, "a") if log else tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen([binary, "--ephemeral", *args, "--exit-with-stdin"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log_file,
                                        env=dict(env if env is not None else os.environ, TMPDIR=self.folder))
        try:
            ready = json.loads(self._read_line(timeout))
            for key in ("server", "user", "password", "pin", "registry", "data", "pid"):
                setattr(self, key, ready[key])
        except BaseException as error:
            text = self.log_text()
            self.stop()
            raise RuntimeError("qzsettd did not start (%s): %s" % (error, text)) from None
        finally:
            self.process.stdout.close()

    def _read_line(self, timeout):
        line = b""
        deadline = time.monotonic() + timeout
        fd = self.process.stdout.fileno()
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError("no line within %d s" % timeout)
            chunk = os.read(fd, 4096)
            if not chunk:
                raise EOFError("it ended with status %s" % self.process.wait(5))
            line += chunk
        return line.split(b"\n", 1)[0].decode("utf-8")

    def env(self):
        """What a client process needs to trust this service and log on to it."""
        return {"QZ_REGISTRY_FILE": self.registry, "QZSETT_USER": self.user, "QZSETT_PASSWORD": self.password}

    def log_text(self):
        """What it wrote on standard error."""
        self._log_file.flush()
        if self.log:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        self._log_file.seek(0)
        return self._log_file.read()

    def kill(self):
        """Ends it at once, as a crash would: its folder stays until stop()."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)

    def stop(self):
        """SIGTERM (SIGKILL after 30 s); returns its exit status."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(30)
        if self.process.stdin:
            self.process.stdin.close()
        self._log_file.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        return self.process.returncode
