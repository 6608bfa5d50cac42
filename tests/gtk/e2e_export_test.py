"""The Insights screen's CSV export through the real program: the file the page makes is saved
where the person says (here the folder the tests name in place of the save dialog), and a place
that cannot take it is told in one line, on standard error and over the window."""

import os
import re

from harness import MAIN_SIZE, POPOVER_SIZE, X11, Home, ProgramCase, artifact_path, run_suite, wait_for
from screen import Screen

STORE = "wrenfield.store"
EXPORT = ".export button"
FILE_NAME = re.compile(r"wrenfield-entries-\d{4}-\d\d-\d\d-to-\d{4}-\d\d-\d\d\.csv")


class Export(ProgramCase):
    def insights_with_an_entry(self, program):
        main = program.main
        main.wait("window.wrenfield && wrenfield.loadMs !== null", "the window's store to load")
        main.evaluate(f"""(() => {{
            const client = {STORE}.clients.create({{name: 'Acme, Inc.'}});
            const project = {STORE}.projects.create({{name: 'Site', client: client.id}});
            const start = new Date();  // yesterday at ten, an hour long, whatever the time now
            start.setDate(start.getDate() - 1);
            start.setHours(10, 0, 0, 0);
            {STORE}.timeEntries.create({{project: project.id, description: 'Design "review"', start,
                                         end: new Date(start.getTime() + 3600000)}});
        }})()""")
        program.ctl_json("open_app_cmd", '{"path": "/app/insights"}')
        main.wait(f"document.querySelector('{EXPORT}')?.disabled === false", "the export button")

    def test_1_saved_in_the_folder_given(self):
        home = Home("export")
        downloads = os.path.join(home.root, "downloads")  # made only after the first try
        program = self.start(home, env={"WRENFIELD_AUTOMATION_DOWNLOADS": downloads})
        self.insights_with_an_entry(program)
        main = program.main

        # Nowhere to write it: the person hears why.
        main.click(EXPORT)
        line = wait_for("the failure on standard error",
                        lambda: re.search(r"^\[wrenfield\] couldn't save (\S+): (.+)$", program.output(), re.M))
        self.assertRegex(line.group(1), FILE_NAME)
        self.assertEqual(line.group(2), "No such file or directory")
        x11 = X11()
        message = wait_for("the message over the window", lambda: [
            window for window in x11.windows()
            if window["viewable"] and (window["width"], window["height"]) not in (MAIN_SIZE, POPOVER_SIZE)])
        self.assertEqual(len(message), 1, message)
        Screen().screenshot(artifact_path("1-nowhere-to-save-message.png"), message[0]["x"], message[0]["y"],
                            message[0]["width"], message[0]["height"])

        os.mkdir(downloads)
        main.click(EXPORT)
        saved = wait_for("the file", lambda: os.listdir(downloads))
        self.assertEqual(len(saved), 1, saved)
        self.assertRegex(saved[0], FILE_NAME)
        path = os.path.join(downloads, saved[0])

        def whole():
            with open(path, "rb") as text:
                content = text.read()
            return content.endswith(b"\r\n") and content
        content = wait_for("the whole file", whole)
        self.assertTrue(content.startswith(b"\xef\xbb\xbf"), "a byte-order mark for spreadsheets")
        lines = content[3:].decode().split("\r\n")
        self.assertEqual(lines[0], "Date,Start,End,Duration,Project,Client,Task,Description,Billable")
        self.assertEqual(len(lines), 3, lines)
        self.assertRegex(lines[1], r'^\d{4}-\d\d-\d\d,10:00,11:00,01:00:00,Site,"Acme, Inc.",,"Design ""review""",yes$')
        self.assertEqual(lines[2], "")

    def test_2_the_save_dialog_asks_and_a_cancel_is_no_failure(self):
        program = self.start(Home("export-dialog"))
        self.insights_with_an_entry(program)
        program.main.click(EXPORT)
        x11 = X11()
        dialog = wait_for("the save dialog", lambda: [window for window in x11.windows("Save") if window["viewable"]])
        Screen().screenshot(artifact_path("2-save-dialog.png"), dialog[0]["x"], dialog[0]["y"], dialog[0]["width"],
                            dialog[0]["height"])
        x11.close(dialog[0]["id"])
        wait_for("the dialog to go", lambda: not [window for window in x11.windows("Save") if window["viewable"]])
        program.main.click(EXPORT)  # the window still answers, and asks again
        wait_for("the save dialog again", lambda: [window for window in x11.windows("Save") if window["viewable"]])
        self.assertNotIn("couldn't save", program.output())


if __name__ == "__main__":
    run_suite()
