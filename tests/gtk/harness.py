"""Helpers for tests and benchmarks that run the real program in the desktop session made by
run-in-session.sh (a virtual display, a private D-Bus session with a StatusNotifierWatcher and
an unlocked gnome-keyring).

The pieces, from the outside in:

- `Home`: a fresh home for the program (HOME and the XDG folders in a temporary folder), with its
  settings, its Claude Code transcripts folder and the saved session in the keyring.
- `DevServer`: the development server on a free loopback port, with accounts and records made
  through its API as another client would.
- `Program`: one run of the program with `--automation` in a home, driven through
  WebKitWebDriver: `program.main` and `program.popover` are its two pages (`Page`),
  `program.tray` its menu-bar item over D-Bus (`Tray`), `program.ctl` its command line.
- `Page`: scripts in a page, waiting for a condition, clicks and typing on its controls,
  screenshots kept as artefacts, and the web application's own objects (`page.store(...)`).
- Lower level, for the shell's own tests: `App` (the program without automation) and
  `BackgroundAppCase` (cases on one copy started in the background), `X11` (the X server's view
  of the windows, on the one set of Xlib bindings, `xlib()`, that screen.py uses too),
  `WebDriver` (one WebKitWebDriver), `ctl`, `gdbus`.

Every wait is bounded; a failed wait raises AssertionError naming what was awaited. Artefacts
(screenshots, program logs) go to $WRENFIELD_TEST_ARTIFACTS, one folder per suite.

Typical case:

    home = Home()
    with Program(home) as program:
        program.tray.activate()
        program.popover.click("#menu-open-app")
        program.main.wait("wrenfield.store.timeEntries.running() !== null")
        program.main.screenshot("running")
"""

import base64
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

BINARY = os.environ["WRENFIELD_BINARY"]
SCRATCH = os.environ["WRENFIELD_TEST_SCRATCH"]
ARTIFACTS = os.environ.get("WRENFIELD_TEST_ARTIFACTS", SCRATCH)
BUNDLE_ID = "app.wrenfield.desktop"


