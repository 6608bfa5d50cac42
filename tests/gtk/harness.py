"""Drives the real program inside the session run-in-session.sh made: launching it, `ctl`,
the X server's view of its windows, the D-Bus menu-bar item, and WebKitWebDriver for pages."""

import ctypes
import json
import os
import re
import socket
import subprocess
import time
import urllib.request

BINARY = os.environ["WRENFIELD_BINARY"]
SCRATCH = os.environ["WRENFIELD_TEST_SCRATCH"]
ARTIFACTS = os.environ.get("WRENFIELD_TEST_ARTIFACTS", SCRATCH)


def wait_for(what, check, timeout=30.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def ctl(*args, timeout=30):
    return subprocess.run([BINARY, "ctl", *args], capture_output=True, text=True, timeout=timeout)


def ctl_json(*args):
    done = ctl(*args)
    assert done.returncode == 0, f"ctl {args}: {done.returncode} {done.stderr}"
    return json.loads(done.stdout)


def folder(variable):
    """The program's folder under one XDG base: XDG_CONFIG_HOME for settings.json, XDG_STATE_HOME
    for the tracker's state, XDG_DATA_HOME for the pages' storage."""
    return os.path.join(os.environ[variable], "app.wrenfield.desktop")


def write_settings(settings):
    os.makedirs(folder("XDG_CONFIG_HOME"), exist_ok=True)
    with open(os.path.join(folder("XDG_CONFIG_HOME"), "settings.json"), "w") as out:
        json.dump(settings, out)


def wrenfield(*args, timeout=30):
    """A terminal command of the program, as a person types it."""
    return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=timeout)


class App:
    """One launch of the program, logging to the scratch folder."""

    count = 0

    def __init__(self, *args):
        App.count += 1
        self.log = os.path.join(ARTIFACTS, f"app-{os.getpid()}-{App.count}.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen([BINARY, *args], stdout=log, stderr=subprocess.STDOUT)
        wait_for("the program to answer ctl", lambda: self.process.poll() is not None or ctl("state_get").returncode == 0)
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


class X11:
    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.POINTER(_Event)]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(None)
        assert self.display, "no X display"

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


# --- The menu-bar item over D-Bus -------------------------------------------------------------

def gdbus(*args):
    done = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def status_item():
    """The bus name of the registered StatusNotifierItem."""
    def registered():
        text = gdbus("--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                     "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                     "RegisteredStatusNotifierItems")
        names = re.findall(r"org\.kde\.StatusNotifierItem-[0-9-]+", text)
        return names[0] if names else None
    return wait_for("the item to register", registered)


def item_property(name, prop):
    return gdbus("--dest", name, "--object-path", "/StatusNotifierItem", "--method",
                 "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", prop)


# --- Pages through WebKitWebDriver ------------------------------------------------------------

def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebDriver:
    def __init__(self):
        self.port = free_port()
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.session = None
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

    def call(self, method, path, body=None):
        answer = self._request(method, f"/session/{self.session}{path}", body)
        value = answer.get("value")
        if isinstance(value, dict) and "error" in value:
            raise AssertionError(f"{path}: {value['error']}: {value.get('message')}")
        return value

    def run(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.call("POST", "/execute/async", {"script": script, "args": list(args)})

    def switch_to_page(self, page):
        """Switches to the window whose page ends with `page`."""
        seen = []

        def found():
            seen.clear()
            for handle in self.call("GET", "/window/handles"):
                self.call("POST", "/window", {"handle": handle})
                seen.append(self.call("GET", "/url"))
                if seen[-1].endswith(page):
                    return True
            return False
        try:
            wait_for(f"a window on {page}", found)
        except AssertionError as error:
            raise AssertionError(f"{error}; the windows show {seen}") from None

    def screenshot(self, name):
        import base64
        png = base64.b64decode(self.call("GET", "/screenshot"))
        assert png.startswith(b"\x89PNG"), "the screenshot is not a PNG"
        path = os.path.join(ARTIFACTS, name)
        with open(path, "wb") as out:
            out.write(png)
        return png

    def close(self):
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=10)
            except OSError:
                pass
        self.process.terminate()
        self.process.wait(timeout=30)
