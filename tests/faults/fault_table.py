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
  row, a good signed update, the rows whose installer transfer is cut once
  and then continued or started over, and the rows whose update from blocks
  ends in an install (from blocks or from the whole installer) must start the
  new product, and no other row may start anything;
- the per-user cache (outside the box, XDG_CACHE_HOME) holds the product's
  seed only together with its facts, and nothing half-copied; on a volume
  without room for the new archive it keeps no seed and its free reserve.
The rows of an update from blocks (a seed planted in the cache, a block index
beside the installer) must say in the support log why the run went their way;
one that gives up the blocks must have fetched the whole installer, and one
that cancels must not have asked for the installer. A row that cancels must
end within CANCEL_BOUND_S seconds of the Cancel. A row with a bound of its own
must end within it.
A row whose run never made the request its fault sits on has tested nothing
and counts as broken too. Exit status 1 when any row breaks the rule.
"""

import hashlib
import os
import resource
import stat
import struct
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
INDEX = INSTALLER + ".blocks"
DATA_HOME = "data"
NOBODY = 65534
# The installer is twice what the full-disk rows leave room for, as a rule.
SPACE_BYTES = 1024 * 1024
PAYLOAD_BYTES = 2 * SPACE_BYTES
# The program's caps on a block index (rules/block_index.h).
MAX_BLOCK_COUNT = 128 * 1024
MIN_BLOCK_SIZE, MAX_BLOCK_SIZE = 4 * 1024, 16 * 1024 * 1024
# The product's seed and its facts in the per-user cache (XDG_CACHE_HOME/updater/).
CACHE_DIR = "updater"
SEED = "seed-" + PRODUCT.installer_base("").rstrip("_")
SEED_FACTS = SEED + "-facts"
MAX_INDEX_BYTES = 88 + 24 * MAX_BLOCK_COUNT
# A seed the search takes seconds for.
SEARCHED_LONG_BYTES = 4 << 30
# Cancel ends a run within this, whatever it was doing.
CANCEL_BOUND_S = 2
# updater-test's total limit of a request nothing on screen shows.
TOTAL_LIMIT_S = 15
DISK_FULL_BOX = "Error: The disk is full"
NO_SEED_ON_WINDOWS = "the Wine runs plant no seed in the per-user cache nor publish a block index"
BOX_NAMES = {e2e.PROMPT_TITLE: "prompt", e2e.PROGRESS_TITLE: "progress", e2e.ERROR_TITLE: "Error"}


# ---------------------------------------------------------------- changes to the served files

def unsafe_version(files):
    with open(os.path.join(files, PRODUCT.changelist), "w") as f:
        f.write("../../%s [x]\n- climbs out of the download directory\n" % NEW)
    e2e.sign_changelist(files, PRODUCT)


def older_version(files):
    # A genuine, signed older release offered again, its changelist signed as current.
    with open(os.path.join(files, PRODUCT.changelist), "w") as f:
        f.write("3.0.9 [old]\n- an earlier release\n")
    e2e.sign_changelist(files, PRODUCT)


def alter_installer(files):
    with open(os.path.join(files, BASE + ".exe"), "ab") as f:
        f.write(b"appended after signing")


def remove_signature(files):
    os.remove(os.path.join(files, BASE + ".exe.minisig"))


# ---------------------------------------------------------------- seeds and block indexes

def plant_seed(cache_home, seed):
    """seed as the product's seed in the per-user cache, with its facts, as a
    good install leaves it. seed: its bytes, or a number of zero bytes (a
    sparse file, which takes no room)."""
    cache = os.path.join(cache_home, CACHE_DIR)
    os.makedirs(cache, mode=0o700, exist_ok=True)
    digest = hashlib.blake2b()
    with open(os.path.join(cache, SEED), "wb") as f:
        if isinstance(seed, int):
            f.truncate(seed)
            zeros = bytes(16 * 1024 * 1024)
            for at in range(0, seed, len(zeros)):
                digest.update(zeros[:seed - at])
        else:
            f.write(seed)
            digest.update(seed)
    length = seed if isinstance(seed, int) else len(seed)
    with open(os.path.join(cache, SEED_FACTS), "w") as f:
        f.write("length %d\nblake2b %s\n" % (length, digest.hexdigest()))


def first_half(archive):
    """An older archive that shares the new one's first half."""
    return archive[:len(archive) // 2]


def one_block_changed(archive):
    """An older archive of the same length: all but one block of the new one."""
    middle = len(archive) // 2
    return archive[:middle] + bytes(b ^ 0xFF for b in archive[middle:middle + 4096]) + archive[middle + 4096:]


def zeros_past_a_block(archive):
    """Zeros a little longer than the largest block: every window of that size
    looks the same."""
    return MAX_BLOCK_SIZE + 64 * 1024


def zeros_to_search_long(archive):
    """Zeros that hold no block of a random archive: the search goes through
    all of them, seconds."""
    return SEARCHED_LONG_BYTES


def index_past_cap(archive):
    """Twice the blocks an index may list, each of them there (6 MiB)."""
    blocks = 2 * MAX_BLOCK_COUNT
    return e2e.block_index_header(MIN_BLOCK_SIZE, blocks * MIN_BLOCK_SIZE, bytes(64)) + bytes(24 * blocks)


def index_header_past_cap(archive):
    """A header that announces twice the blocks an index may list, and no block."""
    return e2e.block_index_header(MIN_BLOCK_SIZE, 2 * MAX_BLOCK_COUNT * MIN_BLOCK_SIZE, bytes(64))


def index_weak_everywhere(archive):
    """One block of the largest size whose weak checksum every window of zeros
    has (0) and whose strong hash none has: each window of such a seed costs a
    strong hash of 16 MiB."""
    return (e2e.block_index_header(MAX_BLOCK_SIZE, MAX_BLOCK_SIZE, bytes(64)) + struct.pack("<Q", 0)
            + b"\xff" * 16)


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
    # An update from blocks: the seed planted in the run's per-user cache (as
    # plant_seed takes it) and the block index published beside the
    # installer, each made from the served archive's bytes.
    seed: Callable = None
    index: Callable = None
    # The per-user cache on a tmpfs of this many bytes.
    cache_space: int = None
    # Cancel (Escape) on the progress dialog this many seconds after it shows.
    cancel_after_s: float = None
    # The run gives up the blocks and fetches the whole installer.
    falls_back: bool = False
    # What the support log must hold: why the run went the way the row is about.
    logged: tuple = ()
    # The row's own bound on the run's length.
    bound_s: int = RUN_BOUND_S
    succeeds: bool = False
    # The installer is refused before the archiver runs.
    refused_unpacked: bool = False
    # Why the row does not run with the Windows program under Wine; None: it runs there too.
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
    # Half the installer is written and hashed, the rest never comes.
    Fault("Cancel in the installer transfer", reaches=INSTALLER, server="stall", cancel_after_s=0.5),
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
    # Updates from blocks: a seed in the per-user cache, the installer's block
    # index beside it. A guard on the way sends the run to the whole installer.
    Fault("block index past the cap (6 MiB)", reaches=INDEX, seed=first_half, index=index_past_cap, falls_back=True,
          succeeds=True, logged=("is larger than %d bytes" % MAX_INDEX_BYTES,), not_on_windows=NO_SEED_ON_WINDOWS),
    # Nothing announced: the body itself crosses the cap.
    Fault("block index past the cap, of no length", reaches=INDEX, server="no-length", seed=first_half,
          index=index_past_cap, falls_back=True, succeeds=True, logged=("is larger than %d bytes" % MAX_INDEX_BYTES,),
          not_on_windows=NO_SEED_ON_WINDOWS),
    Fault("block index header past the cap (88 bytes)", reaches=INDEX, seed=first_half, index=index_header_past_cap,
          falls_back=True, succeeds=True, logged=("more than the %d blocks an index may list" % MAX_BLOCK_COUNT,),
          not_on_windows=NO_SEED_ON_WINDOWS),
    # Within the idle limit: only the index's total limit ends it.
    Fault("block index trickles (a byte every 2 s)", reaches=INDEX, server="trickle", seed=first_half,
          index=e2e.block_index, falls_back=True, succeeds=True, bound_s=TOTAL_LIMIT_S + 15,
          logged=("Not complete %d seconds after the request" % TOTAL_LIMIT_S,), not_on_windows=NO_SEED_ON_WINDOWS),
    # The index fits in memory, the archive put together from the seed does
    # not fit on the disk, and neither does the whole installer.
    Fault("download dir full for the archive from blocks (1 MiB tmpfs)", reaches=INDEX, downloads="tmpfs",
          seed=one_block_changed, index=e2e.block_index, falls_back=True, logged=("bytes to write", DISK_FULL_BOX),
          not_on_windows=NO_SEED_ON_WINDOWS),
    # The disk has room: the archive's writing itself fails halfway.
    Fault("file-size limit 1 MiB in the archive from blocks", reaches=INDEX, downloads="fsize", seed=one_block_changed,
          index=e2e.block_index, falls_back=True, logged=("the archive could not be written",),
          not_on_windows=NO_SEED_ON_WINDOWS),
    # The strong hashes of windows that match weak checksums only are bounded
    # in bytes: a few of 16 MiB, not a thousand.
    Fault("seed search given up (16 MiB windows, weak matches)", reaches=INDEX, seed=zeros_past_a_block,
          index=index_weak_everywhere, falls_back=True, succeeds=True, bound_s=20, logged=("given up",),
          not_on_windows=NO_SEED_ON_WINDOWS),
    Fault("Cancel in the seed search (%d GiB seed)" % (SEARCHED_LONG_BYTES >> 30), reaches=INDEX,
          seed=zeros_to_search_long, index=e2e.block_index, cancel_after_s=0.5, not_on_windows=NO_SEED_ON_WINDOWS),
    # Installed from blocks; the seed's cache is on another volume with less
    # room than the new archive, the old seed included.
    Fault("new seed does not fit the cache (1.5 MiB tmpfs)", reaches=INDEX, seed=first_half, index=e2e.block_index,
          cache_space=3 * SPACE_BYTES // 2, succeeds=True, logged=("Installer from blocks", "No seed kept"),
          not_on_windows=NO_SEED_ON_WINDOWS),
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
    cache: str = ""
    broken: str = ""


@dataclass
class CacheState:
    """What the per-user cache holds after a run, and its volume's free and total bytes."""
    names: list
    free: int
    total: int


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


def drive(h, run, cancel_after_s=None):
    """Answers the run's windows until it ends: Yes to the prompt, OK to a
    message box, Escape to anything else but the progress dialog, and to that
    too cancel_after_s seconds after it showed, when given. Returns how the run
    ended, the windows it showed, in order, and the seconds from the Cancel to
    the end (None without one)."""
    shown, seen = [], set()
    deadline = time.monotonic() + RUN_BOUND_S
    progress = progress_at = cancelled_at = None
    while run.process.poll() is None:
        if time.monotonic() > deadline:
            h.stop_all()
            return "timed out after %d s" % RUN_BOUND_S, shown, None
        if progress and cancelled_at is None and time.monotonic() >= progress_at + cancel_after_s:
            try:
                h.press(progress, "Escape")
            except subprocess.CalledProcessError:
                pass  # it closed by itself meanwhile
            cancelled_at = time.monotonic()
            # Waited for here, not between looks at the windows, so the time it took is exact.
            try:
                run.process.wait(timeout=5 * CANCEL_BOUND_S)
            except subprocess.TimeoutExpired:
                pass
            continue
        for window, title in h.visible_windows():
            if window in seen:
                continue
            seen.add(window)
            shown.append(BOX_NAMES.get(title, repr(title)))
            if title == e2e.PROGRESS_TITLE and cancel_after_s is not None and progress is None:
                progress, progress_at = window, time.monotonic()
            keys = {e2e.PROMPT_TITLE: ("Tab", "space"), e2e.ERROR_TITLE: ("Return",),
                    e2e.PROGRESS_TITLE: ()}.get(title, ("Escape",))
            try:
                if keys:
                    h.press(window, *keys)
            except subprocess.CalledProcessError:
                pass  # it closed by itself meanwhile
        time.sleep(0.1)
    after_cancel = None if cancelled_at is None else time.monotonic() - cancelled_at
    return e2e.describe_exit(run.process.returncode), shown, after_cancel


def short_names(names):
    shortened = []
    for name in names:
        parts = name.split(os.sep)
        # A run directory's random name says nothing: R stands for it.
        parts = ["R" if p.startswith(e2e.RUN_DIR_PREFIX) else p for p in parts]
        shortened.append(os.sep.join(parts).replace(BASE, "I").replace(PRODUCT.changelist, "CL"))
    return ", ".join(shortened) or "-"


def cache_state(cache_home):
    cache = os.path.join(cache_home, CACHE_DIR)
    names = sorted(os.listdir(cache)) if os.path.isdir(cache) else []
    volume = os.statvfs(cache_home)
    return CacheState(names, volume.f_bavail * volume.f_frsize, volume.f_blocks * volume.f_frsize)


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


def mount_tmpfs(path, space):
    """Why a tmpfs of space bytes could not be mounted on path; None when it was."""
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % space, "tmpfs", path],
                           capture_output=True, text=True)
    if mount.returncode == 0:
        return None
    return (mount.stderr.strip().splitlines() or ["exit %d" % mount.returncode])[0]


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
        # Outside the box: a good install keeps its archive there as the next seed.
        cache_home = h.path("cache")
        os.makedirs(cache_home)
        files = os.path.join(h.path("server"), "files")
        installer = e2e.make_update_dir(h.path("server"), PRODUCT, NEW, marker, fault.archive, PAYLOAD_BYTES)
        with open(installer, "rb") as f:
            archive = f.read()
        if fault.index:
            with open(installer + ".blocks", "wb") as f:
                f.write(fault.index(archive))
        if fault.alter:
            fault.alter(files)

        uid = preexec = None
        mounted = []
        read_only = None
        try:
            tmpfs = {}
            if fault.downloads == "tmpfs":
                tmpfs[downloads] = fault.space + (archiver_bytes() if fault.space_for_archiver else 0)
            if fault.cache_space:
                tmpfs[cache_home] = fault.cache_space
            for path, space in tmpfs.items():
                reason = mount_tmpfs(path, space)
                if reason:
                    return Outcome(ended="not run: no tmpfs here (%s)" % reason)
                mounted.append(path)
            if fault.downloads == "fsize":
                preexec = limit_file_size
            if fault.seed:
                plant_seed(cache_home, fault.seed(archive))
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
            run = h.start_updater(app, downloads, cwd, uid=uid, home=home, preexec_fn=preexec, data_home=data,
                                  cache_home=cache_home)
            ended, shown, after_cancel = drive(h, run, fault.cancel_after_s)
            seconds = time.monotonic() - started_at
            # Started detached: its record may come a moment after the run ended.
            record = e2e.wait_for_marker(marker, timeout=10 if fault.succeeds else 2)
            outside = written(before, snapshot(box, downloads))
            left = left_in(downloads)
            run_dirs = e2e.run_dirs(downloads)
            requests = h.requests()
            log = run.log()
            support_log = run.support_log()
            cache = cache_state(cache_home)
        finally:
            for path in mounted:
                subprocess.run(["umount", "-l", path], check=True)
            if read_only:
                os.chmod(read_only, 0o755)  # so that the work directory can be removed

        program = record["program"] if record else None
        out = judge(fault, box, ended, shown, seconds, record, program, outside, left, run_dirs,
                    left_before, [path for path, _ in requests], log, support_log, requests=requests,
                    after_cancel_s=after_cancel, cache=cache)
        if out.broken:
            sys.stderr.write("%s\n" % h.display_state())
            h.keep_logs()
        return out