def wait_for(what, check, timeout=30.0, interval=0.1):
    """Calls `check` until it gives a true value, which it returns; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def artifact_path(name):
    """Where an artefact of this suite goes: $WRENFIELD_TEST_ARTIFACTS/<suite>/<name>."""
    suite = os.path.splitext(os.path.basename(os.environ.get("WRENFIELD_SUITE", "tests")))[0]
    folder = os.path.join(ARTIFACTS, "artifacts", suite)
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def ctl(*args, timeout=30, env=None):
    return subprocess.run([BINARY, "ctl", *args], capture_output=True, text=True, timeout=timeout, env=env)


def ctl_json(*args, env=None):
    done = ctl(*args, env=env)
    assert done.returncode == 0, f"ctl {args}: {done.returncode} {done.stderr}"
    return json.loads(done.stdout)


def folder(variable, env=os.environ):
    """The program's folder under one XDG base: XDG_CONFIG_HOME for settings.json, XDG_STATE_HOME
    for the tracker's state, XDG_DATA_HOME for the pages' storage."""
    return os.path.join(env[variable], BUNDLE_ID)


def settings_folder(env=os.environ):
    return folder("XDG_CONFIG_HOME", env)


def write_settings(settings, env=os.environ):
    folder = settings_folder(env)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.json"), "w") as out:
        json.dump(settings, out)


def wrenfield(*args, timeout=30, env=None):
    """A terminal command of the program, as a person types it."""
    return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=timeout, env=env)


# --- A fresh home ------------------------------------------------------------------------------

class Home:
    """HOME and the XDG folders of one user, in a fresh temporary folder, and no saved session in the
    keyring. Keep the object to start the program again in the same home (its settings, its page
    storage, its state files)."""

    def __init__(self, name="home"):
        self.root = tempfile.mkdtemp(prefix=f"{name}-", dir=SCRATCH)
        folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_CACHE_HOME": "cache", "XDG_STATE_HOME": "state", "XDG_RUNTIME_DIR": "runtime"}
        self.env = dict(os.environ)
        for variable, folder in folders.items():
            path = os.path.join(self.root, folder)
            os.makedirs(path, mode=0o700)
            self.env[variable] = path
        # The server address comes from settings.json only, so that changing it in the program
        # takes effect as it does for a user.
        for variable in ("WRENFIELD_PB_URL", "WRENFIELD_APP_URL", "CLAUDE_CONFIG_DIR"):
            self.env.pop(variable, None)
        # The keyring is the session's, shared by every home of a suite: a new user has no saved session.
        subprocess.run(["secret-tool", "clear", "account", "pb_auth"], capture_output=True, timeout=30, env=self.env)

    @property
    def home(self):
        return self.env["HOME"]

    @property
    def settings_folder(self):
        """Where settings.json lives."""
        return settings_folder(self.env)

    @property
    def state_folder(self):
        """Where the program keeps its own records: claude_code_state.json."""
        return folder("XDG_STATE_HOME", self.env)

    @property
    def data_folder(self):
        """The pages' storage."""
        return folder("XDG_DATA_HOME", self.env)

    @property
    def settings_file(self):
        return os.path.join(self.settings_folder, "settings.json")

    def write_settings(self, settings):
        write_settings(settings, self.env)

    def settings(self):
        """settings.json as the program last wrote it ({} when there is none)."""
        try:
            with open(self.settings_file) as text:
                return json.load(text)
        except FileNotFoundError:
            return {}

    @property
    def claude_projects(self):
        """Where Claude Code keeps its transcripts in this home (~/.claude/projects)."""
        return os.path.join(self.home, ".claude", "projects")

    def write_transcript(self, folder, session, lines, append=False):
        """Writes (or extends) the transcript of one Claude Code session whose working directory is
        `folder`; `lines` are JSON values, one per line. Returns the file's path."""
        directory = os.path.join(self.claude_projects, re.sub(r"[^A-Za-z0-9]", "-", folder))
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, f"{session}.jsonl")
        with open(path, "a" if append else "w") as out:
            for line in lines:
                out.write(json.dumps(line) + "\n")
        return path

    def saved_session(self):
        """The session the program saved in the keyring, or None."""
        done = subprocess.run(["secret-tool", "lookup", "account", "pb_auth"], capture_output=True, text=True,
                              timeout=30, env=self.env)
        return done.stdout if done.returncode == 0 and done.stdout else None

    def ctl(self, *args, timeout=30):
        """`wrenfield ctl` against the program running in this home."""
        return ctl(*args, timeout=timeout, env=self.env)

    def ctl_json(self, *args):
        return ctl_json(*args, env=self.env)


# --- The development server --------------------------------------------------------------------

class Account:
    def __init__(self, email, password, token, user_id):
        self.email, self.password, self.token, self.id = email, password, token, user_id


class DevServer:
    """The development server on a free loopback port with a fresh data folder. Stop it with
    `stop()` or use it as a context manager."""

    def __init__(self):
        binary = os.environ.get("WRENFIELD_DEVSERVER")
        assert binary and os.access(binary, os.X_OK), "WRENFIELD_DEVSERVER names no development server"
        self.folder = tempfile.mkdtemp(prefix="devserver-", dir=SCRATCH)
        self.log = os.path.join(self.folder, "out.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen([binary, "serve", "--http", "127.0.0.1:0", "--dir",
                                             os.path.join(self.folder, "data"), "--test-faults"],
                                            stdout=log, stderr=subprocess.STDOUT)
        self.url = wait_for("the development server to start", self._started, timeout=30)

    def _started(self):
        with open(self.log) as log:
            text = log.read()
        assert self.process.poll() is None, f"the development server ended:\n{text}"
        found = re.search(r"Server started at (\S+)", text)
        return found and found.group(1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def call(self, method, path, body=None, token=None):
        """One request; returns (status, decoded JSON body or None)."""
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = token
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                status, text = answer.status, answer.read()
        except urllib.error.HTTPError as error:
            status, text = error.code, error.read()
        return status, (json.loads(text) if text else None)

    def sign_up(self, email, password="secret-pass-1"):
        """A new account, signed in as another client of the server would be."""
        status, body = self.call("POST", "/api/collections/users/records",
                                 {"email": email, "password": password, "passwordConfirm": password})
        assert status == 200, f"sign-up refused: {status} {body}"
        status, body = self.call("POST", "/api/collections/users/auth-with-password",
                                 {"identity": email, "password": password})
        assert status == 200, f"sign-in refused: {status} {body}"
        return Account(email, password, body["token"], body["record"]["id"])

    def create(self, account, collection, fields):
        status, body = self.call("POST", f"/api/collections/{collection}/records", fields, account.token)
        assert status == 200, f"creating a {collection} record refused: {status} {body}"
        return body

    def update(self, account, collection, record_id, fields):
        status, body = self.call("PATCH", f"/api/collections/{collection}/records/{record_id}", fields, account.token)
        assert status == 200, f"changing {collection}/{record_id} refused: {status} {body}"
        return body

    def records(self, account, collection):
        status, body = self.call("GET", f"/api/collections/{collection}/records?perPage=1000", token=account.token)
        assert status == 200, f"listing {collection} refused: {status} {body}"
        return body["items"]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)


