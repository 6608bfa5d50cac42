"""The signed-in session in the real program, pages and all: the keyring is the one place a token
is kept. After a sign-in and a quit, and after a sign-out, no file under the home folder holds a
token, and everything the program created there is its user's alone."""

import json
import os
import stat
import subprocess
import unittest

from harness import BINARY, DevServer, Home, Program

EMAIL = "keeper@example.test"
PASSWORD = "correct horse battery"
# Every token the development server issues begins with its header, {"alg":"HS256","typ":"JWT"}.
TOKEN_START = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."


def files_holding_a_token(root):
    # Page storage may keep text as UTF-16.
    needles = [TOKEN_START.encode(), TOKEN_START.encode("utf-16-le")]
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            with open(path, "rb") as file:
                data = file.read()
            if any(needle in data for needle in needles):
                found.append(os.path.relpath(path, root))
    return found


def entries(root):
    """Every file and folder under `root` with its mode (sockets and links left out)."""
    found = {}
    for folder, subfolders, names in os.walk(root):
        for path in [os.path.join(folder, name) for name in subfolders + names]:
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode) or stat.S_ISREG(mode):
                found[os.path.relpath(path, root)] = mode
    return found


class SessionFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = DevServer()
        cls.server.sign_up(EMAIL, PASSWORD)
        cls.home = Home()
        cls.home.write_settings({"serverUrl": cls.server.url})
        cls.before = entries(cls.home.root)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_1_signed_in_then_quit(self):
        with Program(self.home) as program:
            # The password goes in on standard input, as a person signing in from a terminal does.
            signed_in = subprocess.run(
                [BINARY, "ctl", "auth_sign_in", json.dumps({"input": {"email": EMAIL, "serverUrl": ""}})],
                input=PASSWORD + "\n", capture_output=True, text=True, timeout=60, env=self.home.env)
            self.assertEqual(signed_in.returncode, 0, signed_in.stderr)
            self.assertEqual(json.loads(signed_in.stdout), {"ok": True})
            # The page adopts the session and refreshes it with the server.
            program.main.wait("wrenfield.pb.authStore.isValid && wrenfield.pb.authStore.record?.email === "
                              + json.dumps(EMAIL), "the window to take the session")
            program.main.wait("wrenfield.sync.getSnapshot().mode === 'account'", "the window to sync")
        self.assertIsNotNone(self.home.saved_session())
        self.assertEqual(files_holding_a_token(self.home.root), [])

        created = {path: mode for path, mode in entries(self.home.root).items() if path not in self.before}
        self.assertTrue(any(path.endswith("webdata") for path in created), sorted(created))
        open_to_others = sorted(f"{path} {stat.filemode(mode)}" for path, mode in created.items() if mode & 0o077)
        self.assertEqual(open_to_others, [])

    def test_2_restored_then_signed_out(self):
        with Program(self.home) as program:
            program.main.wait("wrenfield.pb.authStore.isValid", "the window to take the restored session")
            self.assertIsNone(program.ctl_json("sign_out_cmd"))
            program.main.wait("!wrenfield.pb.authStore.isValid", "the window to sign out")
        self.assertIsNone(self.home.saved_session())
        self.assertEqual(files_holding_a_token(self.home.root), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
