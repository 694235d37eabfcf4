#!/usr/bin/env python3
"""The web console in a real browser: headless chromium driven through
selenium against a throwaway qzsettd and php -S, both on free loopback ports
and stopped at the end (also on failure). Screenshots of the main pages go
to --screenshots.

Exit status 77 (skipped) when the browser, its driver, selenium or PHP with
FFI is missing, or the library was built with sanitizers (PHP cannot load
it then)."""

import argparse
import ctypes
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
import urllib.request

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
    for module in ("FFI", "dom", "sodium"):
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


class World:
    """qzsettd with two accounts, and the console under php -S."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="qzsett-webtest.")
        self.service = None
        self.consoles = []
        self.service_log = os.path.join(self.tmp, "qzsettd.log")
        try:
            self.start_service()
        except BaseException:
            self.close()
            raise

    def start_service(self):
        # Few PBKDF2 rounds: every page logs on once.
        self.service = EphemeralQzsettd(ARGS.qzsettd, "--iterations", "1000", log=self.service_log)
        self.data, self.server, self.registry = self.service.data, self.service.server, self.service.registry
        self.passwords = {self.service.user: self.service.password, "operator": secrets.token_urlsafe(18)}
        subprocess.run([ARGS.qzsettd, "add-account", "operator", "--data", self.data, "--iterations", "1000"],
                       input=self.passwords["operator"] + "\n", text=True, check=True, capture_output=True)

    def start_console(self, name, extra_env=None):
        state = os.path.join(self.tmp, "state-" + name)
        os.mkdir(state, 0o700)
        log = os.path.join(self.tmp, f"php-{name}.log")
        env = dict(os.environ, QZSETT_LIBRARY=ARGS.library,
                   QZSETT_HEADER=os.path.join(ARGS.source, "include", "qzsett.h"),
                   QZ_REGISTRY_FILE=self.registry, QZWEB_SERVER=self.server, QZWEB_STATE_DIR=state,
                   **(extra_env or {}))
        public = os.path.join(ARGS.source, "web", "public")
        for _ in range(3):  # the port may be taken between probing and binding
            port = free_port()
            with open(log, "w") as out:
                process = subprocess.Popen(
                    ["php", "-d", "ffi.enable=1", "-S", f"127.0.0.1:{port}", "-t", public,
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

    def logs(self):
        texts = [read(self.service_log)] + [read(log) for _, log, _ in self.consoles]
        return "\n".join(texts)

    def close(self):
        if self.tmp is None:
            return
        for process, _, _ in self.consoles:
            stop(process)
        if self.service is not None:
            self.service.stop()
        # What the servers said, for a failed run (ctest shows it then).
        for path in [self.service_log] + [log for _, log, _ in self.consoles]:
            lines = read(path).splitlines()
            print(f"--- last lines of {os.path.basename(path)}", *lines[-25:], sep="\n", file=sys.stderr)
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None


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
        self.assertEqual(error.find_element(By.CSS_SELECTOR, ".errcode").text, "2")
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
        # The session file holds the password only encrypted.
        for folder, _, files in os.walk(self.state):
            for name in files:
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
        cases = [("MaxSessions", "12abc"), ("PortRDP", "4294967296"), ("SessionTimeout", "-1")]
        self.open(f"p=obj&t=1&id={object_id}")
        # The browser's own checks would stop these; the server must too.
        self.driver.execute_script("document.getElementById('object-form').noValidate = true;")
        for key, value in cases:
            field = self.row(key).find_element(By.TAG_NAME, "input")
            self.driver.execute_script("arguments[0].type = 'text'; arguments[0].value = arguments[1];", field, value)
        self.submit("#object-form", "Save")
        error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
        self.assertIn("Not saved: some values are not valid", error.text)
        for key, value in cases:
            self.assertIn(key, error.text)
            self.assertIn("invalid", self.row(key).get_attribute("class"))
            self.assertEqual(self.row(key).find_element(By.TAG_NAME, "input").get_attribute("value"), value)
        data = self.stored(object_id)
        self.assertEqual(stored_value(data, "MaxSessions"), "77")
        self.assertEqual(stored_value(data, "PortRDP"), "3389")

    def test_04_a_lock_of_another_session_refuses_the_edit_and_names_its_owner(self):
        self.logon()
        object_id = self.edited_id
        self.open(f"p=obj&t=1&id={object_id}")  # the form, before the lock is taken
        holder_err = os.path.join(self.world.tmp, "holder.err")
        env = dict(os.environ, QZ_REGISTRY_FILE=self.world.registry, QZSETT_USER="operator",
                   QZSETT_PASSWORD=self.world.passwords["operator"])
        with open(holder_err, "w") as err:
            holder = subprocess.Popen([ARGS.qzsettctl, "--server", self.world.server, "lock", "1", str(object_id),
                                       "--hold"], stdout=subprocess.DEVNULL, stderr=err, env=env,
                                      preexec_fn=die_with_parent)
        try:
            self.assertTrue(wait_for_text(holder_err, "holding the lock", 30), read(holder_err))
            self.fill("v[MaxSessions]", "88")
            self.submit("#object-form", "Save")
            error = self.driver.find_element(By.CSS_SELECTOR, "section.error")
            self.assertEqual(error.find_element(By.CSS_SELECTOR, ".errcode").text, "6")
            self.assertEqual(error.find_element(By.CSS_SELECTOR, ".owner").text, "operator")
            self.assertIn("LockOwner", error.text)
            self.assertEqual(stored_value(self.stored(object_id), "MaxSessions"), "77")

            self.open(f"p=obj&t=1&id={object_id}")
            banner = self.driver.find_element(By.CSS_SELECTOR, ".lock-banner")
            self.assertIn("Locked by operator", banner.text)
            self.assertFalse(self.driver.find_elements(By.XPATH, "//button[normalize-space()='Save']"))
            self.assertFalse(self.driver.find_element(By.NAME, "v[MaxSessions]").is_enabled())
            self.shot("object-locked")
        finally:
            stop(holder)
        self.open(f"p=obj&t=1&id={object_id}")
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, ".lock-banner"))
        self.assertTrue(self.driver.find_elements(By.XPATH, "//button[normalize-space()='Save']"))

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
        self.assertIn("Sett_Export failed with error code", error.text)
        self.assertEqual(error.find_element(By.CSS_SELECTOR, ".errcode").text, "8")
        self.assertIn("Export path refused", error.find_element(By.CSS_SELECTOR, "dl.record").text)
        self.assertFalse(os.path.exists(os.path.join(self.world.tmp, "outside.xml")))
        self.shot("export-refused")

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
        self.driver.find_element(By.CSS_SELECTOR, "select[name=kind] option[value='1']").click()
        self.fill("name", "Office")
        self.submit("main form", "Create from defaults")
        self.assertIn("Created published resource", self.page_text())
        self.assertIn("folder", self.page_text())  # compared with the folder's defaults
        self.open("p=pub")
        self.driver.find_element(By.XPATH, "//select[@name='parent']/option[contains(., 'Office')]").click()
        self.fill("name", "Editor")
        self.submit("main form", "Create from defaults")
        self.assertIn("application", self.page_text())
        self.open("p=pub")
        nested = self.driver.find_element(By.XPATH, "//div[@class='tree']/ul/li[a='Office']/ul/li/a")
        self.assertEqual(nested.text, "Editor")
        self.shot("published")

        self.open("p=admins")
        self.fill("name", "alice")
        self.fill("sid", "S-1-5-21-1000")
        self.submit("main form", "Create from defaults")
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

    def test_99_no_password_in_any_log(self):
        logs = self.world.logs()
        self.assertTrue(logs)
        for user, password in self.world.passwords.items():
            self.assertNotIn(password, logs, f"the password of {user} was logged")


if __name__ == "__main__":
    unittest.main(verbosity=2)