# --- The menu-bar item over D-Bus --------------------------------------------------------------

def gdbus(*args, env=None):
    done = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=30, env=env)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def registered_items(env=None):
    done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                           "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                           "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"],
                          capture_output=True, text=True, timeout=30, env=env)
    # The session's panel starts beside the test: until its watcher is on the bus and answers there
    # (a moment after it owns its name), no item is registered.
    if done.returncode != 0 and re.search(r"\.(ServiceUnknown|UnknownMethod|UnknownObject):", done.stderr):
        return []
    assert done.returncode == 0, done.stderr
    return re.findall(r"org\.kde\.StatusNotifierItem-[0-9-]+", done.stdout)


def status_item():
    """The bus name of the registered StatusNotifierItem."""
    return wait_for("the item to register", lambda: (names := registered_items()) and names[0])


def item_property(name, prop):
    return gdbus("--dest", name, "--object-path", "/StatusNotifierItem", "--method",
                 "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", prop)


class Tray:
    """The program's menu-bar item, as a desktop's panel sees it over D-Bus."""

    def __init__(self, pid=None):
        self.pid = pid

    @property
    def name(self):
        """The item's bus name (waits for it to register)."""
        def mine():
            names = registered_items()
            if self.pid is not None:
                names = [n for n in names if n.startswith(f"org.kde.StatusNotifierItem-{self.pid}-")]
            return names and names[0]
        return wait_for("the menu-bar item to register", mine)

    def present(self):
        names = registered_items()
        return any(self.pid is None or n.startswith(f"org.kde.StatusNotifierItem-{self.pid}-") for n in names)

    def wait_gone(self, timeout=30):
        wait_for("the menu-bar item to go", lambda: not self.present(), timeout=timeout)

    def label(self):
        """The text beside the icon: the running clock, "Paused", a break countdown or ""."""
        text = item_property(self.name, "XAyatanaLabel")
        found = re.match(r"\(<'(.*)'>,\)$", text)
        assert found, f"unexpected label property {text}"
        return found.group(1)

    def wait_label(self, what, check, timeout=30):
        """Waits until `check(label)` holds; returns the label."""
        def matches():
            text = self.label()
            return check(text) and (text,)
        return wait_for(f"the menu-bar label to show {what}", matches, timeout=timeout)[0]

    def activate(self, x=1000, y=12):
        """A left click on the icon at screen point (x, y): opens or closes the popover."""
        gdbus("--dest", self.name, "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", str(x), str(y))

    def menu(self):
        """The menu's items as {label: id}."""
        layout = gdbus("--dest", self.name, "--object-path", "/MenuBar", "--method",
                       "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        return {label: int(item) for item, label in re.findall(r"<\((\d+), \{[^}]*'label': <'([^']*)'>", layout)}

    def choose(self, label):
        """Clicks the menu item with this label ("Open Wrenfield", "Quit Wrenfield")."""
        items = self.menu()
        assert label in items, f"no menu item {label!r} in {list(items)}"
        gdbus("--dest", self.name, "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.Event",
              str(items[label]), "clicked", "<''>", "0")


