"""End to end in the real program without an account: a session started on the window's session
screen counts in the menu bar and shows in the popover, and the popover's Pause reaches the
screen."""

import re
import unittest

from harness import Home, Program

CLOCK = re.compile(r"^\d{2,}:\d{2}:\d{2}$")


class SessionFromTheWindow(unittest.TestCase):
    def test_start_in_the_window_counts_in_the_menu_bar_and_shows_in_the_popover(self):
        with Program(Home()) as program:
            main = program.main
            main.wait("document.querySelector('.stage .control.primary') !== null", "the session screen")
            self.assertEqual(program.tray.label(), "")
            main.click(".stage .control.primary")
            main.wait("wrenfield.store.timeEntries.running() !== null", "the running entry")

            first = program.tray.wait_label("a running clock", CLOCK.match)
            program.tray.wait_label("the clock counting on", lambda text: CLOCK.match(text) and text > first, timeout=10)

            program.tray.activate()
            popover = program.popover
            popover.wait("document.querySelector('.card.is-running') !== null", "the running session in the popover")
            # Started with nothing picked: the session's misc. project and Focus session task.
            self.assertEqual(popover.text("#headline"), "Focus session")
            self.assertEqual(popover.text("#subline"), "misc.")
            program.screenshots("session-from-window")

            popover.click("#pause")
            main.wait("document.querySelector('.status-line').textContent === 'Hold'", "the window to show the pause")
            program.tray.wait_label("Paused", lambda text: text == "Paused")


if __name__ == "__main__":
    unittest.main(verbosity=2)
