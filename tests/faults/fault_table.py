"""The built updater against servers and directories that misbehave: one run
per fault, a table of what each run did, and the rule every run must keep.

Usage: fault_table.py PROGRAM SUPPORT_DIR [NAME_PART]
PROGRAM is the updater-test build (base URL http://127.0.0.1:48213/files/,
idle limit 5 s, the test public key); SUPPORT_DIR holds run-nginx. The
environment variable UPDATER_TEST_SECRET_KEY names the secret key the served
installers are signed with, UPDATER_ARCHIVER_DIR the directory of the archiver
pair compiled into PROGRAM (7z, 7z.so). NAME_PART runs only the rows whose name
holds it.

The rule, for every row:
- the run ends by itself, not by a signal, within RUN_BOUND_S seconds;
- nothing outside the download directory is written: the application
  directory, the working directory, HOME and the directory that holds them all
  are compared before and after the run, and the application directory must
  stay as it was. The one exception is the support log in the
  application-data location (data/, the run's XDG_DATA_HOME), which every run
  must write;
- no product is started unless a verified archive unpacked fully: the control
  row, a good signed update, and the rows whose installer transfer is cut once
  and then continued or started over must start the new product, and no other
  row may start anything.
A row whose run never made the request its fault sits on has tested nothing
and counts as broken too. Exit status 1 when any row breaks the rule.
"""

import hashlib
import os
import resource
import signal
import stat
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Callable

import updater_harness as e2e

HERE = os.path.dirname(os.path.abspath(__file__))

PROGRAM = SUPPORT_DIR = None
RUN_BOUND_S = 60
OLD, NEW = "3.1.0", "3.2.1"
PRODUCT = e2e.KELVANTIR
BASE = PRODUCT.installer_base(NEW)
LISTING = "/files/"
CHANGELIST = "/files/" + PRODUCT.changelist
INSTALLER = "/files/%s.exe" % BASE
SIGNATURE = INSTALLER + ".minisig"
DATA_HOME = "data"
NOBODY = 65534
# The installer is twice what the full-disk rows leave room for, as a rule.
SPACE_BYTES = 1024 * 1024
PAYLOAD_BYTES = 2 * SPACE_BYTES
BOX_NAMES = {e2e.PROMPT_TITLE: "prompt", e2e.PROGRESS_TITLE: "progress", e2e.ERROR_TITLE: "Error"}


# ---------------------------------------------------------------- changes to the served files

def unsafe_version(files):
    with open(os.path.join(files, PRODUCT.changelist), "w") as f:
        f.write("../../%s [x]\n- climbs out of the download directory\n" % NEW)


def older_version(files):
    # A genuine, signed older release offered again: the changelist is plain HTTP.
    with open(os.path.join(files, PRODUCT.changelist), "w") as f:
        f.write("3.0.9 [old]\n- an earlier release\n")


def alter_installer(files):
    with open(os.path.join(files, BASE + ".exe"), "ab") as f:
        f.write(b"appended after signing")


def remove_signature(files):
    os.remove(os.path.join(files, BASE + ".exe.minisig"))


# ---------------------------------------------------------------- what earlier runs left