# --- Pages through WebKitWebDriver -------------------------------------------------------------

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebDriver:
    """One WebKitWebDriver; `start` launches the program under automation with its environment."""

    def __init__(self, env=None, output=None):
        self.port = free_port()
        # The program it launches writes to the same output.
        out = output if output is not None else subprocess.DEVNULL
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], stdout=out, stderr=out, env=env)
        self.session = None
        self.script_timeout = 30
        wait_for("WebKitWebDriver", self._ready)

    def _ready(self):
        try:
            return self._request("GET", "/status")["value"]["ready"]
        except OSError:
            return False

    def _request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())
        except urllib.error.HTTPError as error:
            return json.loads(error.read())

    def start(self, *args, timeout=60):
        """Launches the program under automation; returns the session's answer."""
        answer = self._request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": BINARY, "args": list(args)}}}}, timeout=timeout)
        self.session = answer["value"].get("sessionId")
        return answer

    def call(self, method, path, body=None, timeout=60):
        answer = self._request(method, f"/session/{self.session}{path}", body, timeout=timeout)
        value = answer.get("value")
        if isinstance(value, dict) and "error" in value:
            raise AssertionError(f"{path}: {value['error']}: {value.get('message')}")
        return value

    def run(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)}, timeout=self.script_timeout + 30)

    def run_async(self, script, *args):
        return self.call("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=self.script_timeout + 30)

    def handles(self):
        return self.call("GET", "/window/handles")

    def switch_to(self, handle):
        self.call("POST", "/window", {"handle": handle})

    def switch_to_page(self, page):
        """Switches to the window whose page ends with `page`."""
        seen = []

        def found():
            seen.clear()
            for handle in self.handles():
                self.switch_to(handle)
                seen.append(self.call("GET", "/url"))
                if seen[-1].endswith(page):
                    return True
            return False
        try:
            wait_for(f"a window on {page}", found)
        except AssertionError as error:
            raise AssertionError(f"{error}; the windows show {seen}") from None

    def screenshot(self, name):
        png = base64.b64decode(self.call("GET", "/screenshot", timeout=20))
        assert png.startswith(b"\x89PNG"), "the screenshot is not a PNG"
        path = name if os.path.isabs(name) else os.path.join(ARTIFACTS, name)
        with open(path, "wb") as out:
            out.write(png)
        return png

    def close(self):
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=10)
            except OSError:
                pass
            self.session = None
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)