def seed_names(names):
    """The cache's entries but the check's own (listing-…, changelist-…, changelistsig-…, trust-…), the
    seed's name short."""
    return [n.replace(SEED, "S") for n in names
            if not n.startswith(("listing-", "changelist-", "changelistsig-", "trust-"))]


def judge(fault, box, ended, shown, seconds, record, program, outside, left, run_dirs, left_before, requested, log,
          support_log, requests=None, after_cancel_s=None, cache=None):
    """The row's outcome and whether it kept the rule. box holds the row's
    app/, downloads/ and the rest, record is the started product's record (or
    None), program the path it was started from as a path of this system,
    outside what was written outside the download directory, left what the
    download directory holds, run_dirs the run directories in it, requested
    the paths the server was asked for, requests those with the statuses
    answered, after_cancel_s the seconds from Cancel to the end, cache the
    per-user cache after the run (a CacheState)."""
    out = Outcome(ended=ended, boxes=" > ".join(shown) or "-", seconds="%.1f" % seconds, left=short_names(left))
    out.outside = ", ".join(outside) or "no"
    app_changes = [p for p in outside if p == "app" or p.startswith("app" + os.sep)]
    out.app = ", ".join(app_changes) or "no"
    if record:
        out.started = "%s %s from %s" % (record["product"], record["version"],
                                         short_names([os.path.relpath(program, box)]))
    else:
        out.started = "no"
    if cache:
        out.cache = ", ".join(seed_names(cache.names)) or "-"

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
    if seconds > fault.bound_s:
        broken.append("took longer than %d s" % fault.bound_s)
    broken.extend("no %r in the support log" % text for text in fault.logged if text not in support_log)
    if fault.falls_back and requests is not None and (INSTALLER, "200") not in requests:
        broken.append("never fetched the whole installer")
    if fault.cancel_after_s is not None:
        if after_cancel_s is None:
            broken.append("no Cancel: the run ended first")
        elif after_cancel_s > CANCEL_BOUND_S:
            broken.append("ended %.1f s after Cancel" % after_cancel_s)
        if fault.seed and INSTALLER in requested:
            broken.append("requested the installer")
    if cache:
        # The seed and its facts go together; nothing half-copied stays.
        seed_files = seed_names(cache.names)
        if fault.cache_space and seed_files:
            broken.append("a seed kept in a cache without room for it")
        elif seed_files not in ([], ["S", "S-facts"]):
            broken.append("left in the cache: %s" % ", ".join(seed_files))
        # The program keeps 5 % of a small volume free.
        if fault.cache_space and cache.free < cache.total // 20:
            broken.append("the cache's disk filled (%d of %d bytes free)" % (cache.free, cache.total))
    out.broken = "; ".join(broken)
    if broken:
        sys.stderr.write("--- %s: %s\nrequests: %s\nupdater log:\n%s\n" % (fault.name, out.broken, requested, log))
    return out


# ---------------------------------------------------------------- the table

COLUMNS = [("Fault", None), ("Ended", "ended"), ("Windows", "boxes"), ("s", "seconds"),
           ("Left in download dir", "left"), ("Written outside", "outside"), ("App dir changed", "app"),
           ("Product started", "started"), ("Seed in cache", "cache"), ("Rule", None)]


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
    print("I = %s, CL = %s, R = the run's private directory, S = %s; paths outside are relative to the directory holding app/, cwd/, home/ and downloads/."
          % (BASE, PRODUCT.changelist, SEED))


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
