"""The window's Desktop settings page: the menu bar switched off and on again, and the server
address changed there, which signs the user out and rebuilds the window on the new server."""

from harness import DevServer, Home, ProgramCase, run_suite, wait_for

DESKTOP_SETTINGS = '{"path": "/app/settings/desktop"}'
SIGNED_IN_AS = "wrenfield.pb.authStore.isValid ? wrenfield.pb.authStore.record.email : null"


class DesktopSettings(ProgramCase):
    def open_settings(self, program):
        # A route asked for while the window's first page is still loading can be lost (a known
        # start-up race in the shell's navigation); here the page is ready first.
        program.main.wait("window.wrenfield && wrenfield.loadMs !== null", "the window's store to load")
        program.ctl_json("open_app_cmd", DESKTOP_SETTINGS)
        program.main.wait("document.getElementById('menu-bar') !== null", "the Desktop settings page")

    def test_1_menu_bar_off_and_on(self):
        home = Home("menu-bar")
        program = self.start(home)
        program.tray.name  # registered
        self.open_settings(program)
        self.assertTrue(program.main.run("return document.getElementById('menu-bar').checked"))
        self.step(program, "1-menu-bar-on")

        program.main.click("#menu-bar")
        program.tray.wait_gone()
        program.main.wait("!document.getElementById('menu-bar').checked", "the box to show the menu bar off")
        self.assertIs(home.settings().get("menuBar"), False)
        self.assertFalse(program.ctl_json("desktop_settings_get")["menuBar"])
        handles = program.driver.handles()
        self.assertEqual(len(handles), 1, "the popover went with the menu-bar item")
        self.step(program, "2-menu-bar-off")

        program.main.click("#menu-bar")
        program.tray.name  # registered again
        program.main.wait("document.getElementById('menu-bar').checked", "the box to show the menu bar on")
        self.assertIs(home.settings().get("menuBar"), True)
        program.tray.activate()
        program.popover.wait("document.visibilityState === 'visible'", "the popover to open again")
        self.step(program, "3-menu-bar-on-again")

    def test_2_changing_the_server_signs_out(self):
        with DevServer() as first, DevServer() as second:
            account = first.sign_up("mover@example.test")
            home = Home("server-change")
            home.write_settings({"serverUrl": first.url})
            program = self.start(home)
            program.main.wait("window.wrenfield && wrenfield.loadMs !== null", "the window's store to load")
            program.main.evaluate("wrenfield.pb.collection('users').authWithPassword(arguments[0], arguments[1]).then(() => true)",
                                  account.email, account.password)
            wait_for("the menu bar to sign in", lambda: program.state()["email"] == account.email)
            wait_for("the session in the keyring", lambda: home.saved_session() is not None)
            self.open_settings(program)
            self.assertEqual(program.main.run("return document.getElementById('server-url').value"), first.url)

            # The person confirms the question the page asks.
            program.main.run("window.confirm = () => true;")
            program.main.type("#server-url", second.url)
            self.step(program, "1-new-address-typed")
            program.main.click("form button[type='submit']", closes_window=True)

            program.main.wait("window.__WRENFIELD_DESKTOP__.serverUrl === arguments[0]".replace("arguments[0]", repr(second.url)),
                              "the window to be rebuilt on the new server")
            program.main.wait("window.wrenfield && wrenfield.loadMs !== null", "the new window's store to load")
            self.assertIsNone(program.main.store(SIGNED_IN_AS))
            state = wait_for("the menu bar to sign out", lambda: (state := program.state())["source"] != "server" and state)
            self.assertEqual((state["serverUrl"], state["email"]), (second.url, None))
            self.assertEqual(home.settings()["serverUrl"], second.url)
            wait_for("the saved session to leave the keyring", lambda: home.saved_session() is None)
            self.step(program, "2-on-the-new-server")


if __name__ == "__main__":
    run_suite()
