#!/usr/bin/env python3
"""The web console in a real browser: headless chromium driven through
selenium against throwaway qzsettds, the console's worker and php -S, all on
free loopback ports or in the test's private folder, and stopped at the end
(also on failure). Screenshots of the main pages go to --screenshots.

Exit status 77 (skipped) when the browser, its driver, selenium or PHP with
FFI is missing, or the library was built with sanitizers (PHP cannot load
it then)."""

import argparse
import base64
import ctypes
import html
import http.cookiejar
import os
import re
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
from xml.sax.saxutils import escape as xml_escape

SKIP = 77


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--library", required=True, help="libqzsett.so")
    parser.add_argument("--qzsettd", required=True)
    parser.add_argument("--qzsettctl", required=True)
    parser.add_argument("--screenshots", required=True, help="folder for the screenshots")
    parser.add_argument("--sanitize", default="")
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return args


ARGS = parse_args()
sys.path.insert(0, os.path.join(ARGS.source, "python", "tests"))
from ephemeral import EphemeralQzsettd  # noqa: E402


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def check_prerequisites():
    if ARGS.sanitize:
        skip("sanitizer build: PHP cannot load this library")
    try:
        import selenium  # noqa: F401
    except ImportError:
        skip("python3-selenium is not installed (scripts/bootstrap installs it)")
    for program in ("php", "chromedriver"):
        if shutil.which(program) is None:
            skip(f"{program} is not installed (scripts/bootstrap installs it)")
    if not any(shutil.which(b) for b in ("chromium", "chromium-browser")):
        skip("chromium is not installed (scripts/bootstrap installs it)")
    modules = subprocess.run(["php", "-m"], capture_output=True, text=True).stdout.split()
    for module in ("FFI", "dom", "pcntl", "posix"):
        if module not in modules:
            skip(f"PHP lacks the {module} module (scripts/bootstrap installs php-cli and php-xml)")


check_prerequisites()

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

SCRIPT_NAME = "<script>alert(1)</script>"


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""



_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    """In a child before exec: SIGTERM when this test process ends, however it ends."""
    _libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_text(path, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                if text in f.read():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    return False


def stop(process):
    if process is not None and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def make_ico(size=32):
    """A .ico file with one 32-bit image: a blue square with a red diagonal."""
    rows = []
    for y in range(size - 1, -1, -1):  # DIB rows bottom-up
        row = b""
        for x in range(size):
            row += bytes((40, 40, 220, 255)) if x == y else bytes((200, 90, 30, 255))
        rows.append(row)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    image = header + b"".join(rows) + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return directory + image


class SettingsService:
    """One qzsettd with its data folder, log and the registry file that trusts it."""

    def __init__(self, folder, passwords, extra_args=()):
        self.log = os.path.join(folder, "qzsettd.log")
        # A throwaway qzsettd (its own folder, port and registry file; few
        # PBKDF2 rounds: the tests log on often); the accounts get the
        # passwords the test chose, the same on every service.
        self.ephemeral = EphemeralQzsettd(ARGS.qzsettd, "--iterations", "1000", *extra_args, log=self.log)
        self.data, self.server, self.registry = self.ephemeral.data, self.ephemeral.server, self.ephemeral.registry
        try:
            for user, password in passwords.items():
                subprocess.run([ARGS.qzsettd, "add-account", user, "--data", self.data, "--iterations", "1000"],
                               input=password + "\n", text=True, check=True, capture_output=True)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        self.ephemeral.stop()


class World:
    """qzsettd with two accounts, and consoles (worker and php -S) on it."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="qzsett-webtest.")
        self.passwords = {"admin": secrets.token_urlsafe(18), "operator": secrets.token_urlsafe(18)}
        self.services = []
        self.consoles = []
        self.workers = []
        try:
            main = self.start_service("main")
        except BaseException:
            self.close()
            raise
        self.data, self.server, self.registry, self.service_log = main.data, main.server, main.registry, main.log

    def start_service(self, name, extra_args=()):
        folder = os.path.join(self.tmp, "service-" + name)
        os.mkdir(folder)
        service = SettingsService(folder, self.passwords, extra_args)
        self.services.append(service)
        return service

    def start_console(self, name, extra_env=None, service=None):
        """The console's worker and php -S, sharing one private state folder; returns its URL and folder."""
        service = service or self.services[0]
        state = os.path.join(self.tmp, "state-" + name)
        os.mkdir(state, 0o700)
        log = os.path.join(self.tmp, f"php-{name}.log")
        worker_log = os.path.join(self.tmp, f"worker-{name}.log")
        env = dict(os.environ, QZSETT_LIBRARY=ARGS.library,
                   QZSETT_HEADER=os.path.join(ARGS.source, "include", "qzsett.h"),
                   QZ_REGISTRY_FILE=service.registry, QZWEB_SERVERS=service.server, QZWEB_STATE_DIR=state,
                   **(extra_env or {}))
        with open(worker_log, "w") as out:
            worker = subprocess.Popen(["php", os.path.join(ARGS.source, "web", "bin", "qzweb-worker")],
                                      stdout=subprocess.DEVNULL, stderr=out, env=env, preexec_fn=die_with_parent)
        self.workers.append((worker, worker_log))
        if not wait_for_text(worker_log, "listening on", 15):
            raise RuntimeError("the console's worker did not start: " + read(worker_log))
        public = os.path.join(ARGS.source, "web", "public")
        for _ in range(3):  # the port may be taken between probing and binding
            port = free_port()
            with open(log, "w") as out:
                process = subprocess.Popen(
                    ["php", "-S", f"127.0.0.1:{port}", "-t", public,
                     os.path.join(public, "index.php")],
                    stdout=out, stderr=subprocess.STDOUT, env=env, preexec_fn=die_with_parent)
            url = f"http://127.0.0.1:{port}/"
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline and process.poll() is None:
                try:
                    with urllib.request.urlopen(url + "style.css", timeout=2) as response:
                        response.read()
                    self.consoles.append((process, log, state))
                    return url, state
                except OSError:
                    time.sleep(0.1)
            stop(process)
        raise RuntimeError("php -S did not start: " + read(log))

    def ctl(self, *args, user="admin", check=True):
        env = dict(os.environ, QZ_REGISTRY_FILE=self.registry, QZSETT_USER=user,
                   QZSETT_PASSWORD=self.passwords[user])
        result = subprocess.run([ARGS.qzsettctl, "--server", self.server, "--raw", *args],
                                capture_output=True, text=True, env=env, timeout=60)
        if check and result.returncode != 0:
            raise AssertionError(f"qzsettctl {' '.join(args)} failed: {result.stderr}")
        return result

    def log_paths(self):
        return ([s.log for s in self.services] + [log for _, log, _ in self.consoles]
                + [log for _, log in self.workers])

    def logs(self):
        return "\n".join(read(path) for path in self.log_paths())

    def close(self):
        if self.tmp is None:
            return
        for process, _, _ in self.consoles:
            stop(process)
        for process, _ in self.workers:
            stop(process)
        for service in self.services:
            service.stop()
        # What the servers said, for a failed run (ctest shows it then).
        for path in self.log_paths():
            lines = read(path).splitlines()
            print(f"--- last lines of {os.path.basename(path)}", *lines[-25:], sep="\n", file=sys.stderr)
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None


class Visitor:
    """A browser without a browser: its own cookie, the logon form's token, and a logon POST."""

    def __init__(self, url):
        self.url = url
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))

    def logon(self, user, password, server=None):
        with self.opener.open(self.url + "?p=logon", timeout=30) as reply:
            form = reply.read().decode()
        token = re.search(r'name="csrf" value="([^"]+)"', form).group(1)
        offered = re.search(r'name="server" value="([^"]+)"', form).group(1)
        data = urllib.parse.urlencode({"csrf": token, "server": server or offered, "user": user,
                                       "password": password}).encode()
        try:
            with self.opener.open(self.url + "?p=logon", data, timeout=60) as reply:
                return reply.status, html.unescape(reply.read().decode())
        except urllib.error.HTTPError as error:
            return error.code, html.unescape(error.read().decode())


