"""A project name of 10,000 characters arriving through sync: opening the popover's project
drop-down must neither crash the program nor build a native menu from the name whole."""

import json
import os
import time
import unittest

from harness import POPOVER_SIZE, DevServer, WebDriver, ctl, ctl_json, gdbus, status_item, wait_for
from screen import Screen

HUGE = "W" * 10_000


class LongName(unittest.TestCase):
    def setUp(self):
        self.server = DevServer()
        self.server.sign_up("ada@example.com", "correct horse")
        # The server refuses such a name now; it arrives as an older server or another client left it.
        self.server.call("POST", "/api/_test/faults", {
            "path": "/api/collections/projects/records", "method": "GET", "status": 200,
            "body": {"page": 1, "perPage": 500, "totalItems": 1, "totalPages": 1,
                     "items": [{"id": "longname0000001", "name": HUGE, "client": "", "status": "active",
                                "archived": False, "updated": "2025-03-04 09:00:00.000Z"}]}})
        os.environ["WRENFIELD_PB_URL"] = self.server.url
        self.screen = Screen()
        self.driver = WebDriver()
        answer = self.driver.start("--automation")
        assert self.driver.session, f"no automation session: {answer}"

    def tearDown(self):
        ctl("quit_cmd")
        self.driver.close()
        self.server.stop()
        del os.environ["WRENFIELD_PB_URL"]

    def test_the_drop_down_opens_without_ending_the_program(self):
        signed_in = ctl_json("auth_sign_in", json.dumps(
            {"input": {"email": "ada@example.com", "password": "correct horse", "serverUrl": ""}}))
        self.assertEqual(signed_in, {"ok": True})
        wait_for("the long name to arrive", lambda: any(len(p["name"]) == 10_000 for p in ctl_json("state_get")["projects"]))

        gdbus("--dest", status_item(), "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", "1000", "12")
        wait_for("the popover", lambda: (w := self.screen.window(*POPOVER_SIZE)) and w["viewable"])
        self.driver.switch_to_page("/popover.html")
        wait_for("the drop-down", lambda: self.driver.run("return !!document.querySelector('.project-select')"))
        options = self.driver.run("return [...document.querySelectorAll('.project-select option')].map(o => o.text)")
        self.assertLessEqual(max(len(text) for text in options), 80)

        window = self.screen.window(*POPOVER_SIZE)
        x, y, width, height = self.driver.run(
            "const r = document.querySelector('.project-select').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];")
        self.screen.click(window["x"] + x + width / 2, window["y"] + y + height / 2)
        # The native menu is built as the drop-down opens: give the X server time to refuse it.
        time.sleep(2.0)
        self.screen.screenshot("popover-long-name-drop-down.png", 0, 0, 1920, 700)
        self.assertEqual(ctl("state_get").returncode, 0, "the program ended when the drop-down opened")
        self.screen.key("Escape")


if __name__ == "__main__":
    unittest.main(verbosity=2)
