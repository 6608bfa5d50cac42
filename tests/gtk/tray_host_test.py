"""The menu-bar item as the test host draws it, which shows no label: the running clock and the
project in the tooltip, an icon per state, and the clock drawn into the icon. Screenshots of the
host's bar in a light and a dark theme."""

import json
import os
import re
import subprocess
import unittest
from datetime import datetime, timedelta, timezone

from harness import App, ctl, ctl_json, item_property, status_item, wait_for
from screen import Screen

BAR_HEIGHT = 60


def iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.000Z")


def entry(hold="", ended=None):
    now = datetime.now(timezone.utc)
    return {"id": "e1aaaaaaaaaaaaa", "description": "", "start": iso(now - timedelta(seconds=3909)),
            "end": iso(ended) if ended else None, "projectId": "p1aaaaaaaaaaaaa", "projectName": "Website",
            "projectColor": 3, "clientName": "Acme", "taskTitle": "", "hold": hold, "breakUntil": None,
            "carriedSec": 0}


def report(running=None, held=None):
    return json.dumps({"report": {"mode": "local", "entry": running, "held": held, "projects": []}})


class TrayUnderTheTestHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = Screen()
        cls.app = App("--background")
        cls.item = status_item()
        # A second host in a dark theme, at the bottom of the screen, watching the same item.
        env = dict(os.environ, GTK_THEME="Adwaita:dark")
        cls.dark_host = subprocess.Popen(["gtk-sni-tray-standalone", "--bottom"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.dark_host.terminate()
        cls.dark_host.wait(timeout=30)
        ctl("quit_cmd")
        cls.app.wait()

    def icon(self):
        return item_property(self.item, "IconPixmap")

    def shoot(self, name):
        self.screen.screenshot(f"tray-{name}-light.png", 0, 0, 1920, BAR_HEIGHT)
        self.screen.screenshot(f"tray-{name}-dark.png", 0, 1080 - BAR_HEIGHT, 1920, BAR_HEIGHT)

    def test_states_tooltip_and_clock(self):
        idle = wait_for("the idle icon", self.icon)
        self.assertIn("''", item_property(self.item, "ToolTip").split(",")[-1])
        self.shoot("idle")

        ctl_json("desktop_timer_report", report(running=entry()))
        wait_for("the tooltip to carry the clock",
                 lambda: re.search(r"'01:05:(09|1\d) · Website'", item_property(self.item, "ToolTip")))
        running = self.icon()
        self.assertNotEqual(running, idle)
        # The test host draws no label: by default the clock goes into the icon.
        self.assertTrue(ctl_json("desktop_settings_get")["trayClockInIcon"])
        self.shoot("running-clock")

        settings = ctl_json("desktop_set_tray_clock", '{"enabled":false}')
        self.assertFalse(settings["trayClockInIcon"])
        wait_for("the running icon without the clock", lambda: self.icon() != running)
        running_plain = self.icon()
        self.shoot("running")

        ctl_json("desktop_timer_report", report(held=entry("pause", datetime.now(timezone.utc))))
        wait_for("the held icon", lambda: self.icon() not in (running, running_plain))
        self.assertNotEqual(self.icon(), idle)
        self.assertIn("'Paused · Website'", item_property(self.item, "ToolTip"))
        self.shoot("held")
        ctl_json("desktop_set_tray_clock", '{"enabled":true}')


if __name__ == "__main__":
    unittest.main(verbosity=2)
