"""Each window a user meets, as a screen reader reads it over the accessibility
bus, and answered with the keyboard alone: the prompt, the progress dialog,
the credential form, the "SSL Errors" box and an error box with its details.

Usage: test_screen_reader_runs.py PROGRAM SUPPORT_DIR [unittest arguments]
PROGRAM is the updater-test build (base URL http://127.0.0.1:<test port>/files/),
SUPPORT_DIR holds run-nginx. Runs with the system's Python, which has pyatspi.
"""

import os
import subprocess
import sys
import time
import unittest

import screen_reader as sr
import updater_harness as e2e

PROGRAM = SUPPORT_DIR = None
BUS = None
OLD, NEW = "3.2.0", "3.2.1"
FORM_TITLE = "Http authentication required"
USER, PASSWORD = "reader", "open sesame"
PROMPT_BUTTONS = ["Yes", "No", "Visit website", "Show Details..."]


def setUpModule():
    global BUS
    BUS = sr.Bus().__enter__()


def tearDownModule():
    BUS.__exit__(None, None, None)


def keys(text):
    return ["space" if c == " " else c for c in text]


class ReaderRun(e2e.RunCase):
    def setUp(self):
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))
        self.h.start_display()
        BUS.announce(self.h)

    def prepare(self, archive=e2e.ARCHIVE_GOOD, payload_bytes=64 * 1024):
        self.product = e2e.KELVANTIR
        self.app_dir = e2e.make_app_dir(self.h.path("app"), PROGRAM, self.product, OLD, self.marker)
        self.download_dir = self.h.path("downloads")
        self.installer = e2e.make_update_dir(self.h.path("server"), self.product, NEW, self.marker, archive,
                                             payload_bytes)

    def start(self, extra_env=None, **options):
        self.run_ = self.h.start_updater(self.app_dir, self.download_dir,
                                         extra_env=dict(sr.program_env(), **(extra_env or {})), **options)
        return self.run_

    def window(self, title):
        """The window named title as a screen reader has it, and its X window for keys."""
        return sr.find_window(title, self.run_), self.h.find_window(title, self.run_)

    def assert_nothing_started(self):
        self.assertIsNone(e2e.read_marker(self.marker), "a product was started")

    def assert_run_dir_removed(self):
        self.assertEqual(os.listdir(self.download_dir), [])

    def assert_focus(self, reader, role, name):
        # The focus moves in the program's event loop; the reader hears of it a moment later.
        deadline = time.monotonic() + 5
        while True:
            focused = reader.focused()
            if focused and (focused.role, focused.name) == (role, name):
                return
            if time.monotonic() > deadline:
                self.fail("the focus is on %r, not on the %s %r;\n%s" % (focused, role, name, reader.dump()))
            time.sleep(0.1)

    def tab_cycle(self, reader, window):
        """(role, name) of what Tab reaches, from the focus of now until it comes back."""
        first = reader.focused()
        reached = [(first.role, first.name)]
        for _ in range(12):
            now = self.tab(reader, window)
            if now == reached[0]:
                return reached
            reached.append(now)
        self.fail("Tab never came back to %r: %r" % (reached[0], reached))

    def tab(self, reader, window):
        """Presses Tab; (role, name) of where the focus goes, once the reader hears of it."""
        before = reader.focused()
        self.h.press(window, "Tab")
        deadline = time.monotonic() + 5
        while True:
            now = reader.focused()
            if now != before or time.monotonic() > deadline:
                return (now.role, now.name)
            time.sleep(0.1)

    def assert_window_text(self, reader, role, title, text):
        self.assertEqual((reader.role, reader.name), (role, title))
        labels = [n.name for n in reader.showing("label")]
        self.assertIn(text, labels, reader.dump())