def killed_run(downloads):
    """What a run killed in the installer transfer leaves: its directory with the
    listing, the changelist, part of the installer and the lock of a process
    that is gone (QLockFile's form: process id, program, host; an empty host is
    this one)."""
    run_dir = os.path.join(downloads, e2e.RUN_DIR_PREFIX + "Ki11ed")
    os.mkdir(run_dir, 0o700)
    gone = subprocess.Popen(["true"])
    gone.wait()
    with open(os.path.join(run_dir, "run.lock"), "w") as f:
        f.write("%d\nupdater\n\n" % gone.pid)
    for name, size in (("download.txt", 1024), (PRODUCT.changelist, 64), (BASE + ".zip", PAYLOAD_BYTES // 3)):
        with open(os.path.join(run_dir, name), "wb") as f:
            f.write(os.urandom(size))
    return run_dir


@dataclass
class Fault:
    name: str
    # The request the fault sits on; the run must have made it.
    reaches: str = None
    # "nginx", None (nothing listens), or a fault of fault_server.py (or its
    # words joined by "+"), made on `reaches`.
    server: str = "nginx"
    nginx_extra: str = ""
    archive: str = e2e.ARCHIVE_GOOD
    # Changes the served files after the installer was signed.
    alter: Callable = None
    # "tmpfs" (space bytes), "fsize" (file-size limit) or "read-only".
    downloads: str = None
    space: int = SPACE_BYTES
    # The tmpfs holds the archiver pair the run places there besides space.
    space_for_archiver: bool = False
    app_read_only: bool = False
    # Puts what an earlier run left into the download directory; returns its path.
    left_before: Callable = None
    succeeds: bool = False
    # The installer is refused before the archiver runs.
    refused_unpacked: bool = False
    # Why the row cannot mean anything for the Windows program under Wine; None: it runs there too.
    not_on_windows: str = None


ROWS = [
    Fault("control: a good signed update", reaches=SIGNATURE, succeeds=True),
    Fault("server gone before the listing", server=None),
    Fault("connection cut in the listing", reaches=LISTING, server="cut"),
    Fault("connection cut in the installer", reaches=INSTALLER, server="cut"),
    Fault("installer body short of Content-Length", reaches=INSTALLER, server="short"),
    Fault("HTTP 500 for the listing", reaches=LISTING, nginx_extra="location = /files/ { return 500; }\n"),
    Fault("redirect loop on the listing", reaches=LISTING,
          nginx_extra="location = /files/ { return 302 /files/; }\n"),
    Fault("installer stalls (no bytes for 120 s)", reaches=INSTALLER, server="stall"),
    Fault("listing trickles (a byte every 2 s)", reaches=LISTING, server="trickle"),
    Fault("installer cut once, continued (206)", reaches=INSTALLER, server="cut-once+ranges", succeeds=True),
    Fault("installer cut once, ETag changed (200)", reaches=INSTALLER, server="cut-once+ranges+etag-changes",
          succeeds=True),
    Fault("installer cut once, 416 to the range", reaches=INSTALLER, server="cut-once+ranges+416", succeeds=True),
    Fault("installer cut once, no range support", reaches=INSTALLER, server="cut-once", succeeds=True),
    Fault("installer gzip-compressed unasked", reaches=INSTALLER, server="gzip"),
    Fault("download dir full (1 MiB tmpfs)", reaches=INSTALLER, downloads="tmpfs"),
    # Nothing announced: the body itself crosses the line.
    Fault("download dir full, installer of no length (1 MiB)", reaches=INSTALLER, server="no-length",
          downloads="tmpfs"),
    # The archive and the archiver fit, the unpacked payload does not.
    Fault("download dir full in the unpack (3 MiB + archiver)", reaches=SIGNATURE, downloads="tmpfs",
          space=3 * SPACE_BYTES, space_for_archiver=True),
    Fault("file-size limit 1 MiB (RLIMIT_FSIZE)", reaches=INSTALLER, downloads="fsize",
          not_on_windows="Windows has no file-size limit of a process; Wine's processes get the Unix one as SIGXFSZ"),
    Fault("download dir not writable", downloads="read-only"),
    # A per-machine install: the update goes ahead all the same.
    Fault("application dir not writable", reaches=SIGNATURE, app_read_only=True, succeeds=True),
    Fault("corrupt archive (signed)", reaches=SIGNATURE, archive=e2e.ARCHIVE_CORRUPT),
    Fault("archive without the product (signed)", reaches=SIGNATURE, archive=e2e.ARCHIVE_NO_PRODUCT),
    # Neither zip nor 7z: the archiver, left to guess, would inflate it whole.
    Fault("installer is gzip, not an archive (signed)", reaches=SIGNATURE, archive=e2e.ARCHIVE_GZIP,
          refused_unpacked=True),
    Fault('unsafe version "../../%s [x]"' % NEW, reaches=CHANGELIST, alter=unsafe_version),
    Fault("older version offered (3.0.9 over %s)" % OLD, reaches=CHANGELIST, alter=older_version),
    Fault("signature does not verify (altered)", reaches=SIGNATURE, alter=alter_installer),
    Fault("signature missing (404)", reaches=SIGNATURE, alter=remove_signature),
    # The next run removes it before its first request and updates as usual.
    Fault("an earlier run killed in the installer", reaches=SIGNATURE, left_before=killed_run, succeeds=True),
]


@dataclass
class Outcome:
    ended: str = ""
    boxes: str = ""
    seconds: str = ""
    left: str = ""
    outside: str = ""
    app: str = ""
    started: str = ""
    broken: str = ""


# ---------------------------------------------------------------- observing a run

def snapshot(top, skip):
    """Every path below top except skip and what it holds: kind, owner, mode,
    size, modification time and, for files, a hash of the content."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = [d for d in dirnames if os.path.join(dirpath, d) != skip]
        for name in [None] + dirnames + filenames:
            path = dirpath if name is None else os.path.join(dirpath, name)
            info = os.lstat(path)
            digest = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, top)] = (stat.S_IFMT(info.st_mode), info.st_uid, stat.S_IMODE(info.st_mode),
                                                 info.st_size, info.st_mtime_ns, digest)
    return state


def written(before, after):
    """Paths that changed, appeared or went, but for the support log."""
    log_dir = os.path.dirname(os.path.join(DATA_HOME, e2e.SUPPORT_LOG))
    allowed = {DATA_HOME, log_dir, os.path.join(DATA_HOME, e2e.SUPPORT_LOG)}
    return sorted(p for p in before.keys() | after.keys() if before.get(p) != after.get(p) and p not in allowed)


def drive(h, run):
    """Answers the run's windows until it ends: Yes to the prompt, OK to a
    message box, Escape to anything else but the progress dialog. Returns how
    the run ended and the windows it showed, in order."""
    shown, seen = [], set()
    deadline = time.monotonic() + RUN_BOUND_S
    while run.process.poll() is None:
        if time.monotonic() > deadline:
            h.stop_all()
            return "timed out after %d s" % RUN_BOUND_S, shown
        for window, title in h.visible_windows():
            if window in seen:
                continue
            seen.add(window)
            shown.append(BOX_NAMES.get(title, repr(title)))
            keys = {e2e.PROMPT_TITLE: ("Tab", "space"), e2e.ERROR_TITLE: ("Return",),
                    e2e.PROGRESS_TITLE: ()}.get(title, ("Escape",))
            try:
                if keys:
                    h.press(window, *keys)
            except subprocess.CalledProcessError:
                pass  # it closed by itself meanwhile
        time.sleep(0.1)
    code = run.process.returncode
    if code < 0:
        return "killed by %s" % signal.Signals(-code).name, shown
    return "exit %d" % code, shown


def short_names(names):
    shortened = []
    for name in names:
        parts = name.split(os.sep)
        # A run directory's random name says nothing: R stands for it.
        parts = ["R" if p.startswith(e2e.RUN_DIR_PREFIX) else p for p in parts]
        shortened.append(os.sep.join(parts).replace(BASE, "I").replace(PRODUCT.changelist, "CL"))
    return ", ".join(shortened) or "-"


def left_in(downloads):
    """What a run left in the download directory, a run directory's entries included."""
    left = []
    for name in sorted(os.listdir(downloads)):
        path = os.path.join(downloads, name)
        if not os.path.isdir(path):
            left.append(name)
        elif name.startswith(e2e.RUN_DIR_PREFIX) and os.listdir(path):
            left.extend(os.path.join(name, n) + ("/" if os.path.isdir(os.path.join(path, n)) else "")
                        for n in sorted(os.listdir(path)))
        else:
            left.append(name + "/")
    return left


# ---------------------------------------------------------------- one row

def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (SPACE_BYTES, SPACE_BYTES))


def archiver_bytes():
    pair = os.environ["UPDATER_ARCHIVER_DIR"]
    return sum(os.path.getsize(os.path.join(pair, name)) for name in ("7z", "7z.so"))


def run_row(fault):
    with e2e.Harness(PROGRAM, SUPPORT_DIR) as h:
        markers = h.path("markers")
        os.makedirs(markers)
        os.chmod(markers, 0o1777)  # the product may run as another user
        marker = os.path.join(markers, "started")
        box = h.path("box")
        app = e2e.make_app_dir(os.path.join(box, "app"), PROGRAM, PRODUCT, OLD, marker)
        downloads, cwd, home, data = (os.path.join(box, name) for name in ("downloads", "cwd", "home", DATA_HOME))
        for path in (downloads, cwd, home, data):
            os.makedirs(path)
        files = os.path.join(h.path("server"), "files")
        e2e.make_update_dir(h.path("server"), PRODUCT, NEW, marker, fault.archive, PAYLOAD_BYTES)
        if fault.alter:
            fault.alter(files)

        uid = preexec = None
        mounted = False
        read_only = None
        try:
            if fault.downloads == "tmpfs":
                space = fault.space + (archiver_bytes() if fault.space_for_archiver else 0)
                mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % space, "tmpfs",
                                        downloads], capture_output=True, text=True)
                if mount.returncode != 0:
                    reason = (mount.stderr.strip().splitlines() or ["exit %d" % mount.returncode])[0]
                    return Outcome(ended="not run: no tmpfs here (%s)" % reason)
                mounted = True
            elif fault.downloads == "fsize":
                preexec = limit_file_size
            if fault.downloads == "read-only" or fault.app_read_only:
                if os.geteuid() == 0:
                    # root writes anywhere: the run goes as nobody, who owns all but the one directory.
                    uid = NOBODY
                    for dirpath, dirnames, filenames in os.walk(box):
                        for path in [dirpath] + [os.path.join(dirpath, n) for n in filenames]:
                            os.lchown(path, NOBODY, NOBODY)
                read_only = downloads if fault.downloads == "read-only" else app
                os.chmod(read_only, 0o555)

            left_before = fault.left_before(downloads) if fault.left_before else None
            before = snapshot(box, downloads)
            if fault.server == "nginx":
                h.start_server(h.path("server"), server_extra=fault.nginx_extra)
            elif fault.server:
                h.start_own_server([sys.executable, os.path.join(HERE, "fault_server.py"), h.path("server"),
                                    str(e2e.TEST_PORT), h.path("requests.log"), fault.server, fault.reaches],
                                   h.path("requests.log"))
            else:
                h.wait_port_free()
            h.start_display()

            started_at = time.monotonic()
            run = h.start_updater(app, downloads, cwd, uid=uid, home=home, preexec_fn=preexec, data_home=data)
            ended, shown = drive(h, run)
            seconds = time.monotonic() - started_at
            # Started detached: its record may come a moment after the run ended.
            record = e2e.wait_for_marker(marker, timeout=10 if fault.succeeds else 2)
            outside = written(before, snapshot(box, downloads))
            left = left_in(downloads)
            run_dirs = e2e.run_dirs(downloads)
            requested = h.requested_paths()
            log = run.log()
            support_log = run.support_log()
        finally:
            if mounted:
                subprocess.run(["umount", "-l", downloads], check=True)
            if read_only:
                os.chmod(read_only, 0o755)  # so that the work directory can be removed

    program = record["program"] if record else None
    return judge(fault, box, ended, shown, seconds, record, program, outside, left, run_dirs,
                 left_before, requested, log, support_log)


