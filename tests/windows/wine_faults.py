"""The fault table (tests/faults/fault_table.py) run with the Windows program
under Wine: the same rows, the same rule and the same verdict, each row that
means something on Windows run the way the Linux table runs it. A row whose
not_on_windows says why it cannot mean anything under Wine is printed as not
run, with that reason.

Where the Linux table runs the program as nobody (a download or application
directory it may not write), the directory here is a read-only mount: Wine
runs only as the owner of its prefix, and a read-only file system stops root
as a locked folder stops a Windows user. A full disk is a tmpfs as on Linux.
UPDATER_ARCHIVER_DIR names the directory of the Windows archiver pair (7z.exe,
7z.dll), whose size the unpack row's tmpfs gets on top.
"""

import contextlib
import dataclasses
import os
import subprocess
import sys
import time
import unittest

import fault_table as ft
import updater_harness as e2e
import wine_harness as wh

FAULT_SERVER = os.path.join(os.path.dirname(os.path.abspath(ft.__file__)), "fault_server.py")
# Windows keeps the per-user cache in the local application-data folder, beside
# the support log; on Linux it lies outside the box (XDG_CACHE_HOME).
USER_CACHE = os.path.join(ft.DATA_HOME, os.path.dirname(e2e.SUPPORT_LOG), "cache")


def written_outside(before, after):
    return [p for p in ft.written(before, after) if p != USER_CACHE and not p.startswith(USER_CACHE + os.sep)]


def archiver_bytes():
    pair = os.environ["UPDATER_ARCHIVER_DIR"]
    return sum(os.path.getsize(os.path.join(pair, name)) for name in ("7z.exe", "7z.dll"))


def mount(*argv):
    done = subprocess.run(["mount", *argv], capture_output=True, text=True)
    if done.returncode != 0:
        raise e2e.HarnessError("mount %s: %s" % (" ".join(argv), done.stderr.strip()))


@contextlib.contextmanager
def read_only(path):
    mount("--bind", path, path)
    try:
        mount("-o", "remount,bind,ro", path)
        yield
    finally:
        subprocess.run(["umount", "-l", path], check=True)


def run_row(fault, number):
    if fault.not_on_windows:
        return ft.Outcome(ended="not run: " + fault.not_on_windows)
    work = os.path.join(wh.BUILD, "runs", "faults", "%02d" % number)
    subprocess.run(["rm", "-rf", work], check=True)
    with wh.WineHarness(None, wh.SUPPORT_DIR, work_dir=work) as h, contextlib.ExitStack() as mounts:
        marker = h.path("markers", "started")
        os.makedirs(os.path.dirname(marker))
        box = h.path("box")
        app = wh.make_app_dir(os.path.join(box, "app"), ft.PRODUCT, marker)
        downloads, cwd, home, data = (os.path.join(box, name) for name in ("downloads", "cwd", "home", ft.DATA_HOME))
        for path in (downloads, cwd, home, data):
            os.makedirs(path)
        files = os.path.join(h.path("server"), "files")
        e2e.make_update_dir(h.path("server"), ft.PRODUCT, ft.NEW, marker, fault.archive, ft.PAYLOAD_BYTES)
        if fault.alter:
            fault.alter(files)

        if fault.downloads == "tmpfs":
            space = fault.space + (archiver_bytes() if fault.space_for_archiver else 0)
            mount("-t", "tmpfs", "-o", "size=%d,mode=0755" % space, "tmpfs", downloads)
            mounts.callback(subprocess.run, ["umount", "-l", downloads], check=True)
        left_before = fault.left_before(downloads) if fault.left_before else None
        if fault.downloads == "read-only":
            mounts.enter_context(read_only(downloads))
        if fault.app_read_only:
            mounts.enter_context(read_only(app))
        before = ft.snapshot(box, downloads)
        if fault.server == "nginx":
            h.start_server(h.path("server"), server_extra=fault.nginx_extra)
        elif fault.server:
            h.start_own_server([sys.executable, FAULT_SERVER, h.path("server"), str(e2e.TEST_PORT),
                                h.path("requests.log"), fault.server, fault.reaches], h.path("requests.log"))
        else:
            h.wait_port_free()
        h.start_display()
        h.start_wine()
        h.set_environment(downloads, data)

        started_at = time.monotonic()
        run = h.start_updater(app, downloads, cwd)
        ended, shown, after_cancel = ft.drive(h, run, fault.cancel_after_s)
        seconds = time.monotonic() - started_at
        record = e2e.wait_for_marker(marker, timeout=10 if fault.succeeds else 2)
        outside = written_outside(before, ft.snapshot(box, downloads))
        left = ft.left_in(downloads)
        run_dirs = e2e.run_dirs(downloads)
        requested = h.requested_paths()
        log = run.log()
        support_log = run.support_log()
        # Wine's processes hold nothing in the mounts once they are gone.
        h.stop_all()
    program = wh.product_path(record) if record else None
    out = ft.judge(fault, box, ended, shown, seconds, record, program, outside, left, run_dirs, left_before,
                   requested, log, support_log, after_cancel_s=after_cancel)
    if out.broken:
        sys.stderr.write("%s; the row's logs are in %s\n" % (h.display_state(), work))
    return out


def row_job(number):
    """Row number (from 1) run in a lane (wine_lanes.py): its outcome as a dict."""
    fault = ft.ROWS[number - 1]
    print("fault row: %s" % fault.name, file=sys.stderr, flush=True)
    return dataclasses.asdict(run_row(fault, number))


class FaultTable(unittest.TestCase):
    # Each row is a job of its own for the lanes (wine_lanes.py); the test judges their outcomes.
    lane_calls = [["wine_faults", "row_job", [number]] for number in range(1, len(ft.ROWS) + 1)]
    lane_results = None

    def test_every_row_keeps_the_rule(self):
        rows = []
        for fault, answer in zip(ft.ROWS, self.lane_results):
            if "error" in answer:
                sys.stderr.write("--- %s:\n%s\n" % (fault.name, answer["error"]))
                rows.append((fault, ft.Outcome(ended="harness error", broken="harness error")))
            else:
                rows.append((fault, ft.Outcome(**answer["value"])))
        ft.print_table(rows)
        broken = [fault.name for fault, out in rows if out.broken]
        not_run = [fault.name for fault, out in rows if out.ended.startswith("not run")]
        print("%d rows, %d kept the rule, %d broke it, %d not run."
              % (len(rows), len(rows) - len(broken) - len(not_run), len(broken), len(not_run)), flush=True)
        self.assertEqual(broken, [])
        # Only the rows that say why may stay out.
        self.assertEqual(not_run, [fault.name for fault in ft.ROWS if fault.not_on_windows])