class Prompt(ReaderRun):
    def test_read_whole_then_escape_answers_no(self):
        self.prepare()
        self.h.start_server(self.h.path("server"))
        self.start()
        reader, window = self.window(e2e.PROMPT_TITLE)
        self.assert_window_text(reader, "alert", e2e.PROMPT_TITLE,
                                "New software version (%s) detected, would you like to update automatically?" % NEW)
        buttons = reader.buttons()
        self.assertEqual(sorted(b.name for b in buttons), sorted(PROMPT_BUTTONS), reader.dump())
        # Enter answers the default button, which has the focus: Visit website.
        self.assertEqual([b.name for b in buttons if "is default" in b.states], ["Visit website"])
        self.assert_focus(reader, "push button", "Visit website")
        reached = self.tab_cycle(reader, window)
        for name in PROMPT_BUTTONS:
            self.assertIn(("push button", name), reached)

        # The release notes: opened from their button, then in Tab's reach and named.
        while self.tab(reader, window) != ("push button", "Show Details..."):
            pass
        self.h.press(window, "space")
        self.assert_focus(reader, "push button", "Hide Details...")
        details = [n for n in reader.showing("text")]
        self.assertEqual([(n.name, n.text) for n in details], [("Details", "new\n- what the new version brings")],
                         reader.dump())
        self.assertIn(("text", "Details"), self.tab_cycle(reader, window))

        self.h.press(window, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertEqual(self.h.requested_paths(), self.product.check_paths())

    def test_enter_visits_the_website(self):
        self.prepare()
        # The system's handler of web addresses, as the toolkit finds it.
        opener = self.h.path("bin", "xdg-open")
        os.makedirs(os.path.dirname(opener))
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s\n' % self.h.path("opened"))
        os.chmod(opener, 0o755)
        self.h.start_server(self.h.path("server"))
        self.start(extra_env={"PATH": os.path.dirname(opener) + ":" + os.environ["PATH"]})
        _, window = self.window(e2e.PROMPT_TITLE)
        self.h.press(window, "Return")
        self.assert_ended_cleanly()
        with open(self.h.path("opened")) as f:
            self.assertEqual(f.read(), "http://127.0.0.1:%d/download\n" % e2e.TEST_PORT)
        self.assert_nothing_started()
        self.assertEqual(self.h.requested_paths(), self.product.check_paths())


class ProgressDialog(ReaderRun):
    def test_bar_moves_and_escape_cancels(self):
        # 8 MiB at 1 MiB/s keeps the dialog up for seconds.
        self.prepare(payload_bytes=8 * 1024 * 1024)
        self.h.start_server(self.h.path("server"), rate_limit="1m")
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        reader, window = self.window(e2e.PROGRESS_TITLE)
        label = "Downloading %s ..." % self.product.installer_base(NEW)
        self.assert_window_text(reader, "dialog", e2e.PROGRESS_TITLE, label)
        self.assertEqual([(b.name, "is default" in b.states) for b in reader.buttons()], [("Cancel", True)])
        self.h.press(window)
        self.assert_focus(reader, "push button", "Cancel")
        values = []
        deadline = time.monotonic() + 10
        while len(set(values)) < 3 and time.monotonic() < deadline:
            bars = reader.showing("progress bar")
            self.assertEqual([b.name for b in bars], [label], reader.dump())
            values.append(bars[0].value)
            time.sleep(0.5)
        self.assertEqual(values, sorted(values))
        self.assertGreater(len(set(values)), 2, values)
        self.assertEqual(bars[0].maximum, os.path.getsize(self.installer))
        self.h.press(window, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()


class CredentialForm(ReaderRun):
    def test_fields_named_by_their_labels_and_filled_with_keys(self):
        self.prepare()
        hashed = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], check=True, capture_output=True,
                                text=True).stdout.strip()
        with open(self.h.path("htpasswd"), "w") as f:
            f.write("%s:%s\n" % (USER, hashed))
        self.h.start_server(self.h.path("server"),
                            server_extra='location /files/ { auth_basic "Updates"; auth_basic_user_file %s; }\n'
                            % self.h.path("htpasswd"))
        self.start()
        reader, window = self.window(FORM_TITLE)
        self.assert_window_text(reader, "dialog", FORM_TITLE,
                                "You need to supply a Username and a Password to access this site")
        self.assertIn("Updates at 127.0.0.1", [n.name for n in reader.showing("label")])
        fields = [(n.role, n.name) for n in reader.showing() if n.role in ("text", "password text")]
        self.assertEqual(fields, [("text", "Username:"), ("password text", "Password:")], reader.dump())
        self.assertEqual([(b.name, "is default" in b.states) for b in reader.buttons()],
                         [("OK", True), ("Cancel", False)])
        self.assert_focus(reader, "text", "Username:")
        self.assertEqual(self.tab_cycle(reader, window), [("text", "Username:"), ("password text", "Password:"),
                                                          ("push button", "OK"), ("push button", "Cancel")])
        # Enter in a field answers OK; the next question is the prompt.
        self.h.press(window, *keys(USER), "Tab", *keys(PASSWORD), "Return")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertEqual(self.h.requested_paths(), ["/files/"] + self.product.check_paths())

    def test_escape_refuses(self):
        self.prepare()
        with open(self.h.path("htpasswd"), "w") as f:
            f.write("%s:x\n" % USER)
        self.h.start_server(self.h.path("server"),
                            server_extra='location /files/ { auth_basic "Updates"; auth_basic_user_file %s; }\n'
                            % self.h.path("htpasswd"))
        self.start()
        _, window = self.window(FORM_TITLE)
        self.h.press(window, "Escape")
        self.assert_ended_cleanly()
        self.assertEqual(self.h.requested_paths(), ["/files/"])
        self.assert_run_dir_removed()


