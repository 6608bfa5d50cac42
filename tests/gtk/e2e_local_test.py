"""Without an account: the popover drives the window's store over the real bridge, the menu bar
follows it, and a quit right after an edit keeps the edit in WebKitGTK's own storage."""

import re
import time

from harness import Home, ProgramCase, run_suite, wait_for

STORE = "wrenfield.store"
RUNNING = f"{STORE}.timeEntries.running()"
HELD = f"{STORE}.timeEntries.held()"
CLOCK = re.compile(r"\d\d:\d\d:\d\d")


def seconds(clock):
    hours, minutes, secs = (int(part) for part in clock.split(":"))
    return hours * 3600 + minutes * 60 + secs


class WithoutAnAccount(ProgramCase):
    def local_program(self, home=None):
        program = self.start(home)
        program.main.wait(f"window.wrenfield && wrenfield.loadMs !== null", "the window's store to load")
        return program

    def test_1_a_session_from_the_popover(self):
        program = self.local_program()
        main, popover, tray = program.main, program.popover, program.tray
        site = main.store(f"{STORE}.projects.create({{name: 'Site'}}).id")
        docs = main.store(f"{STORE}.projects.create({{name: 'Docs'}}).id")
        # The window reports its timer and projects; the menu bar then counts as signed in.
        wait_for("the menu bar to mirror the window", lambda: (state := program.state())["source"] == "local"
                 and len(state["projects"]) == 2)
        tray.activate()
        popover.wait("!document.getElementById('signed-in').hidden", "the popover's session view")
        self.step(program, "1-idle")

        popover.choose(".project-select", site)
        popover.type("#description", "Design review")
        popover.click(".start-button")
        first = main.wait(f"{RUNNING}?.description === 'Design review' && {RUNNING}", "the window to run the session")
        self.assertEqual((first["project"], first["carriedSec"], first["source"]), (site, 0, "desktop"))
        tray.wait_label("the session's clock", CLOCK.fullmatch)
        self.step(program, "2-running")

        popover.click("#pause")
        held = main.wait(f"{HELD}?.hold === 'pause' && {HELD}", "the window to hold the session")
        popover.wait("document.getElementById('card').classList.contains('held')", "the popover to show the held session")
        self.assertIsNone(main.store(RUNNING))
        tray.wait_label("Paused", lambda label: label == "Paused")
        self.step(program, "3-paused")

        time.sleep(1.5)
        popover.click("#resume")
        resumed = main.wait(f"{RUNNING}?.carriedSec > 0 && {RUNNING}", "the window to resume")
        self.assertEqual(resumed["carriedSec"], held["carriedSec"] + held["durationSec"])
        self.assertGreaterEqual(resumed["carriedSec"], 1)
        self.assertEqual((resumed["project"], resumed["description"]), (site, "Design review"))
        label = tray.wait_label("the carried clock", lambda text: CLOCK.fullmatch(text) and seconds(text) >= resumed["carriedSec"])
        self.step(program, "4-resumed")

        previous = resumed
        for mode, project in (("restart", docs), ("carry", site), ("new", docs)):
            with self.subTest(mode=mode):
                popover.choose(".project-select", project)
                popover.click(f"button.mode[data-mode='{mode}']")
                now = main.wait(f"{RUNNING}?.project === '{project}' && {RUNNING}.id !== '{previous['id']}' && {RUNNING}",
                                f"the window to switch ({mode})")
                before = main.store(f"{STORE}.timeEntries.get('{previous['id']}')")
                if mode == "restart":
                    self.assertIsNone(before, "restart drops the running entry")
                    self.assertEqual(now["carriedSec"], 0)
                elif mode == "carry":
                    self.assertIsNotNone(before["end"])
                    self.assertGreaterEqual(now["carriedSec"], previous["carriedSec"])
                    self.assertGreater(now["carriedSec"], 0)
                else:
                    self.assertIsNotNone(before["end"])
                    self.assertEqual(now["carriedSec"], 0)
                self.assertEqual(main.store(f"{STORE}.timeEntries.list({{includeRunning: true}}).filter((e) => e.end === null).length"), 1)
                self.step(program, f"5-switched-{mode}")
                previous = now

        popover.click("#pause")
        popover.wait("document.getElementById('card').classList.contains('held')", "the popover to show the held session")
        popover.click("#end")
        main.wait(f"{RUNNING} === null && {HELD} === null", "the window to end the session")
        tray.wait_label("no clock", lambda text: text == "")
        self.step(program, "6-ended")

    def test_2_a_quit_right_after_an_edit_keeps_it(self):
        home = Home("quit-after-edit")
        program = self.local_program(home)
        entry = program.main.store(f"{STORE}.timeEntries.start({{description: 'First words'}}).entry.id")
        program.tray.wait_label("the session's clock", CLOCK.fullmatch)
        # The edit is still waiting for its write-behind when the quit comes.
        program.main.run(f"{STORE}.timeEntries.update(arguments[0], {{description: 'Edited just before quitting'}})", entry)
        program.tray.choose("Quit Wrenfield")
        program.wait_exit()

        again = self.local_program(home)
        self.assertEqual(again.main.store(f"{STORE}.timeEntries.get(arguments[0])?.description", entry),
                         "Edited just before quitting")
        again.tray.wait_label("the session's clock again", CLOCK.fullmatch)
        self.step(again, "after-restart")


if __name__ == "__main__":
    run_suite()
