"""The transfer cases of tests/transfer and tests/e2e with the Windows program
under Wine: an installer transfer cut and continued with a range, a run killed
in the transfer whose directory the next run sweeps and continues from, a
trickling listing that only the total limit ends, and a gzip-encoded installer
refused before a byte of it is written. The server is the fault table's fault_server.py, or nginx.
"""

import os
import re
import signal
import sys
import time

import test_continuation_runs as tc
import test_whole_update as whole
import updater_harness as e2e
import wine_harness as wh

FAULT_SERVER = tc.FAULT_SERVER
INSTALLER = tc.INSTALLER


class Transfers(wh.WineRun):
    # The request log of fault_server.py, read as the Linux cases read it.
    installer_requests = tc.ContinuationCase.installer_requests
    range_start = tc.ContinuationCase.range_start

    def prepare_fault(self, fault, path=INSTALLER, payload_bytes=2 * 1024 * 1024):
        self.prepare(payload_bytes=payload_bytes, server=False)
        self.size = os.path.getsize(self.installer)
        self.log_path = self.h.path("requests.log")
        self.h.start_own_server([sys.executable, FAULT_SERVER, self.h.path("server"), str(e2e.TEST_PORT),
                                 self.log_path, fault, path], self.log_path)

    def test_cut_half_way_continues_with_one_range(self):
        self.prepare_fault("cut-once+ranges")
        self.yes_run()
        first, second = self.installer_requests()
        self.assertEqual(first, (200, self.size // 2, "-", "identity"))
        start = self.range_start(second)
        self.assertEqual(second, (206, self.size - start, "bytes=%d-" % start, "identity"))

    def test_trickling_listing_ends_the_run_within_the_limit(self):
        # One byte every 2 s: the idle limit (5 s) never fires, the total limit (15 s) does.
        self.prepare_fault("trickle", path="/files/")
        started = time.monotonic()
        self.start()
        code = self.h.wait_exit(self.run_, tc.REQUEST_LIMIT_S + 20)
        self.assertEqual(code, 0, self.run_.log())
        self.assertGreaterEqual(time.monotonic() - started, tc.REQUEST_LIMIT_S - 1)
        self.assertIn("Not complete 15 seconds after the request", self.run_.support_log())
        self.assert_run_dir_removed()

    def test_gzip_installer_is_refused(self):
        # Asked for as stored; a body encoded anyway is not the file: nothing
        # of it is written (the archiver never sees it), the user is told.
        self.prepare_fault("gzip")
        self.error_run("windows-error-gzip-installer.png")
        self.assertEqual([(s, e) for s, _, _, e in self.installer_requests()], [(200, "identity")])
        self.assertIn("The server sent the file encoded as gzip", self.run_.support_log())
        self.assertNotIn("unpack started", self.run_.support_log())

    def killed_then_continued(self, payload_bytes, rate, kill_at, least_kept):
        self.prepare(payload_bytes=payload_bytes, rate_limit=rate)
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        killed = e2e.wait_for_run_dir(self.temp_dir, self.run_)
        saved = os.path.join(killed, self.base() + ".zip")
        e2e.wait_for_size(saved, kill_at, self.run_)
        # As the task manager ends it: no chance to clean up.
        os.killpg(self.run_.process.pid, signal.SIGKILL)
        self.run_.process.wait()
        self.assertTrue(os.path.isfile(saved + ".record"), os.listdir(killed))
        with open(saved + ".record") as f:
            kept = int(re.search(r"^bytes (\d+)$", f.read(), re.M).group(1))

        self.yes_run()
        self.assertFalse(os.path.exists(killed))
        # The second run asked for exactly the rest after the last record.
        sent = [(status, int(size)) for path, status, size in whole.nginx_requests(self.h.access_log)
                if path == "/files/" + os.path.basename(self.installer)]
        self.assertGreaterEqual(kept, least_kept)
        self.assertEqual(sent[-1], ("206", os.path.getsize(self.installer) - kept), sent)

    def test_a_killed_run_is_continued_and_swept_by_the_next(self):
        # 24 MiB at 4 MiB/s, killed at 18 MiB: a record is never more than 16 MiB behind.
        self.killed_then_continued(24 * 1024 * 1024, "4m", 18 * 1024 * 1024, 2 * 1024 * 1024)

    def test_a_run_killed_before_16_mib_is_continued(self):
        # 4 MiB at 512 KiB/s, killed at 2.5 MiB: a record is written every 2 s too.
        self.killed_then_continued(4 * 1024 * 1024, "512k", 5 * 512 * 1024, 1024 * 1024)
