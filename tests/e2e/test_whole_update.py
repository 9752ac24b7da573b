"""Whole-program runs of the built updater in a virtual X server against nginx.

Usage: test_whole_update.py PROGRAM SUPPORT_DIR ARTIFACTS_DIR [unittest arguments]
PROGRAM is the updater-test build (its base URL is http://127.0.0.1:48213/files/),
SUPPORT_DIR holds run-nginx, ARTIFACTS_DIR receives screenshots. The environment
variable UPDATER_TEST_SECRET_KEY names the secret key installers are signed with.
"""

import glob
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = ARTIFACTS_DIR = None
FORGING_PROXY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "forging_proxy.py")
OLD, NEW = "3.1.0", "3.2.1"


class WholeUpdateCase(e2e.RunCase):
    """One run: an application directory, an update directory, nginx, Xvfb, the updater."""

    def setUp(self):
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))

    def prepare(self, product=e2e.KELVANTIR, archive=e2e.ARCHIVE_GOOD, app_dir="app",
                download_dir="downloads", payload_bytes=64 * 1024, rate_limit=None, alter=None,
                server_extra="", port=e2e.TEST_PORT):
        self.product = product
        self.app_dir = e2e.make_app_dir(self.h.path(app_dir), PROGRAM, product, OLD, self.marker)
        self.download_dir = self.h.path(download_dir)
        self.installer = e2e.make_update_dir(self.h.path("server"), product, NEW, self.marker, archive,
                                             payload_bytes)
        if alter:
            alter(self.installer)
        with open(os.path.join(self.app_dir, product.exe), "rb") as f:
            self.installed_exe = f.read()
        self.app_files = sorted(os.listdir(self.app_dir))
        self.h.start_server(self.h.path("server"), rate_limit, server_extra, port=port)
        self.h.start_display()

    # What QT_MESSAGE_PATTERN puts before each line of the run's stderr.
    pattern = ""

    def start(self, cwd=None, **options):
        self.run_ = self.h.start_updater(self.app_dir, self.download_dir, cwd, **options)
        return self.run_

    def unpacked_dir(self):
        """Where a started product runs from: the one directory the run keeps."""
        dirs = e2e.run_dirs(self.download_dir)
        self.assertEqual(len(dirs), 1, "run directories: %s" % dirs)
        return os.path.join(dirs[0], self.product.installer_base(NEW))

    def assert_run_dir_removed(self):
        # Whatever ended the run, nothing of it is left behind.
        self.assertEqual(os.listdir(self.download_dir), [])

    def assert_new_product_started(self, cwd):
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        self.assertEqual(record["product"], self.product.name)
        self.assertEqual(record["version"], NEW)
        self.assertEqual(record["program"], os.path.join(self.unpacked_dir(), self.product.exe))
        self.assertEqual(record["args"], [])
        self.assertEqual(os.path.realpath(record["cwd"]), os.path.realpath(cwd))

    def assert_nothing_started(self):
        # The product would have been started before the window closed.
        self.assertIsNone(e2e.read_marker(self.marker), "a product was started")

    def assert_installed_files(self):
        base = self.product.installer_base(NEW)
        # Of the run's files only the unpacked installer stays: the product runs from there.
        run_dir = os.path.dirname(self.unpacked_dir())
        self.assertEqual(os.listdir(run_dir), [base])
        self.assertEqual(os.stat(run_dir).st_mode & 0o777, 0o700)
        self.assertTrue(os.path.isfile(os.path.join(run_dir, base, self.product.exe)))
        # The archiver ran from the run directory (and went with it), not from beside the updater.
        self.assertIn("unpack started " + os.path.join(run_dir, e2e.ARCHIVER_DIR_NAME, "7z"),
                      self.run_.steps(self.pattern))
        self.assertEqual(sorted(os.listdir(self.app_dir)), self.app_files)
        # The installed product was left alone.
        with open(os.path.join(self.app_dir, self.product.exe), "rb") as f:
            self.assertEqual(f.read(), self.installed_exe)