class SslErrors(ReaderRun):
    def test_read_then_enter_aborts(self):
        self.prepare()
        tls_log = self.h.start_tls_redirect(self.h.path("server"), e2e.free_port())
        self.start()
        reader, window = self.window("SSL Errors")
        self.assertEqual((reader.role, reader.name), ("alert", "SSL Errors"))
        texts = [n.name for n in reader.showing("label")]
        self.assertTrue(any(t.startswith("One or more SSL errors has occurred:\n") and "self-signed" in t
                            for t in texts), reader.dump())
        # Going on past a certificate error takes a deliberate Ignore.
        self.assertEqual(sorted((b.name, "is default" in b.states) for b in reader.buttons()),
                         [("Abort", True), ("Ignore", False)])
        self.assert_focus(reader, "push button", "Abort")
        self.h.press(window, "Tab")
        self.assert_focus(reader, "push button", "Ignore")
        self.h.press(window, "shift+Tab")
        self.assert_focus(reader, "push button", "Abort")
        self.h.press(window, "Return")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertEqual(e2e._read(tls_log), "")


class ErrorBox(ReaderRun):
    def test_details_reached_with_keys_and_escape_closes(self):
        self.prepare(archive=e2e.ARCHIVE_NO_PRODUCT)
        self.h.start_server(self.h.path("server"))
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        reader, window = self.window(e2e.ERROR_TITLE)
        self.assert_window_text(reader, "alert", e2e.ERROR_TITLE,
                                "The update could not be installed. Please try again later. "
                                "If this keeps happening, contact the vendor.")
        self.assertEqual([(b.name, "is default" in b.states) for b in reader.buttons()],
                         [("OK", True), ("Show Details...", False)])
        self.assert_focus(reader, "push button", "OK")
        self.assertEqual(reader.showing("text"), [], "details shown before they were asked for")
        self.h.press(window, "Tab", "space")
        self.assert_focus(reader, "push button", "Hide Details...")
        details = reader.showing("text")
        self.assertEqual([n.name for n in details], ["Details"], reader.dump())
        self.assertTrue(details[0].text.startswith("The installer does not contain KELVANTIR.exe.\n\nArchiver output:"),
                        details[0].text)
        self.h.press(window, "Tab")
        self.assert_focus(reader, "text", "Details")
        # From the details too, Escape answers OK.
        self.h.press(window, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
