"""The menu-bar item as the test host draws it, which shows no label: the running clock and the
project in the tooltip, an icon per state, and the clock drawn into the icon. Screenshots of the
host's bar (dark whatever its theme), and of the icon the item serves, at 16 pixels on a light
and a dark panel."""

import json
import re
import time
import unittest
from datetime import datetime, timedelta, timezone

from harness import App, ctl, ctl_json, item_property, status_item, wait_for
from screen import Screen, save_png

BAR = (0, 0, 160, 40)
PANELS = {"light": (246, 245, 244), "dark": (48, 48, 48)}


def iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.000Z")


def entry(hold="", ended=None):
    now = datetime.now(timezone.utc)
    return {"id": "e1aaaaaaaaaaaaa", "description": "", "start": iso(now - timedelta(seconds=3909)),
            "end": iso(ended) if ended else None, "projectId": "p1aaaaaaaaaaaaa", "projectName": "Website",
            "projectColor": 3, "clientName": "Acme", "taskTitle": "", "hold": hold, "breakUntil": None,
            "carriedSec": 0}


def pixmap(text):
    """The first pixmap of an IconPixmap property as gdbus prints it: width, height, ARGB bytes."""
    width, height, body = re.search(r"\((\d+), (\d+), \[([^\]]*)\]", text).groups()
    return int(width), int(height), bytes(int(value, 16) for value in re.findall(r"0x([0-9a-f]{2})", body))


def halved(width, height, argb, panel):
    """The icon at half its size over a panel colour, as a host draws a 32-pixel icon at 16: RGB rows."""
    rows = []
    for y in range(0, height, 2):
        row = bytearray()
        for x in range(0, width, 2):
            pixels = [argb[4 * ((y + dy) * width + x + dx):][:4] for dy in (0, 1) for dx in (0, 1)]
            for channel in range(3):
                mixed = sum(p[0] / 255 * p[1 + channel] + (1 - p[0] / 255) * panel[channel] for p in pixels) / 4
                row.append(round(mixed))
        rows.append(bytes(row))
    return rows


def report(running=None, held=None):
    return json.dumps({"report": {"mode": "local", "entry": running, "held": held, "projects": []}})


class TrayUnderTheTestHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = Screen()
        cls.app = App("--background")
        cls.item = status_item()

    @classmethod
    def tearDownClass(cls):
        ctl("quit_cmd")
        cls.app.wait()

    def icon(self):
        return item_property(self.item, "IconPixmap")

    def shoot(self, name):
        # The host redraws on the item's signal: give it a moment, as a person's eye would.
        time.sleep(1.0)
        self.screen.screenshot(f"tray-{name}-host.png", *BAR)
        width, height, argb = pixmap(self.icon())
        for scheme, panel in PANELS.items():
            save_png(f"tray-{name}-{scheme}.png", 16, 16, halved(width, height, argb, panel))

    def test_states_tooltip_and_clock(self):
        idle = wait_for("the idle icon", self.icon)
        # Nothing runs: the tooltip is the item's name alone.
        self.assertRegex(item_property(self.item, "ToolTip"), r"'Wrenfield', ''\)")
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
