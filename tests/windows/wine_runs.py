"""Whole-program runs of the Windows build under Wine, in a virtual X server with
a window manager, against servers on loopback, driven like the Linux
whole-program tests (wine_harness.py): the updates, refusals and TLS runs here,
and the run modules listed in MODULES, two at a time (wine_lanes.py).

Usage: wine_runs.py BUILD_DIR DIST_DIR SUPPORT_DIR SCREENSHOT_DIR [test names]
BUILD_DIR holds windows/updater-test.exe (the loopback test program, its base
URL http://127.0.0.1:$UPDATER_TEST_PORT/files/), the stand-in product and the
helpers of the runs; DIST_DIR the shipped program with its DLLs and plugins,
which every application directory gets beside the test program.
UPDATER_TEST_SECRET_KEY names the key installers are signed with, UPDATER_PUBLISH
the Linux build of updater-publish. A test name is a class or Class.test of any
of the modules. Prints "N passed, M failed"; exits 1 on a failure.
"""

import importlib
import os
import sys
import time
import unittest

import updater_harness as e2e
import wine_harness as wh
import wine_lanes
from wine_harness import WineRun

MODULES = ("wine_signing", "wine_pictures", "wine_runs", "wine_transfer", "wine_publish", "wine_hardening",
           "wine_faults", "wine_trust", "wine_policy", "wine_languages", "wine_cost")
# The HTTPS server of the redirect run listens on the port after the test port.
TLS_PORT = e2e.TEST_PORT + 1