class Page:
    """One of the program's two pages. Every call first makes WebDriver talk to this page's window
    (found by its address, so a window rebuilt by the program is found again)."""

    def __init__(self, program, name, matches):
        self.program, self.name, self._matches = program, name, matches
        self._handle = None

    def exists(self):
        """Whether the page's window exists now (no waiting)."""
        driver = self.program.driver
        for handle in driver.handles():
            try:
                driver.switch_to(handle)
                if self._matches(driver.call("GET", "/url")):
                    self._handle = handle
                    return True
            except AssertionError:
                continue
        return False

    def _select(self):
        driver = self.program.driver
        if self._handle is not None:
            try:
                driver.switch_to(self._handle)
                if self._matches(driver.call("GET", "/url")):
                    return
            except AssertionError:
                pass
        seen = []

        def found():
            seen.clear()
            for handle in driver.handles():
                try:
                    driver.switch_to(handle)
                    url = driver.call("GET", "/url")
                except AssertionError:
                    continue
                seen.append(url)
                if self._matches(url):
                    self._handle = handle
                    return True
            return False
        try:
            wait_for(f"the {self.name} page", found)
        except AssertionError as error:
            raise AssertionError(f"{error}; the windows show {seen}") from None

    def url(self):
        self._select()
        return self.program.driver.call("GET", "/url")

    def run(self, script, *args):
        """Runs a script body in the page (`arguments` holds `args`); returns its JSON result."""
        self._select()
        return self.program.driver.run(script, *args)

    def run_async(self, script, *args):
        """Runs an async script body: its result is what it passes to `arguments[arguments.length - 1]`."""
        self._select()
        return self.program.driver.run_async(script, *args)

    def evaluate(self, expression, *args):
        """The JSON value of an expression, awaited when it is a promise; Dates come back as ISO texts."""
        answer = self.run_async(
            "const done = arguments[arguments.length - 1];"
            f"Promise.resolve().then(() => ({expression}))"
            ".then((value) => done({ok: JSON.parse(JSON.stringify(value ?? null))}),"
            " (error) => done({error: String(error && error.stack || error)}));", *args)
        assert "error" not in answer, f"{expression}: {answer['error']}"
        return answer["ok"]

    def wait(self, expression, what=None, timeout=30):
        """Waits until the expression is true in the page; returns its value."""
        def check():
            try:
                return self.evaluate(expression)
            except AssertionError:
                return None
        return wait_for(what or f"{expression} in the {self.name} page", check, timeout=timeout)

    def store(self, expression, *args):
        """The value of an expression over the page's own objects: `wrenfield.store` (the local
        store), `wrenfield.sync` (the sync engine), `wrenfield.pb` (the server client)."""
        return self.evaluate(expression, *args)

    def element(self, css, timeout=15):
        self._select()
        driver = self.program.driver

        def find():
            try:
                return driver.call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]
            except AssertionError:
                return None
        return wait_for(f"{css} in the {self.name} page", find, timeout=timeout)

    def click(self, css, closes_window=False):
        """Clicks the control as a person does (it must be shown). With `closes_window`, the click
        is expected to take the window away (the program rebuilds it), so its answer may not come."""
        element = self.element(css)
        try:
            self.program.driver.call("POST", f"/element/{element}/click", {})
        except AssertionError as error:
            if not (closes_window and "no such window" in str(error)):
                raise

    def type(self, css, text, clear=True):
        element = self.element(css)
        if clear:
            self.program.driver.call("POST", f"/element/{element}/clear", {})
        self.program.driver.call("POST", f"/element/{element}/value", {"text": text})

    def choose(self, css, value):
        """Picks an option of a select by its value, as a change by the person would."""
        self.element(css)
        changed = self.run("""
            const select = document.querySelector(arguments[0]);
            if (![...select.options].some((option) => option.value === arguments[1])) return false;
            select.value = arguments[1];
            select.dispatchEvent(new Event('change', {bubbles: true}));
            return true;""", css, value)
        assert changed, f"no option {value!r} in {css}"

    def text(self, css):
        return self.run("const found = document.querySelector(arguments[0]); return found && found.textContent", css)

    def shown(self):
        """Whether the page's window is on screen."""
        return self.run("return document.visibilityState") == "visible"

    def visible(self, css):
        return self.run("""
            const found = document.querySelector(arguments[0]);
            return !!found && !found.closest('[hidden]') && found.getClientRects().length > 0;""", css)

    def screenshot(self, name):
        """Saves a PNG of the page's window as an artefact (not compared); returns its path."""
        self._select()
        # Shot after the page has painted what it shows now, not an earlier frame.
        self.program.driver.run_async("const done = arguments[arguments.length - 1];"
                                      "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        path = artifact_path(name if name.endswith(".png") else name + ".png")
        self.program.driver.screenshot(path)
        return path


class Program:
    """One run of the real program with `--automation` in a home, under WebKitWebDriver.

    `main` and `popover` are its pages, `tray` its menu-bar item, `ctl`/`ctl_json` its command
    line, `log` its standard output and error. Use it as a context manager: leaving quits the
    program (through `ctl quit_cmd`) unless it has ended already."""

    def __init__(self, home, *args, env=None, timeout=90, script_timeout=120):
        self.home = home
        self.log = artifact_path(f"program-{os.getpid()}-{time.monotonic_ns()}.log")
        environment = dict(home.env, **(env or {}))
        # The program inherits WebKitWebDriver's environment and its output.
        with open(self.log, "w") as log:
            self.driver = WebDriver(env=environment, output=log)
        answer = self.driver.start("--automation", *args, timeout=timeout)
        assert self.driver.session, f"no automation session: {answer}"
        self.driver.call("POST", "/timeouts", {"script": script_timeout * 1000})
        self.driver.script_timeout = script_timeout
        wait_for("the program to answer ctl", lambda: home.ctl("state_get").returncode == 0, timeout=timeout)
        self.pid = self._program_pid()
        # Without it the program could neither be quit nor its menu-bar item told from another's.
        assert self.pid is not None, "no program process under WebKitWebDriver"
        self.main = Page(self, "main window", lambda url: not url.endswith("/popover.html"))
        self.popover = Page(self, "popover", lambda url: url.endswith("/popover.html"))
        self.tray = Tray(self.pid)

    def _program_pid(self):
        """The program: the child of WebKitWebDriver that runs the binary, or the desktop program
        beside it that the binary becomes (same process) for any launch that is not a terminal command."""
        binaries = {os.path.realpath(BINARY), os.path.realpath(os.path.join(os.path.dirname(BINARY), "wrenfield-desktop"))}
        for task in os.listdir(f"/proc/{self.driver.process.pid}/task"):
            with open(f"/proc/{self.driver.process.pid}/task/{task}/children") as children:
                for pid in children.read().split():
                    try:
                        if os.path.realpath(f"/proc/{pid}/exe") in binaries:
                            return int(pid)
                    except OSError:
                        continue
        return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def ctl(self, *args, timeout=30):
        return self.home.ctl(*args, timeout=timeout)

    def ctl_json(self, *args):
        return self.home.ctl_json(*args)

    def state(self):
        """The popover's state record, as `state_get` gives it."""
        return self.ctl_json("state_get")

    def running(self):
        return self.pid is not None and os.path.exists(f"/proc/{self.pid}") and not self._zombie()

    def _zombie(self):
        try:
            with open(f"/proc/{self.pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
        except OSError:
            return True

    def wait_exit(self, timeout=60):
        """Waits until the program has ended (it no longer answers ctl and its process is gone)."""
        wait_for("the program to end", lambda: not self.running() and self.ctl("state_get").returncode == 2,
                 timeout=timeout)

    def output(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def screenshots(self, prefix):
        """Screenshots of the pages on screen, for a step of a case; best effort."""
        for page, suffix in ((self.main, "window"), (self.popover, "popover")):
            try:
                if page.exists() and page.shown():
                    page.screenshot(f"{prefix}-{suffix}")
            except (AssertionError, OSError) as error:
                print(f"no screenshot of the {page.name}: {error}")

    def close(self):
        if self.running():
            self.ctl("quit_cmd")
            try:
                self.wait_exit(timeout=60)
            except AssertionError:
                os.kill(self.pid, signal.SIGKILL)
        self.driver.close()


class ProgramCase(unittest.TestCase):
    """A test case on the real program: `self.start(home)` runs it and every run is closed after the
    test; a failing test leaves screenshots of both pages and the program's log as artefacts."""

    def setUp(self):
        self.programs = []

    def start(self, home=None, *args, **options):
        program = Program(home or Home(self.id().split(".")[-1]), *args, **options)
        self.programs.append(program)
        return program

    def _failed(self):
        result = getattr(self._outcome, "result", None)
        return bool(result) and any(test is self for test, _ in result.errors + result.failures)

    def tearDown(self):
        failed = self._failed()
        for program in self.programs:
            if failed and program.running():
                try:
                    program.screenshots(f"{self.id().split('.')[-1]}-failure")
                except AssertionError:
                    pass
            program.close()

    def step(self, program, name):
        """Screenshots of both pages after a step of the case, kept as artefacts."""
        program.screenshots(f"{self.id().split('.')[-1]}-{name}")


def run_suite():
    """Runs the calling module's cases; artefacts go to a folder named after it."""
    import __main__
    os.environ.setdefault("WRENFIELD_SUITE", __main__.__file__)
    result = unittest.main(module=__main__, verbosity=2, exit=False).result
    raise SystemExit(0 if result.wasSuccessful() else 1)


# --- The program without automation ------------------------------------------------------------

class App:
    """One launch of the program, logging to the scratch folder; `env` for another home or bus."""

    count = 0

    def __init__(self, *args, env=None):
        App.count += 1
        self.log = os.path.join(ARTIFACTS, f"app-{os.getpid()}-{App.count}.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen([BINARY, *args], stdout=log, stderr=subprocess.STDOUT, env=env)
        wait_for("the program to answer ctl",
                 lambda: self.process.poll() is not None or ctl("state_get", env=env).returncode == 0)
        assert self.process.poll() is None, f"the program ended early:\n{self.output()}"

    def output(self):
        with open(self.log) as log:
            return log.read()

    def wait(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)


class BackgroundAppCase(unittest.TestCase):
    """Cases on one copy of the program started with --background, as the login item starts it,
    once its menu-bar item has registered: `cls.app`, and `cls.item` the item's bus name. The copy
    is stopped after the last case."""

    @classmethod
    def setUpClass(cls):
        cls.app = App("--background")
        cls.item = status_item()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()


# --- The X server's view of the windows -------------------------------------------------------

class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_xlib = None


def xlib():
    """libX11 with the prototypes of every call the tests make, loaded once."""
    global _xlib
    if _xlib is None:
        lib = ctypes.CDLL("libX11.so.6")
        display, window, ulong_p = ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)
        prototypes = {
            "XOpenDisplay": (display, [ctypes.c_char_p]),
            "XDefaultRootWindow": (window, [display]),
            "XInternAtom": (ctypes.c_ulong, [display, ctypes.c_char_p, ctypes.c_int]),
            "XQueryTree": (ctypes.c_int, [display, window, ulong_p, ulong_p, ctypes.POINTER(ulong_p),
                                          ctypes.POINTER(ctypes.c_uint)]),
            "XFetchName": (ctypes.c_int, [display, window, ctypes.POINTER(ctypes.c_char_p)]),
            "XGetWindowAttributes": (ctypes.c_int, [display, window, ctypes.POINTER(_WindowAttributes)]),
            "XTranslateCoordinates": (ctypes.c_int, [display, window, window, ctypes.c_int, ctypes.c_int,
                                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ulong_p]),
            "XSendEvent": (ctypes.c_int, [display, window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]),
            "XGetWindowProperty": (ctypes.c_int, [display, window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                                  ctypes.c_int, ctypes.c_ulong, ulong_p, ctypes.POINTER(ctypes.c_int),
                                                  ulong_p, ulong_p, ctypes.POINTER(ctypes.c_void_p)]),
            "XDeleteProperty": (ctypes.c_int, [display, window, ctypes.c_ulong]),
            "XGetImage": (ctypes.POINTER(_XImage), [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]),
            "XStringToKeysym": (ctypes.c_ulong, [ctypes.c_char_p]),
            "XKeysymToKeycode": (ctypes.c_ubyte, [display, ctypes.c_ulong]),
            "XFlush": (ctypes.c_int, [display]),
            "XSync": (ctypes.c_int, [display, ctypes.c_int]),
            "XFree": (ctypes.c_int, [ctypes.c_void_p]),
        }
        for name, (result, arguments) in prototypes.items():
            function = getattr(lib, name)
            function.restype, function.argtypes = result, arguments
        _xlib = lib
    return _xlib


def open_display():
    """A connection to the session's X server (libX11's Display pointer)."""
    display = xlib().XOpenDisplay(None)
    assert display, "no X display"
    return display


class X11:
    """The top-level windows as the X server sees them, and a window manager's close request."""

    def __init__(self):
        self.lib = xlib()
        self.display = open_display()

    def windows(self, name="Wrenfield"):
        """Top-level windows with this name: {id, viewable, x, y, width, height}."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.lib.XQueryTree(self.display, self.lib.XDefaultRootWindow(self.display), ctypes.byref(root),
                            ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
        found = []
        for i in range(count.value):
            window = children[i]
            title = ctypes.c_char_p()
            if not self.lib.XFetchName(self.display, window, ctypes.byref(title)) or title.value is None:
                continue
            text = title.value.decode()
            if text != name:
                continue
            attributes = _WindowAttributes()
            self.lib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes))
            found.append({"id": window, "viewable": attributes.map_state == 2, "x": attributes.x, "y": attributes.y,
                          "width": attributes.width, "height": attributes.height})
        if children:
            self.lib.XFree(children)
        return found

    def window(self, width, height):
        """The window of this size, or None."""
        for window in self.windows():
            if window["width"] == width and window["height"] == height:
                return window
        return None

    def close(self, window_id):
        """Asks the window to close, as a window manager's close button does."""
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = self.lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.lib.XSendEvent(self.display, window_id, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.display)


MAIN_SIZE = (1280, 820)
POPOVER_SIZE = (320, 440)
