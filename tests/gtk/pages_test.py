"""The program's pages, driven through WebKitWebDriver: what they render, the content
security policy, the bridge's origin check, routes and storage across a restart."""

import json
import os
import select
import subprocess
import time
import unittest

from harness import WebDriver, ctl, ctl_json, gdbus, status_item, wait_for

SHOWN = "return document.getElementById('state').textContent"


class Pages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = WebDriver()
        answer = cls.driver.start("--automation")
        assert cls.driver.session, f"no automation session: {answer}"

    @classmethod
    def tearDownClass(cls):
        ctl("quit_cmd")
        cls.driver.close()

    def rendered_state(self):
        return wait_for("the page to render the state", lambda: (text := self.driver.run(SHOWN)).startswith("{") and text)

    def test_1_both_pages_render_state_get(self):
        expected = ctl_json("state_get")
        self.driver.switch_to_page("/index.html")
        self.assertEqual(json.loads(self.rendered_state()), expected)
        self.assertGreater(len(self.driver.screenshot("main-window.png")), 1000)
        # The popover draws only once shown: open it as a click on the menu-bar item does.
        gdbus("--dest", status_item(), "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", "1000", "12")
        self.driver.switch_to_page("/popover.html")
        self.assertEqual(json.loads(self.rendered_state()), expected)
        self.assertGreater(len(self.driver.screenshot("popover.png")), 1000)

    def test_1b_both_pages_learn_the_platform(self):
        # The main window's configuration carries its addresses too; the popover's only the platform.
        config = "return JSON.stringify(window.__WRENFIELD_DESKTOP__)"
        self.driver.switch_to_page("/index.html")
        self.assertEqual(json.loads(self.driver.run(config))["platform"], "linux")
        self.driver.switch_to_page("/popover.html")
        self.assertEqual(json.loads(self.driver.run(config)), {"platform": "linux"})

    def test_2_policy_blocks_unhashed_scripts_and_frames(self):
        self.driver.switch_to_page("/index.html")
        self.assertTrue(self.driver.run("return window.placeholderInlineRan === true"))
        violations = self.driver.run_async("""
            const done = arguments[arguments.length - 1];
            const seen = [];
            document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
            const script = document.createElement('script');
            script.textContent = 'window.unhashedRan = true;';
            document.body.appendChild(script);
            const frame = document.createElement('iframe');
            frame.src = location.origin + '/index.html';
            document.body.appendChild(frame);
            setTimeout(() => done({seen, ran: window.unhashedRan === true}), 500);
        """)
        self.assertFalse(violations["ran"])
        self.assertTrue(any(d.startswith("script-src") for d in violations["seen"]), violations)
        self.assertIn("frame-src", violations["seen"])

    def test_3_a_foreign_page_in_the_view_cannot_invoke(self):
        self.driver.switch_to_page("/index.html")
        self.driver.call("POST", "/url", {"url": "data:text/html,<p>elsewhere</p>"})
        answer = self.driver.run_async("""
            const done = arguments[arguments.length - 1];
            const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wrenfield;
            if (!channel) return done({bridge: !!window.__WRENFIELD_BRIDGE__, channel: false});
            channel.postMessage(JSON.stringify({command: 'state_get', args: {}}))
              .then((text) => done({bridge: !!window.__WRENFIELD_BRIDGE__, answer: text}),
                    (error) => done({bridge: !!window.__WRENFIELD_BRIDGE__, rejected: String(error)}));
        """)
        self.assertFalse(answer["bridge"])
        self.assertNotIn("answer", answer)
        self.driver.call("POST", "/url", {"url": "wrenfield://app/index.html"})
        self.rendered_state()

    def test_4_open_app_cmd_changes_the_route(self):
        self.driver.switch_to_page("/index.html")
        self.assertEqual(ctl_json("open_app_cmd", '{"path":"/signup"}'), None)
        wait_for("the /signup route", lambda: self.driver.run("return location.pathname") == "/signup")
        ctl_json("open_app_cmd", '{"path":"/index.html"}')
        wait_for("the way back", lambda: self.driver.run("return location.pathname") == "/index.html")

    def test_5_storage_survives_a_restart(self):
        self.driver.switch_to_page("/index.html")
        stored = self.driver.run_async("""
            const done = arguments[arguments.length - 1];
            const open = indexedDB.open('wrenfield-test', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('kv');
            open.onsuccess = () => {
              const tx = open.result.transaction('kv', 'readwrite');
              tx.objectStore('kv').put('kept across restarts', 'probe');
              tx.oncomplete = () => { open.result.close(); done(true); };
              tx.onerror = () => done(String(tx.error));
            };
            open.onerror = () => done(String(open.error));
        """)
        self.assertIs(stored, True)
        done = ctl("quit_cmd")
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_for("the program to end", lambda: ctl("state_get").returncode == 2)
        self.driver.close()
        type(self).driver = WebDriver()
        self.driver.start("--automation")
        self.driver.switch_to_page("/index.html")
        value = self.driver.run_async("""
            const done = arguments[arguments.length - 1];
            const open = indexedDB.open('wrenfield-test', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('kv');
            open.onsuccess = () => {
              const get = open.result.transaction('kv').objectStore('kv').get('probe');
              get.onsuccess = () => done(get.result === undefined ? null : get.result);
            };
        """)
        self.assertEqual(value, "kept across restarts")

    def test_6_own_pages_may_notify(self):
        self.driver.switch_to_page("/index.html")
        monitor = subprocess.Popen(["dbus-monitor", "--session", "interface='org.freedesktop.Notifications'"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        os.set_blocking(monitor.stdout.fileno(), False)
        try:
            time.sleep(0.5)
            # Granted from the start: the page never has to ask, as a native program doesn't.
            answer = self.driver.run("""
                if (Notification.permission === 'granted') new Notification('Call Anna', {body: 'Reminder'});
                return Notification.permission;
            """)
            self.assertEqual(answer, "granted")
            seen = bytearray()

            def notified():
                if select.select([monitor.stdout], [], [], 0.1)[0]:
                    seen.extend(os.read(monitor.stdout.fileno(), 65536))
                return b"member=Notify" in seen and b'"Call Anna"' in seen
            wait_for("the notification on the session bus", notified, timeout=20)
        finally:
            monitor.terminate()
            monitor.wait(timeout=10)


class Automation(unittest.TestCase):
    def test_refused_without_the_switch(self):
        driver = WebDriver()
        try:
            try:
                answer = driver.start(timeout=20)
            except TimeoutError:
                answer = "no answer"
            self.assertIsNone(driver.session, answer)
        finally:
            driver.close()
            wait_for("no copy left running", lambda: ctl("quit_cmd").returncode == 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
