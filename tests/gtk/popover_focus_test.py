"""The popover stays open while its own project drop-down is open, with and without a window
manager, and still closes when the focus goes to another window. The real pages, driven by the
pointer and the keys."""

import json
import time
import unittest

from harness import MAIN_SIZE, POPOVER_SIZE, WebDriver, ctl, ctl_json, gdbus, status_item, wait_for
from screen import Screen, WindowManager

PROJECTS = [{"id": "p1aaaaaaaaaaaaa", "name": "Website", "color": 3, "clientName": "Acme"},
            {"id": "p2aaaaaaaaaaaaa", "name": "Brochure", "color": 2, "clientName": "Acme"}]
SELECT_RECT = "const r = document.querySelector('.project-select').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];"


class PopoverFocus(unittest.TestCase):
    def setUp(self):
        self.screen = Screen()
        self.driver = WebDriver()
        answer = self.driver.start("--automation")
        assert self.driver.session, f"no automation session: {answer}"
        # The window's page reports its store first; the projects to pick from come after that.
        wait_for("the window's first report", lambda: ctl_json("state_get")["source"] == "local")
        report = {"report": {"mode": "local", "entry": None, "held": None, "projects": PROJECTS}}
        ctl_json("desktop_timer_report", json.dumps(report))

    def tearDown(self):
        ctl("quit_cmd")
        self.driver.close()

    def popover(self):
        return self.screen.window(*POPOVER_SIZE)

    def open_popover(self):
        gdbus("--dest", status_item(), "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", "1000", "12")
        wait_for("the popover to show", lambda: (w := self.popover()) and w["viewable"])
        self.driver.switch_to_page("/popover.html")
        wait_for("the project drop-down", lambda: self.driver.run("return !!document.querySelector('.project-select')"))

    def choose_a_project_with_the_pointer(self):
        self.open_popover()
        window = self.popover()
        x, y, width, height = self.driver.run(SELECT_RECT)
        self.screen.click(window["x"] + x + width / 2, window["y"] + y + height / 2)
        # The drop-down's menu takes the focus as it opens; nothing on the page tells when, so wait
        # as long as a person would look at it.
        time.sleep(1.0)
        self.screen.screenshot(f"popover-drop-down-open-{self.id().split('.')[-1]}.png", window["x"] - 40, window["y"],
                               POPOVER_SIZE[0] + 80, 600)
        self.assertTrue(self.popover()["viewable"], "the popover closed when its drop-down opened")
        self.screen.key("Down")
        self.screen.key("Return")
        wait_for("the composer", lambda: self.driver.run("return !!document.querySelector('.composer')"))
        self.assertTrue(self.popover()["viewable"], "the popover closed when a project was chosen")
        self.assertEqual(self.driver.run("return document.querySelector('.composer-project').textContent"), "Website")

    def test_without_a_window_manager(self):
        self.assertFalse(self.screen.window_manager_running())
        self.choose_a_project_with_the_pointer()

    def test_under_openbox(self):
        with WindowManager(self.screen):
            self.choose_a_project_with_the_pointer()
            # The focus going to another window still closes it.
            main = self.screen.window(*MAIN_SIZE)
            self.screen.click(main["x"] + 100, main["y"] + 700)
            wait_for("the popover to close", lambda: not self.popover()["viewable"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
