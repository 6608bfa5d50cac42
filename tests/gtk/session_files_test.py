"""The signed-in session in the real program, pages and all: the keyring is the one place a token
is kept. After a sign-in and a quit, and after a sign-out, no file under the home folder holds a
token, and what the program created there is its user's alone."""

import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import urllib.request

from harness import SCRATCH, WebDriver, ctl, ctl_json, wait_for

PASSWORD = "correct horse battery"
EMAIL = "keeper@example.test"
# Every token the development server issues begins with its header: {"alg":"HS256","typ":"JWT"}.
TOKEN_START = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
# Written by the session itself, not by the program: the keyring (where the token belongs) and
# the logs of the test's own helpers.
NOT_THE_PROGRAMS = ("keyrings", "tray-host.log", "runtime")


class DevServer:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="wrenfield-session-files-")
        self.process = subprocess.Popen(
            [os.environ["WRENFIELD_DEVSERVER"], "serve", "--http", "127.0.0.1:0", "--dir", self.dir],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"Server started at (http://\S+)", line)
        assert match, f"the development server said {line!r}"
        self.url = match.group(1)

    def sign_up(self, email, password):
        body = json.dumps({"email": email, "password": password, "passwordConfirm": password}).encode()
        request = urllib.request.Request(f"{self.url}/api/collections/users/records", data=body,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            assert answer.status == 200

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        shutil.rmtree(self.dir, ignore_errors=True)


def files_holding_a_token():
    needles = [TOKEN_START.encode(), TOKEN_START.encode("utf-16-le")]
    found = []
    for folder, subfolders, names in os.walk(SCRATCH):
        subfolders[:] = [name for name in subfolders if name not in NOT_THE_PROGRAMS]
        for name in names:
            path = os.path.join(folder, name)
            if name in NOT_THE_PROGRAMS or not os.path.isfile(path) or os.path.islink(path):
                continue
            with open(path, "rb") as file:
                data = file.read()
            if any(needle in data for needle in needles):
                found.append(os.path.relpath(path, SCRATCH))
    return found


def open_to_others(top):
    """Everything under `top` (itself included) that a group or other users may reach."""
    exposed = []
    for folder, _, names in os.walk(top):
        for path in [folder] + [os.path.join(folder, name) for name in names]:
            mode = os.lstat(path).st_mode
            if not stat.S_ISLNK(mode) and mode & 0o077:
                exposed.append(f"{os.path.relpath(path, SCRATCH)} {stat.filemode(mode)}")
    return exposed


class SessionFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = DevServer()
        cls.server.sign_up(EMAIL, PASSWORD)
        os.environ["WRENFIELD_PB_URL"] = cls.server.url
        cls.driver = None

    @classmethod
    def tearDownClass(cls):
        ctl("quit_cmd")
        if cls.driver:
            cls.driver.close()
        cls.server.stop()

    def launch(self):
        if self.driver:
            self.driver.close()
        type(self).driver = WebDriver()
        answer = self.driver.start("--automation")
        assert self.driver.session, f"no automation session: {answer}"

    def main_page_shows(self, text):
        def found():
            for handle in self.driver.call("GET", "/window/handles"):
                self.driver.call("POST", "/window", {"handle": handle})
                if self.driver.call("GET", "/url").endswith("popover.html"):
                    continue
                shown = self.driver.run("const foot = document.querySelector('.sidebar-foot');"
                                        "return foot ? foot.textContent : '';")
                if text in shown:
                    return True
            return False
        wait_for(f"the main window to show {text!r}", found, timeout=60)

    def quit(self):
        done = ctl("quit_cmd")
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_for("the program to end", lambda: ctl("state_get").returncode == 2)

    def test_1_signed_in_and_quit(self):
        self.launch()
        signed_in = subprocess.run(
            [os.environ["WRENFIELD_BINARY"], "ctl", "auth_sign_in", json.dumps({"input": {"email": EMAIL, "serverUrl": ""}})],
            input=PASSWORD + "\n", capture_output=True, text=True, timeout=60)
        self.assertEqual(signed_in.returncode, 0, signed_in.stderr)
        self.assertEqual(json.loads(signed_in.stdout), {"ok": True})
        # The page adopts the session, refreshes it and hands the fresh token back.
        self.main_page_shows(EMAIL)
        self.quit()
        self.assertEqual(files_holding_a_token(), [])
        for top in (os.environ["XDG_CONFIG_HOME"], os.environ["XDG_DATA_HOME"], os.environ["XDG_CACHE_HOME"]):
            created = os.path.join(top, "app.wrenfield.desktop")
            if os.path.exists(created):
                self.assertEqual(open_to_others(created), [], created)

    def test_2_restored_then_signed_out(self):
        self.launch()
        self.main_page_shows(EMAIL)
        self.assertEqual(ctl_json("sign_out_cmd"), None)
        self.main_page_shows("Sign in")
        self.quit()
        self.assertEqual(files_holding_a_token(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
