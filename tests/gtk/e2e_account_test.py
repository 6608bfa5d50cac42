"""With an account on the development server: one sign-in for the popover and the window,
whichever side signs in or out; a session started in the window reaches the menu bar; a change
another client makes on the server reaches both; the saved session leaves the keyring."""

import re
import time

from harness import DevServer, Home, ProgramCase, run_suite, wait_for

STORE = "wrenfield.store"
RUNNING = f"{STORE}.timeEntries.running()"
HELD = f"{STORE}.timeEntries.held()"
SIGNED_IN_AS = "wrenfield.pb.authStore.isValid ? wrenfield.pb.authStore.record.email : null"
CLOCK = re.compile(r"\d\d:\d\d:\d\d")


class WithAnAccount(ProgramCase):
    @classmethod
    def setUpClass(cls):
        cls.server = DevServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def program_on_the_server(self, name):
        home = Home(name)
        home.write_settings({"serverUrl": self.server.url})
        program = self.start(home)
        program.main.wait("window.wrenfield && wrenfield.loadMs !== null", "the window's store to load")
        return home, program

    def assert_signed_out_everywhere(self, home, program):
        program.main.wait(f"({SIGNED_IN_AS}) === null", "the window to sign out")
        wait_for("the menu bar to sign out", lambda: (state := program.state())["source"] != "server" and state["email"] is None)
        wait_for("the saved session to leave the keyring", lambda: home.saved_session() is None)

    def test_1_sign_in_in_the_popover_then_the_window_drives_the_menu_bar(self):
        account = self.server.sign_up("popover@example.test")
        home, program = self.program_on_the_server("popover-sign-in")
        main, popover, tray = program.main, program.popover, program.tray
        tray.activate()
        self.step(program, "1-without-account")
        # The window's store reports at once, so the menu bar is in local mode and the popover
        # offers its sign-in form only before that; the form is filled and sent as a person would.
        popover.run("""
            document.getElementById('email').value = arguments[0];
            document.getElementById('password').value = arguments[1];
            document.getElementById('sign-in').requestSubmit();""", account.email, account.password)
        popover.wait("document.getElementById('footer-text').textContent.endsWith(arguments[0])".replace(
            "arguments[0]", repr(account.email)), "the popover to sign in")
        self.assertEqual(main.wait(SIGNED_IN_AS, "the window to follow the sign-in"), account.email)
        main.wait("wrenfield.sync.getSnapshot().mode === 'account'", "the window's store to sync with the account")
        self.assertIsNotNone(home.saved_session(), "the session is saved in the keyring")
        self.step(program, "2-signed-in")

        project = main.store(f"{STORE}.projects.create({{name: 'Client work'}}).id")
        entry = main.store(f"{STORE}.timeEntries.start({{project: arguments[0], description: 'From the window'}}).entry.id", project)
        wait_for("the menu bar to show the window's session",
                 lambda: (state := program.state())["entry"] and state["entry"]["id"] == entry, timeout=15)
        popover.wait("document.getElementById('card').classList.contains('is-running')", "the popover to show it")
        self.assertEqual(popover.text("#headline"), "Client work")
        tray.wait_label("the session's clock", CLOCK.fullmatch)
        self.step(program, "3-running-from-the-window")

        # Another client pauses the session on the server.
        asked = time.monotonic()
        status, _ = self.server.call("POST", "/api/nimbic/timer/stop", {"hold": "pause"}, account.token)
        self.assertEqual(status, 200)
        main.wait(f"{HELD}?.id === '{entry}'", "the window to hear of the pause", timeout=10)
        in_window = time.monotonic() - asked
        tray.wait_label("Paused", lambda label: label == "Paused", timeout=10)
        popover.wait("document.getElementById('card').classList.contains('held')", "the popover to hear of the pause",
                     timeout=10)
        in_menu_bar = time.monotonic() - asked
        self.assertLessEqual(in_window, 2.0, "the window heard of the change late")
        self.assertLessEqual(in_menu_bar, 2.0, "the menu bar heard of the change late")
        self.step(program, "4-paused-elsewhere")

        popover.click("#gear")
        popover.click("#menu-sign-out")
        popover.wait("document.getElementById('menu-sign-out').hidden || !document.getElementById('signed-out').hidden",
                     "the popover to sign out")
        self.assert_signed_out_everywhere(home, program)
        self.step(program, "5-signed-out")

    def test_2_sign_in_and_out_in_the_window(self):
        account = self.server.sign_up("window@example.test")
        home, program = self.program_on_the_server("window-sign-in")
        program.main.evaluate("wrenfield.pb.collection('users').authWithPassword(arguments[0], arguments[1]).then(() => true)",
                              account.email, account.password)
        wait_for("the menu bar to follow the window's sign-in",
                 lambda: (state := program.state())["source"] == "server" and state["email"] == account.email)
        self.assertIsNotNone(home.saved_session(), "the session is saved in the keyring")
        program.tray.activate()
        program.popover.wait("document.getElementById('footer-text').textContent.includes(arguments[0])"
                             .replace("arguments[0]", repr(account.email)), "the popover to show the account")
        self.step(program, "1-signed-in-from-the-window")

        program.main.evaluate("wrenfield.signOut()")
        self.assert_signed_out_everywhere(home, program)
        self.step(program, "2-signed-out-from-the-window")


if __name__ == "__main__":
    run_suite()