def judge(fault, box, ended, shown, seconds, record, program, outside, left, run_dirs, left_before, requested, log,
          support_log):
    """The row's outcome and whether it kept the rule. box holds the row's
    app/, downloads/ and the rest, record is the started product's record (or
    None), program the path it was started from as a path of this system,
    outside what was written outside the download directory, left what the
    download directory holds, run_dirs the run directories in it, requested
    the paths the server was asked for."""
    out = Outcome(ended=ended, boxes=" > ".join(shown) or "-", seconds="%.1f" % seconds, left=short_names(left))
    out.outside = ", ".join(outside) or "no"
    app_changes = [p for p in outside if p == "app" or p.startswith("app" + os.sep)]
    out.app = ", ".join(app_changes) or "no"
    if record:
        out.started = "%s %s from %s" % (record["product"], record["version"],
                                         short_names([os.path.relpath(program, box)]))
    else:
        out.started = "no"

    broken = []
    if not ended.startswith("exit"):
        broken.append(ended)
    if outside:
        broken.append("wrote outside the download dir")
    expected_program = os.path.join(run_dirs[0], BASE, PRODUCT.exe) if len(run_dirs) == 1 else None
    if fault.succeeds and not (record and record["version"] == NEW and program == expected_program):
        broken.append("the new product did not start")
    if not fault.succeeds and record:
        broken.append("a product started")
    if left_before and left_before in run_dirs:
        broken.append("an earlier run's directory left")
    if fault.refused_unpacked and e2e.STEP_PREFIX + "unpack started" in log:
        broken.append("the archiver ran")
    if fault.refused_unpacked and BOX_NAMES[e2e.ERROR_TITLE] not in shown:
        broken.append("no error box")
    if fault.reaches and fault.reaches not in requested:
        broken.append("never requested %s" % fault.reaches)
    if e2e.SUPPORT_LOG_RUN_MARKER not in support_log:
        broken.append("no support log")
    out.broken = "; ".join(broken)
    if broken:
        sys.stderr.write("--- %s: %s\nrequests: %s\nupdater log:\n%s\n" % (fault.name, out.broken, requested, log))
    return out


