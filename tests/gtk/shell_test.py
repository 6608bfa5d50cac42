"""The program without page automation: windows as the X server sees them, the menu-bar item
over D-Bus, single instance, `ctl` and the login item."""

import json
import os
import re
import select
import subprocess
import unittest

from harness import (App, BINARY, MAIN_SIZE, POPOVER_SIZE, X11, ctl, ctl_json, folder, gdbus, item_property,
                     status_item, wait_for, wrenfield)

STATE_KEYS = ["signedIn", "email", "source", "entry", "held", "projects", "projectsLoaded", "connected", "loading",
              "lastError", "appUrl", "serverUrl", "autostartEnabled", "away"]


class InBackground(unittest.TestCase):
    """One copy started with --background, as the login item starts it."""

    @classmethod
    def setUpClass(cls):
        cls.x11 = X11()
        cls.app = App("--background")
        cls.item = status_item()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def test_a_starts_hidden(self):
        # GTK makes no X window before a window is first shown.
        for size in (MAIN_SIZE, POPOVER_SIZE):
            window = self.x11.window(*size)
            self.assertFalse(window and window["viewable"], size)

    def test_b_item_properties(self):
        self.assertIn("'Wrenfield'", item_property(self.item, "Title"))
        self.assertIn("'Wrenfield'", item_property(self.item, "ToolTip"))
        self.assertIn("objectpath '/MenuBar'", item_property(self.item, "Menu"))
        self.assertIn("(32, 32, [byte", item_property(self.item, "IconPixmap"))
        # Nothing runs: the label is empty and only the icon shows.
        self.assertEqual(item_property(self.item, "XAyatanaLabel"), "(<''>,)")

    def test_c_menu_layout(self):
        layout = gdbus("--dest", self.item, "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout",
                       "--", "0", "-1", "[]")
        self.assertRegex(layout, r"'label': <'Open Wrenfield'>.*'type': <'separator'>.*'label': <'Quit Wrenfield'>")

    def test_d_activate_shows_the_popover_under_the_point(self):
        gdbus("--dest", self.item, "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", "1000", "12")
        popover = wait_for("the popover to show", lambda: (w := self.x11.window(*POPOVER_SIZE)) and w["viewable"] and w)
        wait_for("the popover at (840, 28)",
                 lambda: (w := self.x11.window(*POPOVER_SIZE)) and (w["x"], w["y"]) == (840, 28))
        self.assertTrue(popover["viewable"])
        gdbus("--dest", self.item, "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", "1000", "12")
        wait_for("the popover to hide", lambda: not self.x11.window(*POPOVER_SIZE)["viewable"])

    def test_e_ctl_state_get(self):
        state = json.loads(ctl("state_get").stdout, object_pairs_hook=lambda pairs: pairs)
        self.assertEqual([key for key, _ in state], STATE_KEYS)

    def test_f_ctl_errors(self):
        for args, status, message in [
            (["desktop_session_get"], 1, "session token"),
            (["desktop_session_set", '{"token":"t","record":{}}'], 1, "session token"),
            (["desktop_session_clear"], 1, "session token"),
            (["no_such_command"], 1, "no_such_command"),
            (["timer_break", '{"minutes":-1}'], 1, "minutes"),
            (["state_get", "[1]"], 64, "JSON-ARGS"),
            ([], 64, "usage"),
        ]:
            with self.subTest(args=args):
                done = ctl(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_g_login_item(self):
        entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "wrenfield.desktop")
        settings = ctl_json("desktop_set_open_at_login", '{"enabled":true}')
        self.assertTrue(settings["openAtLogin"])
        with open(entry) as text:
            self.assertIn(f'Exec="{os.path.realpath(BINARY)}" --background\n', text.read())
        self.assertTrue(ctl_json("state_get")["autostartEnabled"])
        self.assertFalse(ctl_json("desktop_set_open_at_login", '{"enabled":false}')["openAtLogin"])
        self.assertFalse(os.path.exists(entry))

    def test_h_events_stream(self):
        events = subprocess.Popen([BINARY, "ctl", "--events"], stdout=subprocess.PIPE, text=True)
        try:
            # Retry until the subscription is in place and an event comes through.
            def one_event():
                ctl("toggle_autostart_cmd")
                ready, _, _ = select.select([events.stdout], [], [], 1.0)
                return ready and events.stdout.readline()
            line = json.loads(wait_for("an event", one_event, timeout=15))
            self.assertEqual(list(line), ["label", "event", "payload"])
            self.assertIn((line["label"], line["event"]), [("popover", "state"), ("main", "desktop-settings")])
        finally:
            events.terminate()
            events.wait()

    def test_i_second_launch_shows_the_first_copy(self):
        second = subprocess.run([BINARY], capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_for("the main window to show", lambda: self.x11.window(*MAIN_SIZE)["viewable"])
        self.assertEqual(len(self.x11.windows()), 2, "a second copy opened windows of its own")

    def test_j_quit_from_the_menu(self):
        layout = gdbus("--dest", self.item, "--object-path", "/MenuBar", "--method",
                       "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        quit_id = re.search(r"<\((\d+), \{[^}]*'label': <'Quit Wrenfield'>", layout).group(1)
        gdbus("--dest", self.item, "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.Event",
              quit_id, "clicked", "<''>", "0")
        self.assertEqual(self.app.wait(), 0)
        self.assertEqual(ctl("state_get").returncode, 2)


class DataFolders(unittest.TestCase):
    """The running program, `ctl` and the terminal commands use the same files, and the files an
    earlier version kept in the data folder move to their own folders at start."""

    BLOCK = {"repoKey": "/work/site", "repoName": "site", "projectId": "p1", "start": "2020-01-02T03:04:05Z",
             "busySec": 600, "lastActivity": "2020-01-02T03:14:05Z", "description": "Fix the build", "prompts": 2,
             "writtenDescription": "Fix the build", "acked": True, "frozen": True, "removed": False}

    def test_earlier_files_move_and_every_entry_point_reads_the_same(self):
        old = folder("XDG_DATA_HOME")
        os.makedirs(old, exist_ok=True)
        with open(os.path.join(old, "settings.json"), "w") as out:
            json.dump({"claudeCode": {"enabled": False, "mergeGapMin": 7, "folders": {"/work/site": "p1"}}}, out)
        with open(os.path.join(old, "claude_code_state.json"), "w") as out:
            json.dump({"blocks": {"b1": self.BLOCK}, "watermarks": {}}, out)

        app = App("--background")
        try:
            settings = os.path.join(folder("XDG_CONFIG_HOME"), "settings.json")
            state = os.path.join(folder("XDG_STATE_HOME"), "claude_code_state.json")
            self.assertTrue(os.path.exists(settings) and os.path.exists(state))
            self.assertFalse(os.path.exists(os.path.join(old, "settings.json")))
            self.assertFalse(os.path.exists(os.path.join(old, "claude_code_state.json")))

            def terminal_status():
                done = wrenfield("claude-code", "status")
                self.assertEqual(done.returncode, 0, done.stderr)
                return json.loads(done.stdout)

            running = ctl_json("claude_code_status")
            self.assertEqual(running["mergeGapMin"], 7)
            self.assertEqual([repo["entryIds"] for repo in running["repos"]], [["b1"]])
            self.assertEqual(terminal_status(), running)

            # A change made through the running program is what the terminal reads next.
            ctl_json("claude_code_set_merge_gap", '{"minutes":15}')
            self.assertEqual(terminal_status()["mergeGapMin"], 15)
            with open(settings) as text:
                self.assertEqual(json.load(text)["claudeCode"]["mergeGapMin"], 15)
        finally:
            app.stop()


class WithoutMenuBar(unittest.TestCase):
    def test_closing_the_window_ends_the_program(self):
        from harness import write_settings
        write_settings({"menuBar": False})
        app = App()
        x11 = X11()
        main = wait_for("the main window", lambda: (w := x11.window(*MAIN_SIZE)) and w["viewable"] and w)
        self.assertIsNone(x11.window(*POPOVER_SIZE))
        x11.close(main["id"])
        self.assertEqual(app.wait(), 0)

    def test_ctl_quit(self):
        app = App()
        done = ctl("quit_cmd")
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "null"), done.stderr)
        self.assertEqual(app.wait(), 0)
        done = ctl("state_get")
        self.assertEqual(done.returncode, 2)
        self.assertIn("not running", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
