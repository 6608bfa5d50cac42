"""Time away from the desk in the real program: a stand-in for logind and Mutter's IdleMonitor on
the private session bus (tests/gtk/desktop_stub.cpp) tells it the person was away; the popover asks;
the choice is made through WebDriver; the entries afterwards are read from the window's store or
from the development server. Then a reminder through the stand-in's notification server."""

import json
import os
import subprocess
import time
import unittest
from datetime import datetime, timedelta, timezone

from harness import POPOVER_SIZE, X11, DevServer, Home, Program, gdbus, wait_for

STUB = os.environ["WRENFIELD_DESKTOP_STUB"]
MINUTE_MS = 60_000


def desktop(method, *args):
    """Calls the stand-in's control interface."""
    return gdbus("--dest", "app.wrenfield.TestDesktop", "--object-path", "/app/wrenfield/TestDesktop",
                 "--method", f"app.wrenfield.TestDesktop.{method}", *[str(arg) for arg in args])


def desktop_json(method):
    text = desktop(method)
    # gdbus prints ('…',)
    return json.loads(text[2:-3].encode().decode("unicode_escape"))


def parse_instant(text):
    return datetime.fromisoformat(text.replace("Z", "+00:00").replace(" ", "T"))


def around_noon():
    """A zone where it is now about noon, so working hours of 00:00 to 23:59 hold for a while."""
    offset = 12 - datetime.now(timezone.utc).hour
    return f"Etc/GMT{'-' if offset > 0 else '+'}{abs(offset)}"


def stand_in_answers():
    assert stub.poll() is None, "the desktop stand-in ended"
    try:
        return desktop("Watches") is not None
    except AssertionError:
        return False


def setUpModule():
    global stub
    stub = subprocess.Popen([STUB])
    wait_for("the desktop stand-in", stand_in_answers, timeout=30)


def tearDownModule():
    stub.terminate()
    stub.wait(timeout=30)


def forget_saved_session():
    """The keyring outlives a case: a session saved there would sign the next case's program in."""
    subprocess.run(["secret-tool", "clear", "account", "pb_auth"], capture_output=True, timeout=30)