class ProgressShown(WholeUpdateCase):
    def test_yes_downloads_with_progress_dialog_unpacks_and_starts_new_product(self):
        # 4 MiB of random data at 1 MiB/s keeps the dialog up for seconds.
        self.prepare(payload_bytes=4 * 1024 * 1024, rate_limit="1m")
        # The benchmarks stamp stderr lines this way; the support log must not get in its way.
        self.pattern = "stamped "
        self.start(extra_env={"QT_MESSAGE_PATTERN": self.pattern + "%{message}"})
        prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        self.h.screenshot(os.path.join(ARTIFACTS_DIR, "prompt.png"))
        self.h.press(prompt, "Tab", "space")

        dialog = self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        self.assertTrue(self.h.is_viewable(dialog))
        # The prompt has closed, yet the run goes on with the download.
        self.assertIsNone(self.run_.process.poll())
        # A picture with the bar under way: a third of the archive has arrived.
        run_dir = e2e.wait_for_run_dir(self.download_dir, self.run_)
        saved = os.path.join(run_dir, self.product.installer_base(NEW) + ".zip")
        e2e.wait_for_size(saved, os.path.getsize(self.installer) // 3, self.run_)
        shot = self.h.screenshot(os.path.join(ARTIFACTS_DIR, "progress.png"))
        self.assertGreater(os.path.getsize(shot), 0)

        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        self.assert_installed_files()
        self.assertEqual(self.h.requested_paths(), self.product.update_paths(NEW))
        # The debug stream reaches stderr too, in the pattern asked for, and
        # the support log in the application-data location, each line stamped.
        self.assertIn('stamped "%s"\n' % saved, self.run_.log())
        # The phases in their fixed form and order, as timing tools read them.
        self.assertEqual(self.run_.steps(self.pattern),
                         ["installer saved " + saved, "signature saved %s.minisig" % saved, "signature verified",
                          "unpack started " + os.path.join(run_dir, e2e.ARCHIVER_DIR_NAME, "7z"),
                          "unpacked " + saved[:-len(".zip")]])
        support = self.run_.support_log()
        self.assertTrue(support.startswith(e2e.SUPPORT_LOG_RUN_MARKER), support)
        self.assertRegex(support, r'\n\d{4}-\d\d-\d\dT[\d:.]+(Z|[+-]\d\d:\d\d) debug saved file: "%s"\n' % re.escape(saved))


class Installs(WholeUpdateCase):
    def yes_run(self, cwd=None, **options):
        self.start(cwd, **options)
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started(cwd or self.app_dir)
        self.assert_installed_files()

    def test_kelvantir(self):
        self.prepare()
        self.yes_run()

    def test_brindlequarry(self):
        self.prepare(product=e2e.BRINDLEQUARRY)
        self.yes_run()

    def test_application_and_download_directories_with_blanks(self):
        self.prepare(app_dir="my apps/Kelvantir Suite", download_dir="temp files")
        self.yes_run()

    def test_started_from_another_working_directory(self):
        elsewhere = self.h.path("elsewhere")
        os.makedirs(elsewhere)
        self.prepare()
        self.yes_run(cwd=elsewhere)
        self.assertEqual(os.listdir(elsewhere), [])

    def test_application_directory_the_user_may_not_write(self):
        # root writes anywhere: then the run goes as nobody, who owns the download
        # folder and may leave the product's mark.
        as_nobody = os.geteuid() == 0
        if as_nobody:
            markers = self.h.path("markers")
            os.makedirs(markers)
            os.chmod(markers, 0o1777)
            self.marker = os.path.join(markers, "product-started.txt")
        self.prepare()
        if as_nobody:
            os.makedirs(self.download_dir)
            os.chown(self.download_dir, e2e.NOBODY_UID, e2e.NOBODY_UID)
        # A per-machine install, with an archiver of another version left beside the program.
        with open(os.path.join(self.app_dir, "7z"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(self.app_dir, "7z"), 0o755)
        self.app_files = sorted(os.listdir(self.app_dir))
        os.chmod(self.app_dir, 0o555)
        self.addCleanup(os.chmod, self.app_dir, 0o755)
        self.yes_run(uid=e2e.NOBODY_UID if as_nobody else None)


def remove_installer(installer):
    os.remove(installer)
    os.remove(installer + ".minisig")


def alter_installer(installer):
    with open(installer, "ab") as f:
        f.write(b"appended after signing")


class FailedInstalls(WholeUpdateCase):
    def failed_run(self, prompt_title=e2e.PROMPT_TITLE, error_title=e2e.ERROR_TITLE, **options):
        self.start(**options)
        self.h.press(self.h.find_window(prompt_title, self.run_), "Tab", "space")
        # The archiver never waits for input, so the error box follows quickly.
        error = self.h.find_window(error_title, self.run_, timeout=e2e.EXIT_BOUND_S)
        name = self._testMethodName[len("test_"):].replace("_", "-")
        self.h.close_error_box(error, os.path.join(ARTIFACTS_DIR, "error-%s.png" % name))
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()

    def test_corrupt_archive(self):
        # The product itself unpacks fine; a failed unpack still starts nothing.
        self.prepare(archive=e2e.ARCHIVE_CORRUPT)
        self.failed_run()

    def test_encrypted_archive(self):
        self.prepare(archive=e2e.ARCHIVE_ENCRYPTED)
        self.failed_run()

    def test_archive_without_product_at_top_level(self):
        self.prepare(archive=e2e.ARCHIVE_NO_PRODUCT)
        self.failed_run()

    def test_gzip_answer_refused_before_the_archiver_runs(self):
        # Signed as served: only its first bytes tell it is no installer archive.
        self.prepare(archive=e2e.ARCHIVE_GZIP)
        self.failed_run()
        self.assertEqual(self.run_.steps()[-1], "signature verified")
        self.assertIn("neither a zip nor a 7z archive (its first bytes: 1f 8b 08", self.run_.log())

    def test_signature_does_not_verify(self):
        self.prepare(alter=alter_installer)
        self.failed_run()

    def test_installer_not_on_server(self):
        self.prepare(alter=remove_installer)
        self.failed_run()

    def test_no_folder_for_the_downloads(self):
        self.prepare()
        os.makedirs(self.download_dir)
        os.chmod(self.download_dir, 0o555)
        # root writes anywhere: then the run goes as nobody.
        self.start(uid=e2e.NOBODY_UID if os.geteuid() == 0 else None)
        error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=e2e.EXIT_BOUND_S)
        self.h.close_error_box(error, os.path.join(ARTIFACTS_DIR, "error-no-download-folder.png"))
        self.assert_ended_cleanly()
        self.assertEqual(self.h.requested_paths(), [])
        self.assertEqual(os.listdir(self.download_dir), [])


class Languages(WholeUpdateCase):
    """The system language picks the texts; the buttons keep their meaning."""

    failed_run = FailedInstalls.failed_run

    def yes_in(self, language, prompt_title, progress_title):
        # 2 MiB at 1 MiB/s keeps the progress dialog up for a picture.
        self.prepare(payload_bytes=2 * 1024 * 1024, rate_limit="1m")
        self.start(language=language)
        prompt = self.h.find_window(prompt_title, self.run_)
        self.h.screenshot(os.path.join(ARTIFACTS_DIR, "prompt-%s.png" % language))
        self.h.press(prompt, "Tab", "space")
        self.h.find_window(progress_title, self.run_)
        time.sleep(1)  # the bar under way
        self.h.screenshot(os.path.join(ARTIFACTS_DIR, "progress-%s.png" % language))
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        self.assert_installed_files()

    def test_german_prompt_yes_installs(self):
        self.yes_in("de_DE", "Auf Updates prüfen", "Download-Fortschritt")

    def test_french_prompt_yes_installs(self):
        self.yes_in("fr_FR", "Recherche de mise à jour", "Progression du téléchargement")

    def test_german_error_box(self):
        self.prepare(archive=e2e.ARCHIVE_NO_PRODUCT)
        self.failed_run(language="de_DE", prompt_title="Auf Updates prüfen", error_title="Fehler")

    def test_german_credential_form(self):
        htpasswd = self.h.path("htpasswd")
        with open(htpasswd, "w") as f:
            f.write("ann:%s\n" % subprocess.run(["openssl", "passwd", "-apr1", "pw"], check=True,
                                                capture_output=True, text=True).stdout.strip())
        self.prepare(server_extra='location /files/ { auth_basic "Updates"; auth_basic_user_file %s; }\n'
                     % htpasswd)
        self.start(language="de_DE")
        form = self.h.find_window("HTTP-Authentifizierung erforderlich", self.run_)
        self.h.screenshot(os.path.join(ARTIFACTS_DIR, "credentials-de_DE.png"))
        # Abbrechen: the listing is refused, and the run ends by itself.
        self.h.press(form, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()

    def test_unsupported_language_is_english(self):
        self.prepare()
        self.start(language="sv_SE")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()


class HighDpi(WholeUpdateCase):
    def test_prompt_twice_as_large_at_192_dpi(self):
        self.prepare()
        sizes = {}
        # A 200 % screen has twice the pixels each way: the same room for the box in points.
        for dpi, size in ((96, "1024x768x24"), (192, "2048x1536x24")):
            self.h.start_display(size=size, dpi=dpi)
            self.start()
            prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
            sizes[dpi] = self.h.geometry(prompt)
            self.h.screenshot(os.path.join(ARTIFACTS_DIR, "prompt-%ddpi.png" % dpi))
            self.h.press(prompt, "Escape")
            self.assert_ended_cleanly()
        # Scaled as a whole (fonts, margins, icon), so the same text fits the same way.
        for small, large in zip(sizes[96], sizes[192]):
            self.assertAlmostEqual(large / small, 2.0, delta=0.15, msg=sizes)


class Signals(WholeUpdateCase):
    """A run ended from outside: by a termination signal as if closed, or killed outright."""

    def wait_for_partial(self, installer_bytes):
        """The run's directory once the installer transfer is under way."""
        self.h.answer_prompt(self.run_, yes=True)
        self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        run_dir = e2e.wait_for_run_dir(self.download_dir, self.run_)
        e2e.wait_for_size(os.path.join(run_dir, self.product.installer_base(NEW) + ".zip"), installer_bytes,
                          self.run_)
        return run_dir

    def test_termination_signals_end_the_run_and_remove_its_directory(self):
        # 2 MiB at 256 KiB/s: the transfer is still under way when the signal comes.
        self.prepare(payload_bytes=2 * 1024 * 1024, rate_limit="256k")
        cases = [(signal.SIGTERM, "download"),
                 (signal.SIGHUP, "prompt"),
                 (signal.SIGINT, "prompt")]
        for number, during in cases:
            with self.subTest(signal=number.name, during=during):
                self.start()
                if during == "prompt":
                    # The prompt's own loop must not keep the run alive.
                    self.h.find_window(e2e.PROMPT_TITLE, self.run_)
                else:
                    self.wait_for_partial(256 * 1024)
                self.run_.process.send_signal(number)
                self.assert_ended_cleanly()
                self.assert_nothing_started()
                self.assert_run_dir_removed()
                self.assertIn("Ending the run on signal %d" % number, self.run_.log())

    def test_termination_signal_in_the_unpack_ends_the_archiver_and_starts_nothing(self):
        self.prepare(archive=e2e.ARCHIVE_SLOW)
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        archiver = wait_for_child(self.run_, "7z")
        # Held stopped, the archiver never ends by itself: only the updater can end it.
        os.kill(archiver, signal.SIGSTOP)
        self.run_.process.send_signal(signal.SIGTERM)
        self.assert_ended_cleanly()
        self.assertFalse(running(archiver), "the archiver outlived the run")
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertIn("Ended the archiver on a termination signal", self.run_.log())
        self.assertNotIn("unpacked", " ".join(self.run_.steps()))

    def killed_then_continued(self, total, rate, kill_at, recorded):
        """A run killed once kill_at bytes of the installer are saved; the next
        run continues the file from its last record, which covered at least
        recorded bytes, and asks for exactly the rest."""
        self.prepare(payload_bytes=total, rate_limit=rate)
        self.start()
        killed = self.wait_for_partial(kill_at)
        self.run_.process.kill()
        self.run_.process.wait()
        saved = os.path.join(killed, self.product.installer_base(NEW) + ".zip")
        self.assertTrue(os.path.isfile(saved + ".record"), os.listdir(killed))
        with open(saved + ".record") as f:
            kept = int(re.search(r"^bytes (\d+)$", f.read(), re.M).group(1))
        self.assertGreaterEqual(kept, recorded)
        archive_bytes = os.path.getsize(self.installer)

        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        # The killed run's directory went before the first request; the new
        # run keeps only the unpacked installer.
        self.assertFalse(os.path.exists(killed))
        self.assert_installed_files()
        installer = "/files/" + os.path.basename(self.installer)
        sent = [(status, int(size)) for path, status, size in nginx_requests(self.h.access_log)
                if path == installer]
        self.assertEqual(sent[-1], ("206", archive_bytes - kept), sent)
        self.assertIn("Continuing", self.run_.log())

    def test_a_killed_run_is_continued_by_the_next(self):
        # 24 MiB at 4 MiB/s, killed at 18 MiB: a record is never more than
        # 16 MiB behind (and every 2 s one is written), so at least 2 MiB are kept.
        self.killed_then_continued(24 * 1024 * 1024, "4m", 18 * 1024 * 1024, 2 * 1024 * 1024)

    def test_a_run_killed_on_a_slow_line_is_continued(self):
        # 4 MiB at 512 KiB/s, killed at 2.5 MiB: the record is brought up to
        # date every 2 s too, so even an installer under 16 MiB is not fetched again.
        self.killed_then_continued(4 * 1024 * 1024, "512k", 5 * 512 * 1024, 1024 * 1024)


def process_stat(pid):
    """(name, state, parent id) of a process, from /proc/PID/stat; None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    state, parent = text[text.rindex(")") + 2:].split()[:2]
    return name, state, int(parent)


def running(pid):
    found = process_stat(pid)
    return found is not None and found[1] != "Z"


def wait_for_child(run, name, timeout=60):
    """The id of the run's child process called name, as soon as it is there."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if run.process.poll() is not None:
            raise e2e.HarnessError("the updater ended before it started %s; its log:\n%s" % (name, run.log()))
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                found = process_stat(int(entry))
                if found and found[0] == name and found[2] == run.process.pid:
                    return int(entry)
        time.sleep(0.01)
    raise e2e.HarnessError("the updater started no %s within %ss; its log:\n%s" % (name, timeout, run.log()))


def nginx_requests(access_log):
    """(path, status, body bytes sent) of each request in nginx's combined log."""
    found = []
    with open(access_log) as f:
        for line in f:
            pieces = line.split('"')
            if len(pieces) >= 3 and len(pieces[1].split()) >= 2 and len(pieces[2].split()) >= 2:
                status, size = pieces[2].split()[:2]
                found.append((pieces[1].split()[1], status, size))
    return found


class BesideNoProduct(WholeUpdateCase):
    def test_says_where_it_looked_and_for_what(self):
        self.prepare()
        for name in os.listdir(self.app_dir):
            if name.endswith(".exe"):
                os.remove(os.path.join(self.app_dir, name))
        open(os.path.join(self.app_dir, "Setup.exe"), "w").close()
        self.start()
        self.assert_ended_cleanly()
        self.assertEqual(self.h.requested_paths(), [])
        self.assert_run_dir_removed()
        self.assertIn(' info No product beside the updater: looked in "%s" for an executable (*.exe) whose name '
                      'holds "KELVANTIR" or "BrindleQuarry_"; found "Setup.exe"\n' % self.app_dir,
                      self.run_.support_log())


class TwoRuns(WholeUpdateCase):
    """Started twice for one user and product (by the product and by the
    user): the run that came second ends by itself, and one prompt, one
    download and one start follow."""

    def test_second_run_ends_by_itself(self):
        self.prepare()
        # One user: one cache home, where the lock of the product's run lies.
        cache = self.h.path("cache")
        first = self.start(cache_home=cache)
        # Once the first run holds its lock: it makes its directory only then.
        first_dir = e2e.wait_for_run_dir(self.download_dir, first)
        time.sleep(1)
        second = self.h.start_updater(self.app_dir, self.download_dir, cache_home=cache, log_name="second")
        self.assertEqual(self.h.wait_exit(second, e2e.EXIT_BOUND_S), 0, second.log())
        self.assertIn("Another run of the updater for %s is under way" % self.product.exe, second.log())
        # It made no directory and asked the server nothing.
        self.assertEqual(e2e.run_dirs(self.download_dir), [first_dir])

        prompt = self.h.find_window(e2e.PROMPT_TITLE, first)
        self.assertEqual([title for _, title in self.h.visible_windows()], [e2e.PROMPT_TITLE])
        self.h.press(prompt, "Tab", "space")
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        self.assert_installed_files()
        self.assertEqual(self.h.requested_paths(), self.product.update_paths(NEW))
        # Both runs' lines are in the one support log, the second's saying why
        # it ended: starting, it did not replace the file the first wrote to.
        support = first.support_log()
        self.assertIn("Another run of the updater for %s is under way" % self.product.exe, support)
        self.assertEqual(support.count(e2e.SUPPORT_LOG_RUN_MARKER), 2, support)
        self.assertEqual(support.count("Run ended"), 2, support)


class Displays(WholeUpdateCase):
    """The display goes while the prompt is up: the run ends within seconds,
    saying why in the support log, and holds no lock, so the next run checks
    again. (A window the display refuses to make ends the run too; only
    Wine's desktop refuses one: tests/windows/.)"""

    def test_display_gone_while_prompting_ends_the_run_and_the_next_checks_again(self):
        self.prepare()
        cache = self.h.path("cache")
        gone = self.start(cache_home=cache)
        self.h.find_window(e2e.PROMPT_TITLE, gone)
        self.h.display_process.kill()
        code = self.h.wait_exit(gone, 10)
        # The toolkit ends the program itself, with 1, when its display's connection breaks.
        self.assertEqual(code, 1, self.h.ended(gone))
        self.assertIn("The X11 connection broke", gone.support_log())

        self.h.start_display()
        self.start(cache_home=cache, log_name="next")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertNotIn("Another run of the updater", self.run_.log())
        self.assert_nothing_started()


class ChangelistTrust(WholeUpdateCase):
    """A signed build prompts only for a changelist whose signature verifies
    with a trusted key and claims this product, this first line, an unexpired
    date and no earlier signing than the newest already accepted; every other
    changelist ends the run as "no update" does, its reason in the support log."""

    DAY = 24 * 3600

    def files(self, *parts):
        return self.h.path("server", "files", *parts)

    def signature_path(self):
        return self.files(self.product.changelist + ".minisig")

    def refused_run(self, reason, **options):
        self.start(**options)
        self.assert_ended_cleanly()
        self.assertNotIn(e2e.PROMPT_TITLE, [title for _, title in self.h.visible_windows()])
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertIn("No update offered: the changelist's signature was refused: " + reason,
                      self.run_.support_log())

    def test_release_signed_with_the_backup_key_installs(self):
        self.prepare()
        e2e.sign(self.installer, key=e2e.backup_key())
        e2e.sign_changelist(self.files(), self.product, key=e2e.backup_key())
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        self.assertEqual(self.h.requested_paths(), self.product.update_paths(NEW))

    def test_refused_changelists_give_no_prompt(self):
        now = int(time.time())
        cases = [
            ("expired", lambda: e2e.sign_changelist(self.files(), self.product, now - 40 * self.DAY,
                                                    now - 10 * self.DAY),
             "the changelist's signature expired on "),
            ("the other product's", self.copy_brindlequarrys, "The signature is for BrindleQuarry_Changelist.txt"),
            ("altered by a byte", self.alter_changelist, "KELVANTIR_Changelist.txt does not match its signature"),
            ("signed by a key not trusted", self.sign_with_an_untrusted_key,
             "The signature was made with a key this program does not trust"),
            ("no signature", lambda: os.remove(self.signature_path()), "Download failed: "),
        ]
        for name, spoil, reason in cases:
            with self.subTest(name):
                with e2e.Harness(PROGRAM, SUPPORT_DIR) as h:
                    self.h = h
                    self.marker = h.path("product-started.txt")
                    self.prepare()
                    spoil()
                    if name == "no signature":
                        self.start()
                        self.assert_ended_cleanly()
                        self.assert_nothing_started()
                        self.assertIn("Download failed: http://127.0.0.1:%d/files/%s.minisig " % (
                            e2e.TEST_PORT, self.product.changelist), self.run_.support_log())
                        self.assertIn("Not Found", self.run_.support_log())
                    else:
                        self.refused_run(reason)

    def copy_brindlequarrys(self):
        # BrindleQuarry's genuine changelist and signature, served under KELVANTIR's names.
        other = e2e.BRINDLEQUARRY.changelist
        shutil.copy(self.files(self.product.changelist), self.files(other))
        e2e.sign_changelist(self.files(), e2e.BRINDLEQUARRY)
        shutil.copy(self.files(other), self.files(self.product.changelist))
        shutil.copy(self.files(other + ".minisig"), self.signature_path())

    def alter_changelist(self):
        path = self.files(self.product.changelist)
        with open(path, "rb") as f:
            data = bytearray(f.read())
        data[-3] ^= 1  # in the notes below the first line
        with open(path, "wb") as f:
            f.write(data)

    def sign_with_an_untrusted_key(self):
        key = self.h.path("untrusted.key")
        subprocess.run(["minisign", "-G", "-W", "-p", self.h.path("untrusted.pub"), "-s", key], check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        e2e.sign_changelist(self.files(), self.product, key=key)

    def test_a_changelist_replayed_from_an_earlier_release_gives_no_prompt(self):
        self.prepare()
        now = int(time.time())
        hour = 3600
        # What the server offered last week, kept by whoever holds the line.
        old_changelist = self.h.path("old-changelist")
        with open(old_changelist, "w") as f:
            f.write("%s [old]\n" % NEW)
        path = self.files(self.product.changelist)
        shutil.copy(path, self.h.path("current-changelist"))
        shutil.copy(old_changelist, path)
        e2e.sign_changelist(self.files(), self.product, now - 30 * hour)
        shutil.copy(self.signature_path(), self.h.path("old.minisig"))
        # The current one, accepted by this user's run.
        shutil.copy(self.h.path("current-changelist"), path)
        e2e.sign_changelist(self.files(), self.product, now - hour)
        cache = self.h.path("cache")
        self.start(cache_home=cache)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        # Then the old one, still unexpired, comes back, dated as it was made:
        # copied within the second of the current one, with its length, nginx
        # would give it the same ETag and answer the run's question with a 304.
        shutil.copy(old_changelist, path)
        shutil.copy(self.h.path("old.minisig"), self.signature_path())
        os.utime(self.signature_path(), (now - 30 * hour, now - 30 * hour))
        self.refused_run("the changelist was signed on ", cache_home=cache)
        self.assertIn("before the one already seen", self.run_.support_log())

    def changelist_statuses(self):
        changelist = "/files/" + self.product.changelist
        return [status for path, status in self.h.requests() if path == changelist]

    def start_line(self, upstream, forged_path, log_name):
        """What stands between the updater and nginx on upstream: a forwarder on
        the test port that forges forged_path's body (None: forges nothing)."""
        log = self.h.path(log_name)
        return self.h.start_own_server([sys.executable, FORGING_PROXY, str(e2e.TEST_PORT), str(upstream),
                                        forged_path or "-", log], log)

    def test_a_changelist_forged_on_the_line_is_not_kept(self):
        """For one run someone on the line changes a byte of the changelist under
        the genuine file's ETag and Last-Modified; once the line is clean again
        the next run asks for the changelist afresh and prompts."""
        upstream = e2e.free_port()
        self.prepare(port=upstream)
        cache = self.h.path("cache")
        line = self.start_line(upstream, "/files/" + self.product.changelist, "forged.log")
        self.refused_run(self.product.changelist + " does not match its signature", cache_home=cache)
        self.assertEqual(self.changelist_statuses(), ["200"])
        self.h.stop_process(line, e2e.TEST_PORT)
        self.start_line(upstream, None, "clean.log")
        self.start(cache_home=cache)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertEqual(self.changelist_statuses(), ["200"])

    def test_a_kept_changelist_that_is_refused_is_asked_for_again(self):
        """A cache that holds a forged changelist under the genuine validators (as
        an earlier version kept it): nginx's 304 brings the kept copy back, it is
        refused and removed, and the same run asks once more without it."""
        self.prepare()
        cache = self.h.path("cache")
        self.start(cache_home=cache)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        [entry] = glob.glob(os.path.join(cache, "updater", "changelist-*"))
        with open(entry, "rb") as f:
            data = bytearray(f.read())
        data[-3] ^= 1
        with open(entry, "wb") as f:
            f.write(data)
        self.start(cache_home=cache)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertIn("The changelist kept from the last check was refused", self.run_.support_log())
        self.assertEqual(self.changelist_statuses(), ["200", "304", "200"])

    def test_a_claim_dated_ahead_does_not_lock_out_later_ones(self):
        """A claim signed a year ahead (a vendor's clock set wrong, a leaked key)
        is taken, but this install keeps no newer signing time than its clock
        plus a day: two days on, the vendor's recovery, a claim signed with the
        backup key, is taken."""
        self.prepare()
        now = int(time.time())
        year = 365 * self.DAY
        e2e.sign_changelist(self.files(), self.product, now + year, now + year + self.DAY)
        cache = self.h.path("cache")
        self.start(cache_home=cache)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        e2e.sign_changelist(self.files(), self.product, now + 2 * self.DAY, key=e2e.backup_key())
        # Another ETag for nginx, whatever second the two were signed in.
        os.utime(self.signature_path(), (now - 60, now - 60))
        self.start(cache_home=cache, extra_env=e2e.clock_moved(2 * self.DAY))
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()

    def test_a_claim_is_honoured_two_days_at_most(self):
        """A claim signed for 30 days, as an earlier tool could, replayed to an
        install that has not yet seen the claim that replaced it (a halt, say):
        two days after its signing it is no longer current, whatever its expiry."""
        self.prepare()
        now = int(time.time())
        e2e.sign_changelist(self.files(), self.product, now, now + 30 * self.DAY)
        honoured_until = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now + 2 * self.DAY))
        self.refused_run("the changelist's signature expired on " + honoured_until,
                         extra_env=e2e.clock_moved(2 * self.DAY + 3600))

    def test_a_week_of_stale_changelists_is_told_once(self):
        self.prepare()
        now = int(time.time())
        e2e.sign_changelist(self.files(), self.product, now - 40 * self.DAY, now - 9 * self.DAY)
        cache = self.h.path("cache")
        os.makedirs(os.path.join(cache, "updater"), mode=0o700)
        with open(os.path.join(cache, "updater", "trust-" + self.product.name), "w") as f:
            f.write("updater trust 1\naccepted %d\nstale-since %d\n" % (now - 45 * self.DAY, now - 8 * self.DAY))
        self.start(cache_home=cache)
        box = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=e2e.EXIT_BOUND_S)
        self.h.close_error_box(box, os.path.join(ARTIFACTS_DIR, "error-changelist-stale-a-week.png"))
        self.assert_ended_cleanly()
        self.assertIn("for 8 days the update server has offered no current update list", self.run_.support_log())
        # The next run says nothing more.
        self.refused_run("the changelist's signature expired on ", cache_home=cache)

    def test_repeat_check_asks_whether_the_signature_changed(self):
        self.prepare()
        cache = self.h.path("cache")
        for _ in range(2):
            self.start(cache_home=cache)
            self.h.answer_prompt(self.run_, yes=False)
            self.assert_ended_cleanly()
        signature = "/files/%s.minisig" % self.product.changelist
        self.assertEqual([status for path, status in self.h.requests() if path == signature], ["200", "304"])