def stored_value(data, key):
    match = re.search(rf"<{key}\b[^>]*>([^<]*)</{key}>", data)
    return match.group(1) if match else None


class WebConsole(unittest.TestCase):
    """The tests share one browser, service and console, and run in name order."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARGS.screenshots, exist_ok=True)
        cls.world = World()
        cls.driver = None

        def interrupted(signum, frame):
            # unittest would go on with the next test; stop everything now.
            cls.tearDownClass()
            os._exit(128 + signum)

        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, interrupted)
        try:
            cls.url, cls.state = cls.world.start_console("main")
            options = webdriver.ChromeOptions()
            for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                             "--window-size=1280,900", "--lang=en-GB", "--password-store=basic"):
                options.add_argument(argument)
            binary = shutil.which("chromium") or shutil.which("chromium-browser")
            options.binary_location = binary
            # The browser's profile, sockets and crash folder stay inside the
            # test's folder, which goes at the end.
            home = os.path.join(cls.world.tmp, "browser")
            os.makedirs(os.path.join(home, "tmp"))
            options.add_argument("--user-data-dir=" + os.path.join(home, "profile"))
            browser_env = dict(os.environ, HOME=home, TMPDIR=os.path.join(home, "tmp"),
                               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
            service = Service(shutil.which("chromedriver"), env=browser_env, popen_kw={"preexec_fn": die_with_parent})
            cls.driver = webdriver.Chrome(service=service, options=options)
            cls.driver.set_page_load_timeout(60)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        driver, cls.driver = cls.driver, None
        if driver is not None:
            driver.quit()
        cls.world.close()

    # --- helpers -------------------------------------------------------------

    def open(self, query="", url=None):
        self.driver.get((url or self.url) + ("?" + query if query else ""))

    def h1(self):
        return self.driver.find_element(By.TAG_NAME, "h1").text

    def page_text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def shot(self, name):
        height = self.driver.execute_script("return document.documentElement.scrollHeight")
        self.driver.set_window_size(1280, max(700, min(height + 140, 4000)))
        self.driver.save_screenshot(os.path.join(ARGS.screenshots, name + ".png"))
        self.driver.set_window_size(1280, 900)

    def window_shot(self, name, height=900):
        """What a window of this size shows, as a reader of the README sees the page."""
        self.driver.set_window_size(1280, height)
        self.driver.save_screenshot(os.path.join(ARGS.screenshots, name + ".png"))
        self.driver.set_window_size(1280, 900)

    def fill(self, name, value, form=None):
        scope = form or self.driver
        field = scope.find_element(By.NAME, name)
        field.clear()
        field.send_keys(value)
        return field

    def submit(self, form_selector, button_text):
        """Clicks the button and waits until the answer has replaced the page."""
        form = self.driver.find_element(By.CSS_SELECTOR, form_selector)
        self.navigate(form.find_element(By.XPATH, f".//button[normalize-space()='{button_text}']").click)

    def navigate(self, action):
        # A new page comes with a new window object, without this mark.
        self.driver.execute_script("window.qzOldPage = true;")
        action()
        WebDriverWait(self.driver, 30).until(lambda driver: driver.execute_script(
            "return !window.qzOldPage && document.readyState === 'complete';"))

    def press(self, element):
        """Clicks a button of the form, scrolled clear of the Save bar at the window's bottom."""
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", element)
        self.navigate(element.click)

    def click_link(self, text):
        self.navigate(self.driver.find_element(By.LINK_TEXT, text).click)

    def logon(self, user="admin", password=None, url=None):
        on_console = self.driver.current_url.startswith(url or self.url)
        if on_console and self.driver.find_elements(By.XPATH, "//header//button[normalize-space()='Log off']"):
            return  # still logged on from the test before
        self.open("p=logon", url)
        if self.driver.find_elements(By.NAME, "password"):
            self.fill("user", user)
            self.fill("password", password or self.world.passwords[user])
            self.submit("form.logon", "Log on")
        WebDriverWait(self.driver, 30).until(expected_conditions.title_contains("Tables"))

    def create_terminal_server(self, name):
        self.open("p=table&t=1")
        self.fill("name", name)
        self.submit("form.inline[action*='create']", "Create from defaults")
        match = re.search(r"[?&]id=(\d+)", self.driver.current_url)
        self.assertIsNotNone(match, self.page_text())
        return int(match.group(1))

    def stored(self, object_id):
        return self.world.ctl("get", "1", str(object_id)).stdout

    def detail_code(self, error):
        """The library's code, which sits in the failure's (closed) detail."""
        return error.find_element(By.CSS_SELECTOR, "details .errcode").get_attribute("textContent")

    def row(self, key):
        return self.driver.find_element(By.CSS_SELECTOR, f"tr[data-key='{key}']")

    # --- the tests ------------------------------------------------------------

    def test_01_logon_refuses_a_bad_password_and_renews_the_session_id(self):
        self.open("p=logon")
        before = self.driver.get_cookie("qzweb")
        self.assertIsNotNone(before)
        wrong = "wrong-" + secrets.token_hex(8)
        self.fill("user", "admin")
        self.fill("password", wrong)
        self.submit("form.logon", "Log on")
        self.assertEqual(self.h1(), "Log on")
        error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
        self.assertIn("Logon failed", error.text)
        self.assertIn("The user name or password is not right.", error.text)
        self.assertEqual(self.detail_code(error), "2")
        self.assertNotIn("Sett_Connect failed", error.text)
        self.assertEqual(self.driver.find_element(By.NAME, "password").get_attribute("value"), "")
        self.assertNotIn(wrong, self.driver.page_source)
        self.shot("logon-refused")

        self.fill("password", self.world.passwords["admin"])
        self.submit("form.logon", "Log on")
        self.assertEqual(self.h1(), "Tables")
        self.assertIn("Logged on to", self.page_text())
        after = self.driver.get_cookie("qzweb")
        self.assertNotEqual(after["value"], before["value"], "the session id must change at logon")
        self.assertTrue(after["httpOnly"])
        self.assertEqual(after["sameSite"], "Strict")
        password = self.world.passwords["admin"]
        self.assertNotIn(password, self.driver.page_source)
        self.assertFalse(any(password in c["value"] for c in self.driver.get_cookies()))
        # No file of the console's keeps the password.
        for folder, _, files in os.walk(self.state):
            for name in files:
                if not os.path.isfile(os.path.join(folder, name)):
                    continue  # the worker's sockets
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNotIn(password.encode(), f.read(), name)
        self.shot("tables")

    def test_02_create_from_defaults_edit_and_see_it_stored(self):
        self.logon()
        object_id = self.create_terminal_server("TS web")
        self.assertIn(f"Terminal server {object_id}: TS web", self.h1())
        self.assertIn("Created terminal server", self.page_text())
        self.assertIn("0 value(s) differ", self.page_text())
        self.assertNotIn("changed", self.row("MaxSessions").get_attribute("class"))

        self.fill("v[MaxSessions]", "77")
        self.submit("#object-form", "Save")
        self.assertIn(f"Saved terminal server {object_id}: 1 value(s) changed.", self.page_text())
        row = self.row("MaxSessions")
        self.assertIn("changed", row.get_attribute("class"))
        self.assertIn("differs", row.text)
        self.assertEqual(row.find_element(By.TAG_NAME, "input").get_attribute("value"), "77")
        self.assertIn("1 value(s) differ", self.page_text())
        data = self.stored(object_id)
        self.assertEqual(stored_value(data, "MaxSessions"), "77")
        self.assertEqual(stored_value(data, "PortRDP"), "3389")
        self.assertIn("<Name dt:dt=\"string\">TS web</Name>", data)
        type(self).edited_id = object_id
        self.shot("object")

    def test_03_values_are_checked_by_type_before_they_reach_the_library(self):
        self.logon()
        object_id = self.edited_id
        cases = [("MaxSessions", "Maximum sessions", "12abc"), ("PortRDP", "RDP port", "4294967296"),
                 ("SessionTimeout", "Session time-out", "-1")]
        self.open(f"p=obj&t=1&id={object_id}")
        # The browser's own checks would stop these; the server must too.
        self.driver.execute_script("document.getElementById('object-form').noValidate = true;")
        for key, _, value in cases:
            field = self.row(key).find_element(By.TAG_NAME, "input")
            self.driver.execute_script("arguments[0].type = 'text'; arguments[0].value = arguments[1];", field, value)
        self.submit("#object-form", "Save")
        error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
        self.assertIn("Not saved: some values are not valid", error.text)
        for key, label, value in cases:
            self.assertIn(label, error.text)
            self.assertIn("invalid", self.row(key).get_attribute("class"))
            self.assertEqual(self.row(key).find_element(By.TAG_NAME, "input").get_attribute("value"), value)
        data = self.stored(object_id)
        self.assertEqual(stored_value(data, "MaxSessions"), "77")
        self.assertEqual(stored_value(data, "PortRDP"), "3389")

    def hold_lock(self, object_id, user="operator"):
        """qzsettctl holding the object's lock as another administrator, until stopped."""
        holder_err = os.path.join(self.world.tmp, "holder.err")
        env = dict(os.environ, QZ_REGISTRY_FILE=self.world.registry, QZSETT_USER=user,
                   QZSETT_PASSWORD=self.world.passwords[user])
        with open(holder_err, "w") as err:
            holder = subprocess.Popen([ARGS.qzsettctl, "--server", self.world.server, "lock", "1", str(object_id),
                                       "--hold"], stdout=subprocess.DEVNULL, stderr=err, env=env,
                                      preexec_fn=die_with_parent)
        if not wait_for_text(holder_err, "holding the lock", 30):
            stop(holder)
            self.fail(read(holder_err))
        return holder

    def test_04_the_open_form_holds_the_lock_and_another_sessions_lock_refuses_edit_and_delete(self):
        self.logon()
        object_id = self.edited_id
        self.open(f"p=obj&t=1&id={object_id}")
        # While the form is open, this session holds the lock.
        taken = self.world.ctl("lock", "1", str(object_id), user="operator", check=False)
        self.assertNotEqual(taken.returncode, 0)
        self.assertIn("locked by admin", taken.stderr)
        self.open("p=home")  # leaving the form lets it go
        holder = self.hold_lock(object_id)
        try:
            self.open(f"p=obj&t=1&id={object_id}")
            banner = self.driver.find_element(By.CSS_SELECTOR, ".lock-banner")
            self.assertIn("Locked by operator", banner.text)
            self.assertFalse(self.driver.find_elements(By.XPATH, "//button[normalize-space()='Save']"))
            self.assertFalse(self.driver.find_elements(By.LINK_TEXT, "Delete…"))
            self.assertFalse(self.driver.find_element(By.NAME, "v[MaxSessions]").is_enabled())
            self.shot("object-locked")
            # Asked for directly, the delete page refuses too.
            self.open(f"p=delete&t=1&id={object_id}")
            self.assertIn("Locked by operator", self.driver.find_element(By.CSS_SELECTOR, ".lock-banner").text)
            self.assertFalse(self.driver.find_elements(By.XPATH, "//button[normalize-space()='Delete']"))
        finally:
            stop(holder)
        self.open(f"p=obj&t=1&id={object_id}")
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, ".lock-banner"))
        self.assertTrue(self.driver.find_elements(By.XPATH, "//button[normalize-space()='Save']"))
        self.assertTrue(self.driver.find_elements(By.LINK_TEXT, "Delete…"))
        self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "77")

    def test_04b_a_save_after_someone_else_changed_the_object_keeps_what_was_typed(self):
        self.logon()
        object_id = self.edited_id
        self.open(f"p=obj&t=1&id={object_id}")
        form_window = self.driver.current_window_handle
        # Another page of this session closes the form and so lets the lock go ...
        self.driver.switch_to.new_window("tab")
        self.open("p=home")
        self.driver.close()
        self.driver.switch_to.window(form_window)
        # ... and another administrator changes the object meanwhile.
        inner = re.search(r"<Data>(.*)</Data>", self.stored(object_id), re.S).group(1)
        inner = re.sub(r"(<MaxSessions\b[^>]*>)\d+(</MaxSessions>)", r"\g<1>55\g<2>", inner)
        self.world.ctl("update", "1", str(object_id), "--name", "TS renamed", "--data",
                       f'<RootXML xmlns:dt="urn:schemas-microsoft-com:datatypes">{inner}</RootXML>', user="operator")
        self.fill("v[MaxSessions]", "66")
        self.fill("name", "TS mine")
        self.submit("#object-form", "Save")
        error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
        self.assertIn("Someone else changed", error.text)
        row = self.row("MaxSessions")
        self.assertEqual(row.find_element(By.TAG_NAME, "input").get_attribute("value"), "66")
        self.assertEqual(row.find_element(By.CSS_SELECTOR, ".stored-value").text, "55")
        self.assertEqual(self.driver.find_element(By.NAME, "name").get_attribute("value"), "TS mine")
        self.assertIn("TS renamed", self.driver.find_element(By.CSS_SELECTOR, ".stored-now").text)
        self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "55")
        self.shot("object-conflict")
        # Saving again stores what was typed over the other change.
        self.submit("#object-form", "Save")
        self.assertIn(f"Saved terminal server {object_id}", self.page_text())
        self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "66")
        self.fill("name", "TS web")
        self.fill("v[MaxSessions]", "77")
        self.submit("#object-form", "Save")

    def assert_no_script_ran(self):
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assertEqual(self.driver.execute_script("return document.scripts.length"), 0)

    def test_05_a_script_as_object_name_renders_as_text(self):
        self.logon()
        object_id = self.create_terminal_server(SCRIPT_NAME)
        self.assert_no_script_ran()
        self.assertIn(SCRIPT_NAME, self.h1())
        self.assertEqual(self.driver.find_element(By.NAME, "name").get_attribute("value"), SCRIPT_NAME)
        # The same name coming from another front end, shown in the list.
        self.world.ctl("create", "1", "--name", '"><img src=x onerror=alert(2)>', "--data", "<RootXML/>")
        self.open("p=table&t=1")
        self.assert_no_script_ran()
        names = [a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "a.object-name")]
        self.assertIn(SCRIPT_NAME, names)
        self.assertIn('"><img src=x onerror=alert(2)>', names)
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, "main img"))
        type(self).script_id = object_id
        self.shot("table")

    def test_06_a_post_without_the_right_csrf_token_is_refused(self):
        self.logon()
        object_id = self.edited_id
        for case, change in (("missing", "arguments[0].remove();"),
                             ("wrong", "arguments[0].value = arguments[0].value.replace(/^./, c => c == 'a' ? 'b' : 'a');")):
            with self.subTest(case):
                self.open(f"p=obj&t=1&id={object_id}")
                token = self.driver.find_element(By.CSS_SELECTOR, "#object-form input[name=csrf]")
                self.driver.execute_script(change, token)
                self.fill("v[MaxSessions]", "99")
                self.submit("#object-form", "Save")
                self.assertEqual(self.h1(), "Request refused")
                self.assertIn("security token", self.page_text())
                self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "77")
        self.shot("csrf-refused")

    def test_07_delete_asks_first(self):
        self.logon()
        object_id = self.script_id
        self.open(f"p=obj&t=1&id={object_id}")
        self.click_link("Delete…")
        self.assertIn(SCRIPT_NAME, self.driver.find_element(By.CSS_SELECTOR, ".confirm").text)
        self.assert_no_script_ran()
        self.world.ctl("get", "1", str(object_id))  # still there until confirmed
        self.submit("main form", "Delete")
        self.assertIn(f"Deleted terminal server {object_id}.", self.page_text())
        self.assertEqual(self.h1(), "Terminal servers (table 1)")
        self.assertNotIn(SCRIPT_NAME, [a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "a.object-name")])
        self.assertEqual(self.world.ctl("get", "1", str(object_id), check=False).returncode, 1)

    def test_08_export_writes_the_file_and_a_refused_path_shows_code_and_record(self):
        self.logon()
        self.open("p=export")
        self.fill("path", "web-export.xml")
        self.submit("main form", "Export")
        self.assertIn("exported the configuration to web-export.xml", self.page_text())
        with open(os.path.join(self.world.data, "exports", "web-export.xml"), encoding="utf-8") as f:
            self.assertIn("TS web", f.read())

        self.fill("path", "../outside.xml")
        self.submit("main form", "Export")
        error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
        self.assertIn("only in its exports folder", error.text)
        self.assertIn("Give a plain file name", error.text)
        self.assertEqual(self.detail_code(error), "8")
        self.assertIn("Export path refused",
                      error.find_element(By.CSS_SELECTOR, "dl.record").get_attribute("textContent"))
        self.assertFalse(os.path.exists(os.path.join(self.world.tmp, "outside.xml")))
        self.shot("export-refused")

        # The service names its own folders in some refusals; the console does not show them.
        self.fill("path", "no/such/folder.xml")
        self.submit("main form", "Export")
        error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
        self.assertEqual(self.detail_code(error), "8")
        self.assertNotIn(self.world.data, self.driver.page_source)
        self.assertNotIn(self.world.tmp, self.driver.page_source)

    def test_09_single_values_change_through_one_batch(self):
        self.logon()
        self.open("p=values&t=26")
        self.assertEqual(self.row("Interval").find_element(By.TAG_NAME, "input").get_attribute("value"), "60")
        self.fill("v[Interval]", "75")
        self.fill("newkey", "CompanyName")
        self.driver.find_element(By.CSS_SELECTOR, "select[name=newtype] option[value=string]").click()
        self.fill("newvalue", "Web & <Co>")
        self.submit("form.object", "Commit batch")
        self.assertIn("Committed 2 change(s) in one batch.", self.page_text())
        self.assertIn("<Value dt:dt=\"ui4\">75</Value>", self.world.ctl("value", "26", "Interval").stdout)
        self.assertIn("Web &amp; &lt;Co&gt;", self.world.ctl("table-data", "26").stdout)
        self.assertIn("changed", self.row("Interval").get_attribute("class"))
        self.assertEqual(self.row("CompanyName").find_element(By.TAG_NAME, "input").get_attribute("value"),
                         "Web & <Co>")
        self.shot("values")

    def test_10_published_tree_administrators_and_icons(self):
        self.logon()
        self.open("p=pub")
        create = "form.create"
        self.driver.find_element(By.CSS_SELECTOR, f"{create} select[name=kind] option[value='1']").click()
        self.fill("name", "Office", self.driver.find_element(By.CSS_SELECTOR, create))
        self.submit(create, "Create from defaults")
        self.assertIn("Created published resource", self.page_text())
        self.assertIn("folder", self.page_text())  # compared with the folder's defaults
        self.open("p=pub")
        office = self.driver.find_element(By.XPATH, "//table[contains(@class,'pub')]//tr[td/a[.='Office']]")
        self.navigate(office.find_element(By.LINK_TEXT, "(open)").click)
        self.assertIn("Top › Office", self.driver.find_element(By.CSS_SELECTOR, "nav.trail").text)
        self.assertIn("No published resources.", self.page_text())
        # A new resource goes into the folder on view.
        selected = self.driver.find_element(By.CSS_SELECTOR, f"{create} select[name=parent] option:checked")
        self.assertEqual(selected.text.strip(), "Office")
        self.fill("name", "Editor", self.driver.find_element(By.CSS_SELECTOR, create))
        self.submit(create, "Create from defaults")
        self.assertIn("application", self.page_text())
        self.driver.back()
        self.driver.refresh()
        self.assertEqual([a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "table.pub a.object-name")],
                         ["Editor"])
        # A search looks through the whole tree and says where each match is.
        self.open("p=pub&q=edit")
        match = self.driver.find_element(By.XPATH, "//table[contains(@class,'pub')]//tr[td/a[.='Editor']]")
        self.assertEqual(match.find_element(By.CSS_SELECTOR, "td.where").text, "Office")
        self.open("p=pub&kind=1")
        self.assertEqual([a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "table.pub a.object-name")],
                         ["Office"])
        self.shot("published")

        self.open("p=admins")
        self.fill("name", "alice", self.driver.find_element(By.CSS_SELECTOR, "form.create"))
        self.fill("sid", "S-1-5-21-1000")
        self.submit("form.create", "Create from defaults")
        self.assertIn("Administrator", self.h1())
        self.assertEqual(self.driver.find_element(By.NAME, "sid").get_attribute("value"), "S-1-5-21-1000")
        self.fill("sid", "S-1-5-21-2000")
        self.submit("#object-form", "Save")
        self.assertIn("SID changed.", self.page_text())
        self.open("p=admins")
        self.assertIn("S-1-5-21-2000", self.page_text())

        icon = os.path.join(self.world.tmp, "test.ico")
        with open(icon, "wb") as f:
            f.write(make_ico(32))
        self.open("p=icons")
        self.driver.find_element(By.NAME, "icon").send_keys(icon)
        self.submit("main form", "Upload")
        self.assertIn("Stored icon", self.page_text())
        image = self.driver.find_element(By.CSS_SELECTOR, "figure.icon img")
        self.assertEqual(self.driver.execute_script("return arguments[0].naturalWidth", image), 32)
        self.shot("icons")

    def test_11_an_idle_session_ends_and_carries_out_nothing(self):
        url, _ = self.world.start_console("idle", {"QZWEB_IDLE_SECONDS": "2"})
        self.logon(url=url)
        self.open("p=export", url)
        self.fill("path", "idle-export.xml")
        time.sleep(3)
        self.submit("main form", "Export")
        self.assertEqual(self.h1(), "Log on")
        self.assertIn("without activity", self.page_text())
        self.assertFalse(os.path.exists(os.path.join(self.world.data, "idle-export.xml")))
        self.open("p=home", url)
        self.assertEqual(self.h1(), "Log on")

    def test_12_log_off_ends_the_session(self):
        self.logon()
        self.submit("header form", "Log off")
        self.assertEqual(self.h1(), "Log on")
        self.assertIn("Logged off.", self.page_text())
        self.open("p=home")
        self.assertEqual(self.h1(), "Log on")
        self.shot("logon")

    def test_00_replies_name_no_php_and_the_service_comes_from_the_configuration(self):
        for path in ("", "style.css", "?p=logon", "nothing-here"):
            try:
                reply = urllib.request.urlopen(self.url + path, timeout=10)
            except urllib.error.HTTPError as error:
                reply = error
            with reply:
                self.assertIsNone(reply.headers.get("X-Powered-By"), path)
                if path in ("", "?p=logon"):
                    self.assertIn("default-src 'none'", reply.headers.get("Content-Security-Policy", ""))
        self.open("p=logon")
        self.assertIn(self.world.server, self.driver.find_element(By.CSS_SELECTOR, "p.service").text)
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, "input[name=server]:not([type=hidden])"))
        # A visitor cannot send the console elsewhere, not even to a port of this machine.
        visitor = Visitor(self.url)
        status, body = visitor.logon("admin", self.world.passwords["admin"], server="127.0.0.1:1")
        self.assertEqual(status, 422)
        self.assertIn("Choose one of the settings services this console offers.", body)

    def test_13_a_list_of_1000_objects_is_searched_sorted_filtered_and_paged(self):
        self.logon()
        default = self.world.ctl("defaults", "1").stdout.strip()
        changed = re.sub(r"(<MaxSessions\b[^>]*>)\d+(</MaxSessions>)", r"\g<1>50\g<2>", default)
        self.assertNotEqual(changed, default)
        entries = []
        for i in range(1, 1001):
            data = changed if i % 10 == 0 else default
            entries.append(f'<T1_{i}><Data dt:dt="string">{xml_escape(data)}</Data><ID dt:dt="ui4">{i}</ID>'
                           f'<Name dt:dt="string">host-{i:04d}</Name><Table dt:dt="ui4">1</Table></T1_{i}>')
        with open(os.path.join(self.world.data, "exports", "thousand.xml"), "w", encoding="utf-8") as f:
            f.write('<RootXML xmlns:dt="urn:schemas-microsoft-com:datatypes"><Format dt:dt="ui4">1</Format>'
                    '<Icons/><Objects>' + "".join(entries) + "</Objects></RootXML>")
        self.open("p=import")
        self.fill("path", "thousand.xml")
        # Refused unless the replacement is confirmed (the browser would not send it without).
        self.driver.execute_script("document.querySelector('main form').noValidate = true;")
        self.submit("main form", "Import")
        self.assertIn("Nothing was imported", self.page_text())
        self.driver.find_element(By.NAME, "replace").click()
        self.submit("main form", "Import")
        self.assertIn("imported the configuration from thousand.xml", self.page_text())
        self.assertIn("1,000 object(s)", self.driver.find_element(By.XPATH, "//tr[td/a='Terminal servers']").text)

        def names():
            return [a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "table.list a.object-name")]

        def summary():
            return self.driver.find_element(By.CSS_SELECTOR, "p.summary").text

        self.open("p=table&t=1")
        self.assertIn("Showing 1–50 of 1,000", summary())
        self.assertEqual(len(names()), 50)  # a page, never the whole table
        self.assertEqual(names()[0], "host-0001")
        self.shot("list-1000-full")
        self.open("p=table&t=1&size=25&page=3")
        self.assertIn("Showing 51–75 of 1,000", summary())
        self.window_shot("list-1000", 1300)
        self.open("p=table&t=1")
        self.navigate(self.driver.find_element(By.CSS_SELECTOR, "nav.pager a[rel=next]").click)
        self.assertIn("Showing 51–100 of 1,000", summary())
        self.assertEqual(names()[0], "host-0051")
        self.navigate(self.driver.find_element(By.LINK_TEXT, "Last »").click)
        self.assertIn("Showing 951–1,000 of 1,000", summary())

        self.fill("q", "host-077")
        self.submit("form.search", "Show")
        self.assertIn("of 10 matching (of 1,000)", summary())
        self.assertEqual(names(), [f"host-{i:04d}" for i in range(770, 780)])
        self.navigate(self.driver.find_element(By.XPATH, "//th//a[starts-with(., 'Name')]").click)
        self.assertEqual(names()[0], "host-0770")
        self.navigate(self.driver.find_element(By.XPATH, "//th//a[starts-with(., 'Name')]").click)
        self.assertEqual(names()[0], "host-0779")  # the second click turns the order round

        self.open("p=table&t=1")
        self.driver.find_element(By.CSS_SELECTOR, "select[name=key] option[value='MaxSessions']").click()
        self.fill("value", "50")
        self.driver.find_element(By.CSS_SELECTOR, "select[name=size] option[value='25']").click()
        self.submit("form.search", "Show")
        self.assertIn("Showing 1–25 of 100 matching (of 1,000)", summary())
        self.assertEqual(names()[:3], ["host-0010", "host-0020", "host-0030"])
        values = {td.text for td in self.driver.find_elements(By.CSS_SELECTOR, "table.list td.value")}
        self.assertEqual(values, {"50"})
        self.assertIn("Page 1 of 4", self.driver.find_element(By.CSS_SELECTOR, "nav.pager").text)
        # A hand-made query cannot break the page: unknown parts fall back to defaults.
        self.open("p=table&t=1&sort=bogus&size=7&page=99999&key=%3Cx%3E&dir=up")
        self.assertIn("Showing 951–1,000 of 1,000", summary())

    def test_14_anonymous_failures_do_not_lock_out_a_logged_on_administrator(self):
        # A service that holds back an address after one failure, and two
        # consoles on it: one with its own limit below the service's, one
        # that lets every try through (so the service's back-off starts).
        service = self.world.start_service("strict", ["--logon-failures", "1", "--logon-backoff-max", "60"])
        limited_url, _ = self.world.start_console("limited", {"QZWEB_LOGON_FAILURES": "1"}, service)
        open_url, _ = self.world.start_console("open", {"QZWEB_LOGON_FAILURES": "100"}, service)
        password = self.world.passwords["admin"]

        # The console's own limit: the second failure in a row is answered
        # by the console, without asking the service.
        stranger = Visitor(limited_url)
        status, body = stranger.logon("admin", "wrong-1")
        self.assertEqual(status, 401)
        self.assertIn("one failed logon too many", body)
        status, body = stranger.logon("admin", "wrong-2")
        self.assertEqual(status, 429)
        self.assertIn("too many failed logons from your address", body)
        self.assertEqual(read(service.log).count("Logon refused for user"), 1)
        # The other console still logs on (the service has not held back yet).
        self.logon(url=open_url)

        # Strangers now fail through the open console until the service holds
        # back this console's address for a while.
        stranger = Visitor(open_url)
        attempt = 0
        while True:
            attempt += 1
            self.assertLess(attempt, 12, "the service never held back")
            status, body = stranger.logon("admin", f"wrong-{attempt}")
            held = re.search(r"Try again in (\d+) seconds", body)
            if status == 429 and held and int(held.group(1)) >= 16:
                break
            if status == 429:
                time.sleep(int(held.group(1)) + 0.2 if held else 1.2)
        self.assertIn("holding back logons from this console", body)
        # A right password is held back too while it lasts ...
        status, body = Visitor(open_url).logon("admin", password)
        self.assertEqual(status, 429)
        self.assertIn("Administrators who are logged on already can go on working.", body)
        # ... but the administrator who is logged on works on undisturbed.
        self.open("p=table&t=1", open_url)
        self.assertEqual(self.h1(), "Terminal servers (table 1)")
        self.fill("name", "made during back-off", self.driver.find_element(By.CSS_SELECTOR, "form.create"))
        self.submit("form.create", "Create from defaults")
        self.fill("v[MaxSessions]", "9")
        self.submit("#object-form", "Save")
        self.assertIn("1 value(s) changed", self.page_text())
        self.shot("during-backoff")
        status, body = Visitor(open_url).logon("admin", password)
        self.assertEqual(status, 429, "the back-off ended before the check; the test proves nothing")

    def test_15_the_worker_authenticates_ends_idle_sessions_and_stops_cleanly(self):
        url, state = self.world.start_console("worker", {"QZWEB_IDLE_SECONDS": "3"})
        worker, worker_log = self.world.workers[-1]
        folder = os.path.join(state, "worker")
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        self.logon(url=url)
        sockets = [name for name in os.listdir(folder) if name.startswith("s-")]
        self.assertEqual(len(sockets), 1)
        # Neither socket serves anyone who does not know its key.
        for name in ("control.sock", sockets[0]):
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(10)
                s.connect(os.path.join(folder, name))
                key = b"0" * 64
                request = b'a:1:{s:2:"op";s:4:"ping";}'
                try:
                    s.sendall(struct.pack(">I", len(key)) + key + struct.pack(">I", len(request)) + request)
                    answer = s.recv(100)
                except (BrokenPipeError, ConnectionResetError):
                    answer = b""  # closed on us: what is wanted
                self.assertEqual(answer, b"", f"{name} answered without its key")
        self.assertIn("without the worker token", read(worker_log))
        self.assertIn("without the session key", read(worker_log))

        # A session unused for longer than the idle time logs off by itself ...
        logoffs = read(self.world.service_log).count("logged off")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and os.path.exists(os.path.join(folder, sockets[0])):
            time.sleep(0.2)
        self.assertFalse(os.path.exists(os.path.join(folder, sockets[0])))
        self.assertTrue(wait_for_text(self.world.service_log, "logged off", 10))
        self.assertGreater(read(self.world.service_log).count("logged off"), logoffs)
        self.open("p=home", url)
        self.assertEqual(self.h1(), "Log on")

        # ... and stopping the worker ends every session it holds.
        self.logon(url=url)
        logoffs = read(self.world.service_log).count("logged off")
        stop(worker)
        self.assertEqual(worker.returncode, 0)
        self.assertIn("stopped", read(worker_log))
        self.assertGreater(read(self.world.service_log).count("logged off"), logoffs)
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".sock")], [])
        self.open("p=home", url)
        self.assertEqual(self.h1(), "Log on")
        self.assertIn("has ended", self.page_text())
        self.open("p=logon", url)
        self.fill("user", "admin")
        self.fill("password", self.world.passwords["admin"])
        self.submit("form.logon", "Log on")
        self.assertIn("worker is not running", self.page_text())

    def create(self, table, name):
        self.open(f"p=table&t={table}")
        form = self.driver.find_element(By.CSS_SELECTOR, "form.create")
        self.fill("name", name, form)
        self.submit("form.create", "Create from defaults")
        return int(re.search(r"[?&]id=(\d+)", self.driver.current_url).group(1))

    def test_16_forms_from_the_schema_flags_choices_ranges_and_the_save_bar(self):
        self.logon()
        object_id = self.create(1, "TS form")
        row = self.row("MaxSessions")
        self.assertIn("Maximum sessions", row.text)
        self.assertIn("The most sessions the server accepts at once.", row.text)
        options = [o.text for o in self.row("ShellVersion").find_elements(By.TAG_NAME, "option")]
        self.assertEqual(options, ["Version 1", "Version 2"])

        # A flag is a check box; off is sent as 0, on as 1.
        box = self.row("Enabled").find_element(By.CSS_SELECTOR, "input[type=checkbox]")
        self.assertFalse(box.is_selected())
        box.click()
        self.submit("#object-form", "Save")
        self.assertIn("1 value(s) changed", self.page_text())
        self.assertEqual(stored_value(self.stored(object_id), "Enabled"), "1")
        box = self.row("Enabled").find_element(By.CSS_SELECTOR, "input[type=checkbox]")
        self.assertTrue(box.is_selected())
        self.assertIn("changed", self.row("Enabled").get_attribute("class"))
        box.click()
        self.submit("#object-form", "Save")
        self.assertEqual(stored_value(self.stored(object_id), "Enabled"), "0")

        # The Save bar stays in view over a long form, and Enter in a field saves.
        save = self.driver.find_element(By.CSS_SELECTOR, ".save-bar button[name=save]")
        for scroll in (0, 600):
            self.driver.execute_script("window.scrollTo(0, arguments[0]);", scroll)
            bottom = self.driver.execute_script("return arguments[0].getBoundingClientRect().bottom;", save)
            self.assertLessEqual(bottom, self.driver.execute_script("return window.innerHeight;"))
        self.assertGreater(self.driver.execute_script("return document.body.scrollHeight;"), 1500)
        field = self.row("Desc").find_element(By.TAG_NAME, "input")
        field.send_keys("typed, then Enter")
        self.navigate(lambda: field.send_keys("\n"))
        self.assertIn("Saved terminal server", self.page_text())
        self.assertEqual(stored_value(self.stored(object_id), "Desc"), "typed, then Enter")

        # A range from the schema is offered to the browser and checked again by the console.
        rule = self.create(30, "rule")
        box = self.row("ConnProp").find_element(By.TAG_NAME, "input")
        self.assertEqual((box.get_attribute("min"), box.get_attribute("max")), ("0", "511"))
        self.driver.execute_script("document.getElementById('object-form').noValidate = true;")
        self.fill("v[ConnProp]", "600")
        self.submit("#object-form", "Save")
        self.assertIn("must be from 0 to 511", self.driver.find_element(By.CSS_SELECTOR, "section.error").text)
        self.assertEqual(self.row("ConnProp").find_element(By.TAG_NAME, "input").get_attribute("value"), "600")
        self.assertEqual(stored_value(self.world.ctl("get", "30", str(rule)).stdout, "ConnProp"), "511")

    def test_17_lists_take_entries_and_let_them_go(self):
        self.logon()
        group = self.create(19, "SG lists")

        def add(list_key):
            self.press(self.driver.find_element(By.CSS_SELECTOR, f"tr[data-key='{list_key}/add'] button"))
            self.assertIn("Not saved yet", self.page_text())

        add("Servers")
        self.fill("v[Servers][0]", "4")
        add("Servers")  # what was typed stays
        self.assertEqual(self.driver.find_element(By.NAME, "v[Servers][0]").get_attribute("value"), "4")
        self.fill("v[Servers][1]", "9")
        self.fill("name", "SG listed")
        self.submit("#object-form", "Save")
        self.assertIn("1 value(s) changed, name changed", self.page_text())
        stored = self.world.ctl("get", "19", str(group)).stdout
        self.assertRegex(stored, r"<Servers0001><Servers dt:dt=\"ui4\">4</Servers></Servers0001>"
                                 r"<Servers0002><Servers dt:dt=\"ui4\">9</Servers></Servers0002>")
        self.shot("object-list")
        # Removing the first entry renumbers the rest.
        self.press(self.driver.find_element(By.CSS_SELECTOR, "tr[data-key='Servers/0'] button"))
        self.assertEqual(self.driver.find_element(By.NAME, "v[Servers][0]").get_attribute("value"), "9")
        self.assertFalse(self.driver.find_elements(By.NAME, "v[Servers][1]"))
        self.submit("#object-form", "Save")
        stored = self.world.ctl("get", "19", str(group)).stdout
        self.assertIn("<Servers0001><Servers dt:dt=\"ui4\">9</Servers></Servers0001>", stored)
        self.assertNotIn("Servers0002", stored)

        # A list of objects: each entry is a small form of its own.
        server = self.create(1, "TS scheduled")
        add("SchedList")
        self.assertEqual(self.driver.find_element(By.NAME, "v[SchedList][0][Rep]").get_attribute("value"), "2")
        self.fill("v[SchedList][0][Start]", "1700000000")
        self.submit("#object-form", "Save")
        stored = self.world.ctl("get", "1", str(server)).stdout
        self.assertRegex(stored, r"<Sched0001>.*<Start dt:dt=\"string\">1700000000</Start>.*</Sched0001>")
        self.assertIn("2023-11-14 22:13:20 UTC", self.row("SchedList/0/Start").text)
        self.driver.set_window_size(1280, 1000)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'start'});", self.row("ScanningEnabled"))
        self.window_shot("object-page", 1000)
        # Emptied, the list goes back to what a new object holds.
        self.press(self.driver.find_element(By.CSS_SELECTOR, "tr[data-key='SchedList/0'] button"))
        self.submit("#object-form", "Save")
        stored = self.world.ctl("get", "1", str(server)).stdout
        self.assertNotIn("Sched0001", stored)
        self.assertIn("<ObjectName dt:dt=\"string\">Sched</ObjectName>", stored)

    def test_18_a_binary_value_is_shown_and_replaced_by_upload(self):
        self.logon()
        template = self.create(5, "template")
        row = self.row("SysPrep/Password_Admin")
        self.assertIn("8 bytes: 8f 0f fd c8", row.text)
        self.assertTrue(row.find_element(By.LINK_TEXT, "Download").get_attribute("href"))
        upload = os.path.join(self.world.tmp, "secret.bin")
        with open(upload, "wb") as f:
            f.write(b"\x00\x01binary\xff")
        row.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys(upload)
        self.submit("#object-form", "Save")
        self.assertIn("1 value(s) changed", self.page_text())
        self.assertIn("9 bytes: 00 01 62 69", self.row("SysPrep/Password_Admin").text)
        stored = self.world.ctl("get", "5", str(template)).stdout
        self.assertIn(base64.b64encode(b"\x00\x01binary\xff").decode(), stored)

    def test_19_settings_go_to_a_file_and_come_back_from_one(self):
        self.logon()
        object_id = self.create(1, "TS from a file")
        link = self.driver.find_element(By.LINK_TEXT, "Download these settings").get_attribute("href")
        request = urllib.request.Request(link, headers={"Cookie": "qzweb=" + self.driver.get_cookie("qzweb")["value"]})
        with urllib.request.urlopen(request, timeout=30) as reply:
            self.assertEqual(reply.headers.get_content_type(), "application/xml")
            self.assertIn('<MaxSessions dt:dt="ui4">1000</MaxSessions>', reply.read().decode())
        path = os.path.join(self.world.tmp, "settings.xml")
        with open(path, "w") as f:
            f.write('<RootXML xmlns:dt="urn:schemas-microsoft-com:datatypes"><MaxSessions dt:dt="ui4">42</MaxSessions>'
                    '<Enabled dt:dt="ui4">1</Enabled></RootXML>')
        self.driver.find_element(By.NAME, "settingsfile").send_keys(path)
        self.press(self.driver.find_element(By.XPATH, "//button[normalize-space()='Load into the form']"))
        self.assertIn("Loaded from the file, not saved yet", self.page_text())
        row = self.row("MaxSessions")
        self.assertEqual(row.find_element(By.TAG_NAME, "input").get_attribute("value"), "42")
        self.assertEqual(row.find_element(By.CSS_SELECTOR, ".stored-value").text, "1000")
        self.assertTrue(self.row("Enabled").find_element(By.CSS_SELECTOR, "input[type=checkbox]").is_selected())
        self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "1000")
        self.submit("#object-form", "Save")
        self.assertIn("2 value(s) changed", self.page_text())
        self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "42")
        # What is not settings XML loads nothing.
        with open(path, "w") as f:
            f.write("MaxSessions=7")
        self.driver.find_element(By.NAME, "settingsfile").send_keys(path)
        self.press(self.driver.find_element(By.XPATH, "//button[normalize-space()='Load into the form']"))
        self.assertIn("Nothing was loaded", self.page_text())
        self.assertEqual(self.row("MaxSessions").find_element(By.TAG_NAME, "input").get_attribute("value"), "42")

    def test_99_no_password_in_any_log(self):
        logs = self.world.logs()
        self.assertTrue(logs)
        for user, password in self.world.passwords.items():
            self.assertNotIn(password, logs, f"the password of {user} was logged")


if __name__ == "__main__":
    unittest.main(verbosity=2)
