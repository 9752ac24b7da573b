"""Whole-program runs of a broken installer transfer: continued with a range,
started over when the server cannot continue, kept for the next run when the
tries are spent; a trickling listing that only the total limit ends; a
compressed body that is refused.

Usage: test_continuation_runs.py PROGRAM SUPPORT_DIR ARTIFACTS_DIR [unittest arguments]
PROGRAM is the updater-test build (idle limit 5 s, total limit 15 s, the test
public key); SUPPORT_DIR holds run-nginx; ARTIFACTS_DIR receives screenshots.
The server is the fault table's fault_server.py (Python's http.server with
chosen misbehaviours), whose access log gives each request's status, body bytes
sent, Range and Accept-Encoding.
"""

import email.utils
import os
import subprocess
import sys
import time
import unittest

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = ARTIFACTS_DIR = None
FAULT_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults", "fault_server.py")
OLD, NEW = "3.1.0", "3.2.1"
PRODUCT = e2e.KELVANTIR
BASE = PRODUCT.installer_base(NEW)
INSTALLER = "/files/%s.exe" % BASE
# The test build's total limit for the listing, changelist and signature.
REQUEST_LIMIT_S = 15


class ContinuationCase(e2e.RunCase):
    def setUp(self):
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))
        self.product = PRODUCT

    def prepare(self, fault, path=INSTALLER, payload_bytes=2 * 1024 * 1024):
        self.app_dir = e2e.make_app_dir(self.h.path("app"), PROGRAM, PRODUCT, OLD, self.marker)
        self.download_dir = self.h.path("downloads")
        self.installer = e2e.make_update_dir(self.h.path("server"), PRODUCT, NEW, self.marker,
                                             payload_bytes=payload_bytes)
        self.size = os.path.getsize(self.installer)
        self.log_path = self.h.path("requests.log")
        self.h.start_own_server([sys.executable, FAULT_SERVER, self.h.path("server"), str(e2e.TEST_PORT),
                                 self.log_path, fault, path], self.log_path)
        self.h.start_display()

    def start(self, **options):
        self.run_ = self.h.start_updater(self.app_dir, self.download_dir, **options)
        return self.run_

    def installer_requests(self):
        """(status, body bytes sent, Range, Accept-Encoding) of each installer request."""
        found = []
        with open(self.log_path) as f:
            for line in f:
                if '"GET %s ' % INSTALLER not in line:
                    continue
                fields = line.split('"')[2].split()
                found.append((int(fields[0]), int(fields[1]), fields[2].partition("=")[2],
                              fields[3].partition("=")[2]))
        return found

    def range_start(self, request):
        start = int(request[2][len("bytes="):-1])
        # The reset may drop the last bytes sent before it, never add any.
        self.assertTrue(0 < start <= self.size // 2, request)
        return start

    def assert_started_over(self, answer, *then):
        """The cut first request, a range answered with the status answer, then the requests then."""
        requests = [(s, n, r) for s, n, r, _ in self.installer_requests()]
        self.assertEqual(requests[0], (200, self.size // 2, "-"))
        self.assertEqual(len(requests), 2 + len(then), requests)
        self.range_start(requests[1])
        self.assertEqual(requests[1][:2], (answer, 0 if answer == 416 else self.size))
        self.assertEqual(requests[2:], list(then))

    def yes_installs(self):
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        self.assertEqual(record["version"], NEW)

    def assert_nothing_started(self):
        self.assertIsNone(e2e.read_marker(self.marker), "a product was started")

    def assert_run_dir_removed(self):
        self.assertEqual(os.listdir(self.download_dir), [])


class WithinARun(ContinuationCase):
    def test_cut_half_way_continues_with_one_range(self):
        self.prepare("cut-once+ranges")
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        dialog = self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        # The same dialog stays up through the wait before the continuation.
        deadline = time.monotonic() + 20
        while not os.path.exists(self.log_path) or not self.installer_requests():
            self.assertLess(time.monotonic(), deadline, "the installer was never requested")
            time.sleep(0.05)
        time.sleep(0.3)
        self.assertTrue(self.h.is_viewable(dialog))
        self.h.screenshot(os.path.join(ARTIFACTS_DIR, "progress-continuation.png"))
        self.assert_ended_cleanly()
        self.assertEqual(e2e.wait_for_marker(self.marker)["version"], NEW)

        # What arrived of the first half before the reset, the rest in one range.
        first, second = self.installer_requests()
        self.assertEqual(first, (200, self.size // 2, "-", "identity"))
        start = self.range_start(second)
        self.assertEqual(second, (206, self.size - start, "bytes=%d-" % start, "identity"))

    def test_continued_where_the_redirect_led(self):
        moved = "/files/moved/%s.exe" % BASE
        self.prepare("cut-once+ranges+moved", path=moved)
        os.makedirs(os.path.join(self.h.path("server"), "files", "moved"))
        os.link(self.installer, os.path.join(self.h.path("server"), "files", "moved", BASE + ".exe"))
        self.yes_installs()
        # The range went straight to the address the redirect had led to.
        self.assertEqual([(path, status) for path, status in self.h.requests() if BASE + ".exe" in path
                          and not path.endswith(".minisig")],
                         [(INSTALLER, "302"), (moved, "200"), (moved, "206")])

    def test_file_changed_on_the_server_starts_over(self):
        # Another ETag on the continuation: the server sends the whole file, which
        # the signature then checks, so no splice of two files can run.
        self.prepare("cut-once+ranges+etag-changes")
        self.yes_installs()
        self.assert_started_over(200)

    def test_server_without_ranges_starts_over(self):
        # Python's http.server answers a Range with the whole file.
        self.prepare("cut-once")
        self.yes_installs()
        self.assert_started_over(200)

    def test_range_not_satisfiable_starts_over_once(self):
        self.prepare("cut-once+ranges+416")
        self.yes_installs()
        self.assert_started_over(416, (200, self.size, "-"))


class AcrossRuns(ContinuationCase):
    def test_tries_spent_keep_the_partial_and_its_record(self):
        # Every request is cut half way: the first and three more tries, then the box.
        self.prepare("cut")
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=60)
        self.h.close_error_box(error, os.path.join(ARTIFACTS_DIR, "error-tries-spent.png"))
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assertEqual(self.h.requested_paths().count(INSTALLER), 4)

        run_dirs = e2e.run_dirs(self.download_dir)
        self.assertEqual(len(run_dirs), 1)
        kept = os.path.join(run_dirs[0], BASE + ".zip")
        self.assertEqual(sorted(os.listdir(run_dirs[0])), [BASE + ".zip", BASE + ".zip.record"])
        with open(kept + ".record") as f:
            lines = f.read().splitlines()
        # Python's server gives a date, no ETag; the server cut at half the answer.
        self.assertEqual(lines[:2], ["updater partial 1", "url http://127.0.0.1:%d%s" % (e2e.TEST_PORT, INSTALLER)])
        self.assertTrue(lines[2].startswith("last-modified "), lines)
        self.assertEqual(lines[3], "bytes %d" % os.path.getsize(kept))
        with open(kept, "rb") as got, open(self.installer, "rb") as served:
            data = got.read()
            self.assertEqual(data, served.read()[:len(data)])

    def next_run_with_partial(self, record_path=INSTALLER, extra_bytes=0):
        """A run that finds half the installer and a record beside it in its
        directory when the user says Yes, as the run after a cut one does; the
        record names record_path and extra_bytes more than the file holds.
        Returns the bytes in the file."""
        self.prepare("ranges")
        half = self.size // 2
        self.start()
        run_dir = e2e.wait_for_run_dir(self.download_dir, self.run_)
        prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        partial = os.path.join(run_dir, BASE + ".zip")
        with open(self.installer, "rb") as served, open(partial, "wb") as f:
            f.write(served.read(half))
        modified = email.utils.formatdate(os.path.getmtime(self.installer), usegmt=True)
        with open(partial + ".record", "w") as f:
            f.write("updater partial 1\nurl http://127.0.0.1:%d%s\nlast-modified %s\nbytes %d\n"
                    % (e2e.TEST_PORT, record_path, modified, half + extra_bytes))
        self.h.press(prompt, "Tab", "space")
        self.assert_ended_cleanly()
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        return half

    def test_next_run_continues_from_the_record(self):
        # The signature checks the whole archive: the hash went on from the bytes in the file.
        half = self.next_run_with_partial()
        self.assertEqual([(s, n, r) for s, n, r, _ in self.installer_requests()],
                         [(206, self.size - half, "bytes=%d-" % half)])

    def test_next_run_removes_a_partial_whose_size_differs(self):
        self.next_run_with_partial(extra_bytes=1)
        self.assertEqual([(s, n, r) for s, n, r, _ in self.installer_requests()], [(200, self.size, "-")])

    def test_next_run_removes_a_partial_of_another_url(self):
        self.next_run_with_partial(record_path="/files/other.exe")
        self.assertEqual([(s, n, r) for s, n, r, _ in self.installer_requests()], [(200, self.size, "-")])

    def test_cancel_keeps_nothing(self):
        self.prepare("cut")
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        dialog = self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        # Cancelled in the wait after the cut.
        deadline = time.monotonic() + 20
        while self.h.requested_paths().count(INSTALLER) < 1:
            self.assertLess(time.monotonic(), deadline, "the installer was never requested")
            time.sleep(0.05)
        self.h.press(dialog, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()


class BoundedBodies(ContinuationCase):
    def test_trickling_listing_ends_the_run_within_the_limit(self):
        # One byte every 2 s: the idle limit (5 s) never fires, the total limit does.
        self.prepare("trickle", path="/files/")
        started = time.monotonic()
        self.start()
        code = self.h.wait_exit(self.run_, REQUEST_LIMIT_S + 15)
        took = time.monotonic() - started
        self.assertEqual(code, 0, self.run_.log())
        self.assertGreaterEqual(took, REQUEST_LIMIT_S - 1)
        self.assertIn("Not complete 15 seconds after the request", self.run_.support_log())
        self.assert_run_dir_removed()

    def test_full_disk_is_told_with_the_folder(self):
        # 1 MiB of room for 2 MiB: refused by the announced length, or stopped
        # where a body of no length crosses the line.
        for fault in ("ranges", "no-length"):
            # A harness a row, so the row's server is gone before the next one starts.
            with self.subTest(fault), e2e.Harness(PROGRAM, SUPPORT_DIR) as self.h:
                self.marker = self.h.path("product-started.txt")
                self.prepare(fault)
                os.makedirs(self.download_dir)
                mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", self.download_dir],
                                       capture_output=True, text=True)
                if mount.returncode != 0:
                    self.skipTest("no tmpfs mount here: %s" % mount.stderr.strip())
                try:
                    self.start()
                    self.h.answer_prompt(self.run_, yes=True)
                    error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=60)
                    self.h.close_error_box(error, os.path.join(ARTIFACTS_DIR, "error-disk-full-%s.png" % fault))
                    self.assert_ended_cleanly()
                    self.assert_nothing_started()
                    self.assert_run_dir_removed()
                    self.assertIn("Error: The disk is full: there is not enough free space in %s"
                                  % self.download_dir, self.run_.support_log())
                finally:
                    self.h.stop_all()
                    subprocess.run(["umount", "-l", self.download_dir])

    def test_gzip_installer_is_refused(self):
        # Asked for as stored; a body encoded anyway is not the file: nothing
        # of it is written, the user is told, the server named.
        self.prepare("gzip")
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=60)
        self.h.close_error_box(error, os.path.join(ARTIFACTS_DIR, "error-gzip-installer.png"))
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertEqual([(s, e) for s, _, _, e in self.installer_requests()], [(200, "identity")])
        self.assertIn("The server sent the file encoded as gzip", self.run_.support_log())


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR, ARTIFACTS_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