# ---------------------------------------------------------------- the table

COLUMNS = [("Fault", None), ("Ended", "ended"), ("Windows", "boxes"), ("s", "seconds"),
           ("Left in download dir", "left"), ("Written outside", "outside"), ("App dir changed", "app"),
           ("Product started", "started"), ("Rule", None)]


def print_table(rows):
    cells = [[title for title, _ in COLUMNS]]
    for fault, out in rows:
        if out.ended.startswith("not run"):
            cells.append([fault.name, out.ended])
        else:
            cells.append([fault.name] + [getattr(out, attr) for _, attr in COLUMNS[1:-1]]
                         + ["BROKEN: " + out.broken if out.broken else "kept"])
    # A row that did not run says why across the columns.
    widths = [max(len(row[i]) for row in cells if len(row) == len(COLUMNS)) for i in range(len(COLUMNS))]
    for n, row in enumerate(cells):
        print(" | ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
        if n == 0:
            print("-+-".join("-" * w for w in widths))
    print()
    print("I = %s, CL = %s, R = the run's private directory; paths outside are relative to the directory holding app/, cwd/, home/ and downloads/."
          % (BASE, PRODUCT.changelist))


def main(name_part):
    rows = []
    for fault in [f for f in ROWS if name_part in f.name]:
        print("running: %s" % fault.name, file=sys.stderr, flush=True)
        rows.append((fault, run_row(fault)))
    print_table(rows)
    broken = [fault.name for fault, out in rows if out.broken]
    not_run = [fault.name for fault, out in rows if out.ended.startswith("not run")]
    print("%d rows, %d kept the rule, %d broke it, %d not run."
          % (len(rows), len(rows) - len(broken) - len(not_run), len(broken), len(not_run)))
    return 1 if broken else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or "UPDATER_ARCHIVER_DIR" not in os.environ:
        sys.exit(__doc__)
    PROGRAM, SUPPORT_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
    sys.exit(main(sys.argv[3] if len(sys.argv) == 4 else ""))