def environment(**extra):
    # logind lives on the system bus: here the stand-in on the session bus plays it.
    return dict(DBUS_SYSTEM_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"], TZ=around_noon(), **extra)


def came_back_after(program, away_ms, how):
    """The person was away for `away_ms` (idle, or a locked screen) and is back."""
    wait_for("the program's idle watch", lambda: desktop_json("Watches")["idle"] == [10 * MINUTE_MS])
    desktop("Idle", away_ms)
    wait_for("the program to watch for the return", lambda: desktop_json("Watches")["active"] > 0)
    if how == "lock":
        # The screen locked while the person was away; they type their password, then it unlocks.
        desktop("Lock")
        time.sleep(0.5)
        desktop("Input")
        time.sleep(0.5)
        desktop("Unlock")
    else:
        desktop("Input")
    return wait_for("the question", lambda: program.state()["away"])


class WithoutAnAccount(unittest.TestCase):
    def test_discard_and_continue_in_the_window_store(self):
        home = Home("away-local")
        with Program(home, env=environment()) as program:
            program.main.wait("window.wrenfield && wrenfield.store.ready.then(() => true)")
            entry = program.main.store("wrenfield.store.timeEntries.start({description: 'Landing page', "
                                       "start: new Date(Date.now() - 60 * 60000)}).entry.id")
            wait_for("the menu bar to follow the window", lambda: (program.state()["entry"] or {}).get("id") == entry)

            question = came_back_after(program, 40 * MINUTE_MS, "idle")
            self.assertEqual(question["entryId"], entry)
            since = parse_instant(question["since"])
            self.assertAlmostEqual((parse_instant(question["until"]) - since).total_seconds(), 40 * 60, delta=10)
            program.popover.wait("!document.getElementById('away').hidden", "the question in the popover")
            self.assertRegex(program.popover.text("#away-text"), r"^You were away for 40 min \(since \d{1,2}:\d{2}")
            # Two frames, so that the picture shows what the page now holds.
            program.popover.wait("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))")
            program.popover.screenshot("away-question")

            program.popover.click("#away-continue")
            entries = program.main.wait(
                "(() => { const list = wrenfield.store.timeEntries.list(); return list.length === 2 && "
                "list.map((e) => ({id: e.id, end: e.end, carriedSec: e.carriedSec, description: e.description})); })()",
                "the entry ended and the next one running")
            running, ended = entries
            self.assertEqual(ended["id"], entry)
            self.assertEqual(parse_instant(ended["end"]), since)
            self.assertIsNone(running["end"])
            self.assertEqual(running["description"], "Landing page")
            self.assertAlmostEqual(running["carriedSec"], 20 * 60, delta=10)
            wait_for("the question to go", lambda: program.state()["away"] is None)
            program.popover.wait("document.getElementById('away').hidden", "the popover without the question")


class WithAnAccount(unittest.TestCase):
    def test_discard_and_stop_on_the_server_after_a_locked_screen_then_a_reminder(self):
        self.addCleanup(forget_saved_session)
        with DevServer() as server:
            account = server.sign_up("away@example.com")
            home = Home("away-account")
            with Program(home, env=environment(WRENFIELD_PB_URL=server.url)) as program:
                signed_in = program.ctl_json("auth_sign_in", json.dumps(
                    {"input": {"email": account.email, "password": account.password, "serverUrl": ""}}))
                self.assertEqual(signed_in, {"ok": True})
                start = datetime.now(timezone.utc) - timedelta(minutes=60)
                status, body = server.call("POST", "/api/nimbic/timer/start",
                                           {"description": "Landing page", "start": start.isoformat()}, account.token)
                self.assertEqual(status, 200, body)
                entry = body["entry"]["id"]
                wait_for("the menu bar to learn of the session",
                         lambda: (program.state()["entry"] or {}).get("id") == entry, timeout=60)

                question = came_back_after(program, 40 * MINUTE_MS, "lock")
                since = parse_instant(question["since"])
                self.assertAlmostEqual((datetime.now(timezone.utc) - since).total_seconds(), 40 * 60, delta=15)
                program.popover.wait("!document.getElementById('away').hidden", "the question in the popover")
                program.popover.click("#away-stop")

                def ended():
                    records = server.records(account, "time_entries")
                    return len(records) == 1 and records[0]["end"] and records[0]
                record = wait_for("the entry to end on the server", ended)
                self.assertEqual(parse_instant(record["end"]), since)
                wait_for("nothing running", lambda: program.state()["entry"] is None and program.state()["away"] is None)

                # Nothing runs now: a reminder after a minute at the desk, whose action opens the popover.
                reminders = {"enabled": True, "afterMin": 1, "days": [1, 2, 3, 4, 5, 6, 7], "from": "00:00", "to": "23:59"}
                program.ctl_json("desktop_set_reminders", json.dumps({"reminders": reminders}))
                x11 = X11()
                if x11.window(*POPOVER_SIZE)["viewable"]:
                    program.tray.activate()  # the question had opened the popover: close it
                wait_for("the popover to close", lambda: not x11.window(*POPOVER_SIZE)["viewable"])
                shown = wait_for("the reminder", lambda: [n for n in desktop_json("Notifications")
                                                          if n["summary"] == "Not tracking: start a session?"],
                                 timeout=200, interval=2)
                self.assertEqual(shown[0]["app"], "Wrenfield")
                self.assertEqual(shown[0]["actions"], ["default", "Start a session", "open", "Start a session"])
                desktop("InvokeAction", shown[0]["id"], "open")
                wait_for("the popover to open", lambda: x11.window(*POPOVER_SIZE)["viewable"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