class Updates(WineRun):
    def test_kelvantir_with_prompt_and_progress_dialog(self):
        # 8 MiB at 1 MiB/s keeps the progress dialog up for seconds.
        self.prepare(payload_bytes=8 * 1024 * 1024, rate_limit="1m")
        self.start()
        prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        self.h.press(prompt, "Tab", "space")
        self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        saved = os.path.join(e2e.wait_for_run_dir(self.temp_dir, self.run_), self.base() + ".zip")
        e2e.wait_for_size(saved, os.path.getsize(self.installer) // 3, self.run_)
        self.assert_ended_cleanly()
        self.assert_new_product_started()
        self.assert_installed_files()
        self.assertEqual(self.h.requested_paths(), self.product.update_paths(wh.NEW))
        self.assertIn(e2e.SUPPORT_LOG_RUN_MARKER, self.run_.support_log())

    def test_brindlequarry(self):
        self.prepare(product=e2e.BRINDLEQUARRY)
        self.yes_run()

    def test_blanks_and_non_ascii_letters_in_application_and_temporary_directories(self):
        self.prepare(app_dir="Programme mit Lücken/Kelvantir Grüße Ærø", temp_dir="Temp Ünïcødé Ω")
        elsewhere = self.h.path("Arbeitsverzeichnis ß")
        os.makedirs(elsewhere)
        self.yes_run(cwd=elsewhere)
        self.assertEqual(os.listdir(elsewhere), [])
        # The archiver's report names the archive in letters it was read in. The
        # debug stream reaches the log in the ANSI code page, which has no Omega
        # (Wine writes "O" or "?" for it); the OEM code page has no "ø".
        self.assertRegex(wh.ansi_log(self.run_), r"Extracting archive: [^\n]*Temp Ünïcødé [O?]\\\\updater-")


class TwoRuns(WineRun):
    def test_second_run_ends_by_itself(self):
        # Started again while the first runs: the lock is a file held open
        # without sharing, and the second run meets it.
        self.prepare()
        first = self.start()
        first_dir = e2e.wait_for_run_dir(self.temp_dir, first)
        second = self.h.start_updater(self.app_dir, self.temp_dir, log_name="second")
        self.assertEqual(self.h.wait_exit(second, wh.EXIT_BOUND_S), 0, second.log())
        self.assertEqual(e2e.run_dirs(self.temp_dir), [first_dir])
        self.h.answer_prompt(first, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started()
        self.assert_installed_files()
        # Both runs' lines are in the one support log, the second's saying why it ended.
        support = first.support_log()
        self.assertIn("Another run of the updater for %s is under way" % self.product.exe, support)
        self.assertEqual(support.count(e2e.SUPPORT_LOG_RUN_MARKER), 2, support)
        self.assertEqual(support.count("Run ended"), 2, support)


class Refusals(WineRun):
    def test_declined(self):
        self.prepare()
        self.declined_run()

    def test_failed_unpack_starts_nothing_and_says_so(self):
        self.prepare(archive=e2e.ARCHIVE_CORRUPT)
        # The product itself unpacks before the damaged payload; still nothing starts.
        self.error_run("windows-error-failed-unpack.png")

    def test_tampered_archive_is_refused(self):
        self.prepare()
        # Changed on the server after it was signed.
        with open(self.installer, "r+b") as f:
            f.seek(-100, os.SEEK_END)
            byte = f.read(1)
            f.seek(-100, os.SEEK_END)
            f.write(bytes([byte[0] ^ 0x01]))
        self.error_run("windows-error-tampered.png")
        self.assertNotIn("Extracting archive", e2e._read(self.run_.log_path), "a refused archive was unpacked")


class Desktops(WineRun):
    """Wine's desktop refuses the program's windows when no display driver can
    be loaded for it (a display nobody serves): the prompt cannot be made, and
    the run ends by itself as if the user had said No, saying why, its lock
    and directory gone; the next run asks again."""

    def test_a_prompt_the_desktop_refuses_ends_the_run_and_the_next_asks(self):
        self.prepare()
        served = {name[1:] for name in os.listdir(wine_lanes.X11_SOCKETS) if name.startswith("X")}
        nobody = next(str(n) for n in range(50, 100) if str(n) not in served)
        self.start(extra_env={"DISPLAY": ":" + nobody})
        self.assert_ended_cleanly()
        self.assertIn(e2e.REFUSED_WINDOW, self.run_.support_log())
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertEqual(self.h.requested_paths(), self.product.check_paths())

        self.start(log_name="next")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertNotIn("Another run of the updater", e2e._read(self.run_.log_path))


class Languages(WineRun):
    def test_german_prompt_and_progress_dialog_yes_installs(self):
        # 2 MiB at 1 MiB/s keeps the progress dialog up for a moment.
        self.prepare(payload_bytes=2 * 1024 * 1024, rate_limit="1m")
        self.start(language="de_DE")
        prompt = self.h.find_window("Auf Updates prüfen", self.run_)
        self.h.window_screenshot(prompt, os.path.join(wh.SHOTS, "windows-prompt-de_DE.png"))
        self.h.press(prompt, "Tab", "space")
        self.h.find_window("Download-Fortschritt", self.run_)
        self.assert_ended_cleanly()
        self.assert_new_product_started()
        self.assert_installed_files()

    def test_german_error_box(self):
        self.prepare(archive=e2e.ARCHIVE_NO_PRODUCT)
        self.error_run("windows-error-de_DE.png", language="de_DE", prompt_title="Auf Updates prüfen",
                       error_title="Fehler")


class Tls(WineRun):
    def test_https_redirect_with_self_signed_certificate_asks(self):
        self.prepare(server=False)
        self.start_tls_server(self.h.path("server"), TLS_PORT)
        self.start()
        box = self.h.find_window("SSL Errors", self.run_)
        self.h.window_screenshot(box, os.path.join(wh.SHOTS, "windows-ssl-errors.png"))
        # Abort has the focus; Ignore, the other button, is a Tab away: the listing then comes over HTTPS.
        self.h.press(box, "Tab", "space")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertEqual(e2e._read(self.tls_access_log).count('"GET /files/ '), 1)
        self.assertEqual(self.h.requested_paths(), self.product.check_paths())

    def test_enter_on_the_box_aborts(self):
        self.prepare(server=False)
        self.start_tls_server(self.h.path("server"), TLS_PORT)
        self.start()
        self.h.press(self.h.find_window("SSL Errors", self.run_), "Return")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        # Nothing came past the box: the HTTPS server was asked nothing, the
        # plain one only for the listing it redirected.
        self.assertEqual(e2e._read(self.tls_access_log), "")
        self.assertEqual(self.h.requested_paths(), ["/files/"])
        self.assertEqual(sorted(os.listdir(self.app_dir)), self.app_files, "files put beside the program")
        with open(os.path.join(self.app_dir, self.product.exe), "rb") as f:
            self.assertEqual(f.read(), self.installed_exe, "the installed product was changed")

    def start_tls_server(self, root, port):
        self.tls_access_log = self.h.start_tls_redirect(root, port)


def load(names):
    """(id, test) of every test of the modules, or of those named (a class or
    Class.test of any module), the id naming the module the test is in."""
    loader = unittest.TestLoader()
    modules = {m: importlib.import_module(m) for m in MODULES}
    if not names:
        suites = [(m, loader.loadTestsFromModule(modules[m])) for m in MODULES]
    else:
        suites = []
        for name in names:
            owners = [m for m in MODULES if hasattr(modules[m], name.split(".")[0])]
            if not owners:
                raise SystemExit("no test %s in %s" % (name, ", ".join(MODULES)))
            suites.append((owners[0], loader.loadTestsFromName(name, modules[owners[0]])))
    return [("%s.%s" % (m, test.id().split(".", 1)[1]), test) for m, suite in suites for test in _flat(suite)]


def _flat(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _flat(item)
        else:
            yield item


def main():
    configuration = sys.argv[1:5]
    started = time.monotonic()
    tests = load(sys.argv[5:])
    # The signing runs first: the runs after them use the program they signed.
    phases = [[t for t in tests if t[0].startswith("wine_signing.")],
              [t for t in tests if not t[0].startswith("wine_signing.")]]
    passed, failed = wine_lanes.run(phases, configuration)
    print("Runs took %d s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    # Loaded by name with the others: the same module, not a second copy.
    sys.modules["wine_runs"] = sys.modules[__name__]
    main()