class Rollouts(WholeUpdateCase):
    """A release staged by the vendor (the claim's "rollout:" field) reaches an
    install only when the install's place, a hash of its identifier and the
    version, lies within the share: 0 % reaches nobody, 100 % everybody."""

    def install_with_place(self, below):
        """An identifier whose place in NEW's rollout is below 50 % (or not)."""
        for n in range(1000):
            candidate = "%032x" % (0x5eed0000 + n)
            digest = hashlib.sha256(("%s\n%s" % (candidate, NEW)).encode()).digest()
            place = (int.from_bytes(digest[:8], "big") >> 11) / float(1 << 53) * 100
            if (place < 50) == below and abs(place - 50) > 5:
                return candidate, place
        raise AssertionError("no identifier found")

    def staged_run(self, rollout, install_id=None):
        self.prepare()
        now = int(time.time())
        with open(os.path.join(self.h.path("server", "files"), self.product.changelist)) as f:
            first = f.readline().rstrip("\n")
        e2e.sign_changelist(self.h.path("server", "files"), self.product, comment=e2e.changelist_claim(
            self.product.changelist, self.product.name, first, now, now + 30 * 86400, extra=["rollout:" + rollout]))
        cache = self.h.path("cache")
        if install_id:
            os.makedirs(os.path.join(cache, "updater"), mode=0o700)
            with open(os.path.join(cache, "updater", "install-id"), "w") as f:
                f.write(install_id + "\n")
        return self.start(cache_home=cache)

    def assert_not_offered(self):
        self.assert_ended_cleanly()
        self.assertNotIn(e2e.PROMPT_TITLE, [title for _, title in self.h.visible_windows()])
        self.assert_nothing_started()
        self.assertIn("Not offering %s yet: outside its staged rollout" % NEW, self.run_.support_log())

    def test_halted_reaches_nobody(self):
        self.staged_run("0")
        self.assert_not_offered()

    def test_half_reaches_the_lower_half(self):
        inside, place = self.install_with_place(below=True)
        self.staged_run("50", inside)
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        self.assertIn("this install's place %.1f %%" % place, self.run_.support_log())

    def test_half_does_not_reach_the_upper_half(self):
        outside, place = self.install_with_place(below=False)
        self.staged_run("50", outside)
        self.assert_not_offered()
        self.assertIn("this install's place %.1f %%" % place, self.run_.support_log())

    def test_everyone_and_the_identifier_kept(self):
        self.staged_run("100")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        with open(self.h.path("cache", "updater", "install-id")) as f:
            self.assertRegex(f.read(), "^[0-9a-f]{32}\n$")

    def test_a_ramp_half_way(self):
        inside, _ = self.install_with_place(below=True)
        now = int(time.time())
        # Started five days ago over ten: half the installs, this one among them.
        self.staged_run("ramp:%d:10" % (now - 5 * 86400), inside)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertIn("ramp from", self.run_.support_log())


class Declined(WholeUpdateCase):
    def test_escape_answers_no(self):
        self.prepare()
        self.declined_run()


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR, ARTIFACTS_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
