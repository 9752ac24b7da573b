#!/usr/bin/env python3
"""Runs the built updater beside the tools a user would pick instead, on
127.0.0.1, and prints medians and ratios.

Usage: side_by_side.py [--loaded | --line=RATE | --blocks | --cap] BUILD_DIR REPO_DIR

--loaded (or BENCH_LOADED=1): two busy loops run pinned to CPUs 0 and 1 for
the whole run, and only the download rows are taken (p90 time against curl's
p90 in the same rounds, the largest peak-memory growth in any round);
BENCH_RUNS defaults to 10 there.

--line=RATE (or BENCH_LINE=RATE, nginx's limit_rate syntax, e.g. 12500k for
100 Mbit/s): the installer is served on a line held to that rate, and only the
rows that are about what a line costs are taken: the next run after one killed
at 90 %, and an update from blocks, each against a whole update on the same
line. BENCH_RUNS defaults to 3.

--blocks (or BENCH_BLOCKS=1): only the update from blocks against a whole
update, at loopback speed, with the method of the quiet rows.

--cap (or BENCH_CAP=1): only the administrator's cap on the rate, a 20 MiB
update by updater-bench-capped (its policy file MaximumDownloadKBps=1024)
against the same update by updater-bench, with the method of the quiet rows.

The update from blocks: a 1 GiB zip of 100 entries and its next release with 2
entries changed, each with its block index; the program holds the first as its
seed (placed in its cache before the run, as an install leaves it) and fetches
the second, against a whole update of the second with the same seed in place
and a listing that names no block index.

Whole-program runs: updater-bench (base URL http://127.0.0.1:<port>/files/)
under Xvfb, served by nginx, both started and stopped by the whole-program
test harness (tests/support/updater_harness.py, found through PYTHONPATH),
wrapped in /usr/bin/time -v for its peak resident memory. Its debug stream carries
%{time boot} stamps (CLOCK_MONOTONIC, the clock of time.monotonic()), so the
phases are read from the program's own messages. Windows appearing on screen
are seen as MapNotify events of the root window (xev); the prompt is answered
Yes with xdotool.

Against noise, by method only (the driver changes no system setting): each
pair alternates which side runs first, every side starts with the disk synced,
and no side's work on an archive starts until BENCH_SETTLE seconds (default 3)
after the previous side's files were deleted, so the memory that side freed is
in the same state for both (the program's start and prompt happen inside that
wait). Rows are medians, printed with min-max and the interquartile range; a
timed row whose interquartile range on either side is over 5 % of its median
gets its pairs run again, a round at a time, up to BENCH_EXTRA more rounds
(default BENCH_RUNS).
"""

import hashlib
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import queue
import time

from updater_harness import Harness, sign_changelist

LOADED = "--loaded" in sys.argv[1:] or os.environ.get("BENCH_LOADED", "") not in ("", "0")
LINE = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--line=")), os.environ.get("BENCH_LINE", ""))
BLOCKS_ONLY = not LOADED and ("--blocks" in sys.argv[1:] or os.environ.get("BENCH_BLOCKS", "") not in ("", "0"))
CAP_ONLY = not LOADED and ("--cap" in sys.argv[1:] or os.environ.get("BENCH_CAP", "") not in ("", "0"))
RUNS = int(os.environ.get("BENCH_RUNS", "10" if LOADED else "3" if LINE else "7"))
MIB = 1024 * 1024

SMALL = ("9.10", 10 * MIB)
LARGE = ("9.1024", 1024 * MIB)
MANY = ("9.200", 200 * MIB)
# The capped update: at CAP_KBPS KB/s its archive takes CAPPED[1] / 1024 / CAP_KBPS s.
CAPPED = ("9.20", 20 * MIB)
CAP_KBPS = 1024
MANY_FILE_SIZE = 64 * 1024
# The release a seed holds, and the next one with BLOCK_CHANGED of its BLOCK_ENTRIES entries changed.
BLOCK_OLD = ("9.1100", 1024 * MIB)
BLOCK_NEW = ("9.1101", 1024 * MIB)
BLOCK_ENTRIES = 100
BLOCK_CHANGED = (17, 63)
# The seed's name in the program's cache (cache/seed_cache.h) and its facts beside it.
SEED_NAME = "seed-KELVANTIR_Installer_Ver"
UNPACK_PAIRS = 4
# Between the host's passes over freed memory here (2 s after a free, then
# every 2 s), so a side does not start on one side of a pass or the other by chance.
SETTLE = float(os.environ.get("BENCH_SETTLE", "3"))
# A timed row whose interquartile range on either side exceeds this share of
# its median is run again; the extra rounds stop at EXTRA.
NOISY = 0.05
EXTRA = int(os.environ.get("BENCH_EXTRA", str(RUNS)))

INSTALLER_STEM = "KELVANTIR_Installer_Ver_"
CHANGELIST = "KELVANTIR_Changelist.txt"
# The program's step lines, "step: <name>[ <detail>]" (bench/README.md), by name.
STEP_PREFIX = "step: "
STEPS = ("installer saved", "signature saved", "signature verified", "unpack started", "unpacked")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def read_steps(messages):
    """(time, detail) of each step line among the (time, message) pairs, by its
    name; no other message counts."""
    steps = {}
    for t, msg in messages:
        if not msg.startswith(STEP_PREFIX):
            continue
        rest = msg[len(STEP_PREFIX):]
        name = next((n for n in STEPS if rest == n or rest.startswith(n + " ")), None)
        if name:
            steps[name] = (t, rest[len(name) + 1:])
    return steps


class MapWatcher:
    """Timestamps every window mapped on the display (MapNotify on the root)."""

    def __init__(self, display):
        self.events = queue.Queue()
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-display", display, "-root", "-event", "substructure"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = None
        for line in self.proc.stdout:
            if line.startswith("MapNotify event"):
                pending = time.monotonic()
            elif pending is not None:
                m = re.search(r"window (0x[0-9a-f]+)", line.split("event")[-1])
                self.events.put((pending, int(m.group(1), 16) if m else 0))
                pending = None

    def drain(self):
        while not self.events.empty():
            self.events.get_nowait()

    def next_map(self, limit=30.0):
        return self.events.get(timeout=limit)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Bench:
    def __init__(self, build, repo):
        self.build = os.path.abspath(build)
        self.repo = os.path.abspath(repo)
        self.data = os.path.join(self.build, "bench-data")
        self.www = os.path.join(self.data, "www")
        self.files = os.path.join(self.www, "files")
        self.app = os.path.join(self.data, "app")
        self.scratch = os.path.join(self.data, "scratch")
        # The program's per-user cache: the kept listing and changelist, and the seed.
        self.cache = os.path.join(self.scratch, "cache")
        # Named after the program, as the toolkit names the cache location.
        self.seed_cache = os.path.join(self.cache, "updater-bench")
        self.port = int(self._cache_value("UPDATER_BENCH_PORT"))
        # The archiver compiled into the program, which places it only in its own run directory.
        self.archiver = os.path.join(self._cache_value("UPDATER_ARCHIVER_DIR"), "7z")
        self.base = "http://127.0.0.1:%d/files/" % self.port
        self.results = {}
        # Peak RSS by round, so the memory row compares runs of the same round.
        self.rss = {"small": {}, "large": {}}
        # When the previous side's files were gone and the disk synced.
        self.mark = time.monotonic()
        self.lead_ins = []

    def _cache_value(self, name):
        with open(os.path.join(self.build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
        raise RuntimeError("%s not in the CMake cache" % name)

    # ---- files -------------------------------------------------------------

    def make_archive(self, version, payload_files, payload_size, changed=None):
        """Signed archive of the product and payload_files random files; with
        changed, the stage of the previous call is kept and only the files
        numbered in it are written anew (a next release)."""
        target = os.path.join(self.files, INSTALLER_STEM + version + ".exe")
        stage = os.path.join(self.data, "stage")
        if changed is None:
            shutil.rmtree(stage, ignore_errors=True)
            os.makedirs(stage)
            write_product_exe(os.path.join(stage, "KELVANTIR.exe"))
        per_file = payload_size // payload_files
        for i in range(payload_files) if changed is None else changed:
            sub = os.path.join(stage, "data", "d%02d" % (i % 32)) if payload_files > 1 else stage
            os.makedirs(sub, exist_ok=True)
            with open(os.path.join(sub, "f%05d.bin" % i), "wb") as out:
                left = per_file
                while left:
                    chunk = min(left, 16 * MIB)
                    out.write(os.urandom(chunk))
                    left -= chunk
        zip_path = os.path.join(self.data, "stage-%s.zip" % version)
        subprocess.run(["7z", "a", "-tzip", "-mx0", zip_path, "."], cwd=stage, check=True,
                       stdout=subprocess.DEVNULL)
        os.replace(zip_path, target)
        subprocess.run(["minisign", "-S", "-s", self.bench_key(), "-m", target], check=True,
                       stdout=subprocess.DEVNULL)
        return target

    def make_block_releases(self):
        """The seed's release (kept beside files/, as an install leaves it) and the
        next one with its block index on the server."""
        old = self.make_archive(BLOCK_OLD[0], BLOCK_ENTRIES, BLOCK_OLD[1])
        new = self.make_archive(BLOCK_NEW[0], BLOCK_ENTRIES, BLOCK_NEW[1], changed=BLOCK_CHANGED)
        shutil.rmtree(os.path.join(self.data, "stage"))
        self.seed_source = os.path.join(self.data, "seed.zip")
        os.replace(old, self.seed_source)
        os.remove(old + ".minisig")
        digest = hashlib.blake2b()
        with open(self.seed_source, "rb") as f:
            for chunk in iter(lambda: f.read(16 * MIB), b""):
                digest.update(chunk)
        self.seed_facts = "length %d\nblake2b %s\n" % (os.path.getsize(self.seed_source), digest.hexdigest())
        subprocess.run([os.path.join(self.build, "bench", "block-index-file"), new], check=True)

    def place_seed(self, present):
        """The program's seed: the older release with its facts, or none."""
        for name in (SEED_NAME, SEED_NAME + "-facts"):
            path = os.path.join(self.seed_cache, name)
            if os.path.exists(path):
                os.remove(path)
        if present:
            os.makedirs(self.seed_cache, mode=0o700, exist_ok=True)
            shutil.copyfile(self.seed_source, os.path.join(self.seed_cache, SEED_NAME))
            with open(os.path.join(self.seed_cache, SEED_NAME + "-facts"), "w") as f:
                f.write(self.seed_facts)

    def prepare(self):
        shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.files)
        os.makedirs(self.app)
        os.makedirs(self.scratch)
        log("generating archives in", self.files)
        if CAP_ONLY or not (BLOCKS_ONLY or LOADED or LINE):
            self.make_archive(CAPPED[0], 1, CAPPED[1])
            self.write_cap_policy()
        if not (BLOCKS_ONLY or CAP_ONLY):
            self.make_archive(SMALL[0], 1, SMALL[1])
            self.make_archive(LARGE[0], 1, LARGE[1])
            self.make_archive(MANY[0], MANY[1] // MANY_FILE_SIZE, MANY[1])
        if not (LOADED or CAP_ONLY):
            self.make_block_releases()
        # The app directory: the program (copied, its directory is where it
        # looks), the product it updates and the installed version.
        for program in ("updater-bench", "updater-bench-capped"):
            shutil.copy2(os.path.join(self.build, "bench", program), self.app)
        write_product_exe(os.path.join(self.app, "KELVANTIR.exe"))
        with open(os.path.join(self.app, "changelist.txt"), "w") as f:
            f.write("9.0 [installed]\nfirst release\n")

    def write_cap_policy(self):
        """updater-bench-capped's policy file (bench/CMakeLists.txt), as an administrator's:
        no one else may write it or its directory."""
        path = os.path.join(self.build, "bench", "cap-policy", "policy.ini")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.chmod(os.path.dirname(path), 0o755)
        with open(path, "w") as f:
            f.write("MaximumDownloadKBps=%d\n" % CAP_KBPS)
        os.chmod(path, 0o644)

    def bench_key(self):
        return os.path.join(self.build, "bench", "signing", "bench.key")

    def offer(self, version):
        with open(os.path.join(self.files, CHANGELIST), "w") as f:
            f.write("%s [bench]\nwhat changed\n" % version)
        # The program takes only a changelist signed as current for its product.
        sign_changelist(self.files, "KELVANTIR", key=self.bench_key())

    # ---- servers -----------------------------------------------------------

    def start_servers(self, harness):
        self.h = harness
        self.h.start_server(self.www, rate_limit=LINE or None, port=self.port)
        if not LOADED:
            # The server is not what is measured. Left to the scheduler, where
            # it ran moved curl's own 1 GiB download between 1.1 and 1.7 s here;
            # on one processor it stays within 1.2-1.45 s, for either client.
            with open(os.path.join(self.h.path("nginx"), "nginx.pid")) as f:
                os.sched_setaffinity(int(f.read()), {0})
        self.display = self.h.start_display(size="1280x1024x24")
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.maps = MapWatcher(self.display)
        time.sleep(0.3)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=True).stdout

    # ---- one whole-program run ---------------------------------------------

    def settle(self):
        """Waits until the previous side has been over for SETTLE seconds."""
        delay = self.mark + SETTLE - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def run_updater(self, version, settle=True, kill_at=None, fresh=True, program="updater-bench"):
        """One update from start to end. Returns the phase times (s) and peak RSS (KiB).
        The program starts at once (the prompt is timed from there); with settle,
        Yes waits as the other side's work on the archive does. With kill_at, the
        program is killed once that share of the archive is saved (returns None);
        without fresh, it starts where the last run left its temporary directory;
        program: the build in the app directory that runs."""
        self.offer(version)
        tmp = os.path.join(self.scratch, "tmp")
        if fresh:
            shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp, exist_ok=True)
        time_file = os.path.join(self.scratch, "time.txt")
        started = ProductStart(os.path.join(self.scratch, "started.fifo"))
        # English (the driver finds the prompt by its title); the support log in the scratch directory.
        env = dict(self.env, TMPDIR=tmp, QT_MESSAGE_PATTERN="%{time boot} %{message}", LANG="C.UTF-8",
                   XDG_DATA_HOME=os.path.join(self.scratch, "data"), XDG_CACHE_HOME=self.cache,
                   BENCH_STARTED=started.path)
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        self.maps.drain()
        start = time.monotonic()
        proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file,
                                 os.path.join(self.app, program)],
                                cwd=self.scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
        stderr_lines = []
        reader = threading.Thread(target=lambda: stderr_lines.extend(proc.stderr), daemon=True)
        reader.start()
        try:
            mapped, _ = self.maps.next_map()
            wid = self.xdotool("search", "--sync", "--name", "Check for update").split()[0]
            self.xdotool("windowfocus", "--sync", wid)
            self.xdotool("key", "Tab")
            if settle:
                self.lead_ins.append(time.monotonic() - self.mark)
                self.settle()
            yes = time.monotonic()
            self.xdotool("key", "space")
            if kill_at is not None:
                self.kill_when_saved(proc, tmp, version, kill_at)
                return None
            proc.wait(timeout=600)
            product_started = started.wait(10)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            started.close()
        reader.join(10)

        messages = []
        for line in stderr_lines:
            m = re.match(r"\s*(\d+\.\d{3}) (.*)", line)
            if m:
                messages.append((float(m.group(1)), m.group(2).strip()))
        # Every file of a run lives in its own updater-XXXXXX directory inside TMPDIR.
        runs = [d for d in os.listdir(tmp) if d.startswith("updater-")]
        if len(runs) != 1:
            raise RuntimeError("expected one run directory in %s, found %s:\n%s" % (tmp, runs, "".join(stderr_lines)))
        archive = os.path.join(tmp, runs[0], INSTALLER_STEM + version + ".zip")
        dest = archive[:-4]
        steps = read_steps(messages)
        expected = {"installer saved": archive, "signature saved": archive + ".minisig", "unpacked": dest}
        if sorted(steps) != sorted(STEPS) or any(steps[n][1] != d for n, d in expected.items()):
            raise RuntimeError("the run's step lines are not the ones expected:\n" + "".join(stderr_lines))
        if not os.path.isfile(os.path.join(dest, "KELVANTIR.exe")) or product_started is None:
            raise RuntimeError("the update was not unpacked and started:\n" + "".join(stderr_lines))
        with open(time_file) as f:
            rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
        result = {
            "prompt": mapped - start,
            "download": steps["installer saved"][0] - yes,
            "unpack": steps["unpacked"][0] - steps["unpack started"][0],
            "verify": steps["signature verified"][0] - steps["signature saved"][0],
            "started": product_started - yes,
            "rss": rss,
        }
        return result

    def cleanup_run(self):
        shutil.rmtree(os.path.join(self.scratch, "tmp"), ignore_errors=True)

    def kill_when_saved(self, proc, tmp, version, share):
        """SIGKILL, as a task manager or a power cut ends a run, once share of the archive is saved."""
        name = INSTALLER_STEM + version + ".zip"
        want = share * os.path.getsize(os.path.join(self.files, INSTALLER_STEM + version + ".exe"))
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline and proc.poll() is None:
            runs = [d for d in os.listdir(tmp) if d.startswith("updater-")]
            if any(os.path.getsize(p) >= want for p in (os.path.join(tmp, d, name) for d in runs)
                   if os.path.exists(p)):
                break
            time.sleep(0.002)
        # proc is /usr/bin/time; the program is its child.
        with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
            for child in f.read().split():
                os.kill(int(child), signal.SIGKILL)
        proc.wait()

    def log_lines(self):
        with open(self.h.access_log) as f:
            return sum(1 for _ in f)

    def block_update(self, seeded):
        """An update of the next release from blocks (seeded) or whole. Both sides
        start with the same seed in the program's cache, written the same way
        just before; the whole side's listing names no block index, so it
        downloads the release whole. Returns the phase times and the share of
        the archive nginx sent for it, the index included."""
        self.place_seed(True)
        index = os.path.join(self.files, INSTALLER_STEM + BLOCK_NEW[0] + ".exe.blocks")
        aside = os.path.join(self.data, "index-aside")
        if not seeded:
            os.replace(index, aside)
        try:
            os.sync()
            self.mark = time.monotonic()
            before = self.log_lines()
            result = self.run_updater(BLOCK_NEW[0])
        finally:
            if not seeded:
                os.replace(aside, index)
        self.cleanup_run()
        self.place_seed(False)
        installer = "/files/" + INSTALLER_STEM + BLOCK_NEW[0] + ".exe"
        sent = 0
        with open(self.h.access_log) as f:
            for line in list(f)[before:]:
                pieces = line.split('"')
                if len(pieces) >= 3 and pieces[1].split()[1:2] in ([installer], [installer + ".blocks"]):
                    sent += int(pieces[2].split()[1])
        result["fetched"] = sent / os.path.getsize(os.path.join(self.files, INSTALLER_STEM + BLOCK_NEW[0] + ".exe"))
        return result

    def installer_bytes_sent(self, version):
        """Body bytes nginx sent for the last request of the archive (its combined log)."""
        path = "/files/" + INSTALLER_STEM + version + ".exe"
        sent = None
        with open(self.h.access_log) as f:
            for line in f:
                pieces = line.split('"')
                if len(pieces) >= 3 and pieces[1].split()[1:2] == [path]:
                    sent = int(pieces[2].split()[1])
        return sent

    def resumed_update(self):
        """The 1 GiB update killed at 90 %, then the next run: it continues the
        partial the killed run left. Returns that run's phase times and the share
        of the archive it fetched."""
        self.settled(lambda: self.run_updater(LARGE[0], settle=False, kill_at=0.9))
        result = self.settled(lambda: self.run_updater(LARGE[0], fresh=False))
        self.cleanup_run()
        size = os.path.getsize(os.path.join(self.files, INSTALLER_STEM + LARGE[0] + ".exe"))
        result["fetched"] = self.installer_bytes_sent(LARGE[0]) / size
        return result

    # ---- what a user would run instead -------------------------------------

    def bare_prompt(self):
        out = os.path.join(self.scratch, "curl")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        self.maps.drain()
        start = time.monotonic()
        subprocess.run(["curl", "-sS", "-o", os.path.join(out, "download.txt"), self.base], check=True)
        subprocess.run(["curl", "-sS", "-o", os.path.join(out, CHANGELIST), self.base + CHANGELIST], check=True)
        # The changelist's signature, verified as the program does before it asks.
        subprocess.run(["curl", "-sS", "-o", os.path.join(out, CHANGELIST + ".minisig"),
                        self.base + CHANGELIST + ".minisig"], check=True)
        subprocess.run(["minisign", "-Vq", "-p", os.path.join(self.build, "bench", "signing", "bench.pub"), "-m",
                        os.path.join(out, CHANGELIST)],
                       check=True)
        subprocess.run(["curl", "-sS", "-o", os.path.join(out, "changelist.txt"),
                        "file://" + os.path.join(self.app, "changelist.txt")], check=True)
        proc = subprocess.Popen([os.path.join(self.build, "bench", "bare-prompt")], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            mapped, _ = self.maps.next_map()
        finally:
            proc.terminate()
            proc.wait()
        shutil.rmtree(out)
        return mapped - start

    def curl_download(self, version, unpack=False):
        """curl -o of the archive, then b2sum of it (what a careful user runs
        before trusting a file: the program hashes what it downloads too);
        with unpack, then the archiver run directly on it. Returns the times
        to the end of the download, of the hash and of the unpack (s), and
        the time of the program's hash alone (OpenSSL's BLAKE2b-512, timed by
        bench/hash_time.cpp) of the same file, taken after the archiver."""
        where = os.path.join(self.scratch, "curl")
        shutil.rmtree(where, ignore_errors=True)
        os.makedirs(where)
        target = os.path.join(where, INSTALLER_STEM + version + ".zip")
        self.settle()
        start = time.monotonic()
        subprocess.run(["curl", "-sS", "-o", target, self.base + INSTALLER_STEM + version + ".exe"], check=True)
        downloaded = time.monotonic()
        subprocess.run(["b2sum", target], check=True, stdout=subprocess.DEVNULL)
        hashed = time.monotonic()
        if unpack:
            subprocess.run([self.archiver, "x", target, "-o" + target[:-4], "-aoa"], check=True,
                           capture_output=True, stdin=subprocess.DEVNULL)
        unpacked = time.monotonic()
        hash_alone = float(subprocess.run([os.path.join(self.build, "bench", "hash-time"), target], check=True,
                                          capture_output=True, text=True).stdout)
        shutil.rmtree(where)
        return downloaded - start, hashed - start, unpacked - start, hash_alone

    def direct_unpack(self, version):
        """The archiver run by hand on a copy that was just downloaded, as the
        program's own copy was, with the same four arguments."""
        where = os.path.join(self.scratch, "direct")
        shutil.rmtree(where, ignore_errors=True)
        os.makedirs(where)
        archive = os.path.join(where, INSTALLER_STEM + version + ".zip")
        self.settle()
        subprocess.run(["curl", "-sS", "-o", archive, self.base + INSTALLER_STEM + version + ".exe"], check=True)
        start = time.monotonic()
        subprocess.run([self.archiver, "x", archive, "-o" + archive[:-4], "-aoa"], check=True,
                       capture_output=True, stdin=subprocess.DEVNULL)
        elapsed = time.monotonic() - start
        shutil.rmtree(where)
        return elapsed

    # ---- the schedule ------------------------------------------------------

    def record(self, key, value):
        self.results.setdefault(key, []).append(value)

    def settled(self, side):
        # Each side starts with nothing of the last one's writes still going
        # to disk; a 1 GiB unpack otherwise pays for whatever the run before
        # it left dirty.
        os.sync()
        self.mark = time.monotonic()
        return side()

    def pair(self, mine_first, mine, theirs):
        """Both sides of a pair; returns the program's result, then the other's."""
        if mine_first:
            result = self.settled(mine)
            return result, self.settled(theirs)
        other = self.settled(theirs)
        return self.settled(mine), other

    def updater(self, version, settle=True, program="updater-bench"):
        result = self.run_updater(version, settle, program=program)
        self.cleanup_run()
        return result

    def groups(self):
        if LINE:
            return ("line", "blocks")
        if BLOCKS_ONLY:
            return ("blocks",)
        if CAP_ONLY:
            return ("cap",)
        return ("large", "small") if LOADED else ("prompt", "large", "unpack", "resume", "blocks", "cap")

    def run_group(self, group, index, keep):
        """One round's pairs of a group, the order alternating with index.
        Records the results when keep; returns a line for the log."""
        first = index % 2 == 0
        if group == "small":
            small = self.settled(lambda: self.updater(SMALL[0], settle=False))
            if keep:
                self.rss["small"][index] = small["rss"]
            return "rss %d KiB (10 MiB)" % small["rss"]
        if group == "prompt":
            # The 10 MiB update is compared with nothing after its prompt: Yes at once.
            small, bare = self.pair(first, lambda: self.updater(SMALL[0], settle=False), self.bare_prompt)
            if keep:
                self.record("prompt", small["prompt"])
                self.record("bare", bare)
                self.rss["small"][index] = small["rss"]
            return "prompt %.3f s  bare %.3f s  rss %d KiB" % (small["prompt"], bare, small["rss"])
        if group == "large":
            large, (curl, curl_b2, curl_7z, hash_alone) = self.pair(
                first, lambda: self.updater(LARGE[0]), lambda: self.curl_download(LARGE[0], unpack=not LOADED))
            if keep:
                self.record("download", large["download"])
                self.record("curl", curl)
                self.record("curl_b2", curl_b2)
                # The floor of the round: the program can go no faster than its line or its hash.
                self.record("hash_alone", hash_alone)
                self.record("floor", max(curl, hash_alone))
                self.rss["large"][index] = large["rss"]
                if not LOADED:
                    self.record("prompt", large["prompt"])
                    self.record("started", large["started"])
                    # The hash's time is part of the careful user's way to a started product.
                    self.record("curl_b2_7z", curl_7z)
                    self.record("curl_7z", curl_7z - (curl_b2 - curl))
                    self.record("verify", large["verify"])
            if LOADED:
                return "download %.3f s  curl %.3f s  rss %d KiB" % (large["download"], curl, large["rss"])
            return ("prompt %.3f s  download %.3f s  curl %.3f s  hash alone %.3f s  curl+b2sum %.3f s"
                    "  started %.3f s  curl+b2sum+7z %.3f s  (1 GiB unpack %.3f/%.3f s)  rss %d KiB"
                    "  signature check of 1 GiB %.3f s"
                    % (large["prompt"], large["download"], curl, hash_alone, curl_b2, large["started"], curl_7z,
                       large["unpack"], curl_7z - curl_b2, large["rss"], large["verify"]))
        if group == "line":
            full, resumed = self.pair(first, lambda: self.updater(LARGE[0]), self.resumed_update)
            line_curl = self.curl_download(LARGE[0])[0]
            if keep:
                self.record("line_started", full["started"])
                self.record("line_download", full["download"])
                self.record("line_curl", line_curl)
                self.record("line_resumed", resumed["started"])
                self.record("line_fetched", resumed["fetched"])
            return "whole update: started %.3f s  |  after a kill at 90 %%: started %.3f s, fetched %.1f %%" % (
                full["started"], resumed["started"], 100 * resumed["fetched"])
        if group == "blocks":
            blocks, whole = self.pair(first, lambda: self.block_update(True), lambda: self.block_update(False))
            if keep:
                self.record("blocks_started", blocks["started"])
                self.record("blocks_whole", whole["started"])
                self.record("blocks_fetched", blocks["fetched"])
            return ("from blocks: started %.3f s (installer saved %.3f s, unpack %.3f s), fetched %.2f %%  |  "
                    "whole: started %.3f s (installer saved %.3f s, unpack %.3f s)"
                    % (blocks["started"], blocks["download"], blocks["unpack"], 100 * blocks["fetched"],
                       whole["started"], whole["download"], whole["unpack"]))
        if group == "cap":
            capped, free = self.pair(first, lambda: self.updater(CAPPED[0], program="updater-bench-capped"),
                                     lambda: self.updater(CAPPED[0]))
            if keep:
                self.record("cap_download", capped["download"])
                self.record("cap_free", free["download"])
                self.record("cap_rss", capped["rss"])
                self.record("cap_free_rss", free["rss"])
            return "capped: download %.3f s, rss %d KiB  |  uncapped: download %.3f s, rss %d KiB" % (
                capped["download"], capped["rss"], free["download"], free["rss"])
        if group == "resume":
            resumed = self.resumed_update()
            if keep:
                self.record("resumed", resumed["started"])
                self.record("fetched", resumed["fetched"])
            return "after a kill at 90 %%: started %.3f s, fetched %.1f %%" % (resumed["started"],
                                                                                100 * resumed["fetched"])
        # The unpack step is short next to the noise: several pairs, half of
        # them in the other order.
        many, direct = [], []
        for i in range(UNPACK_PAIRS):
            mine, theirs = self.pair((index + i) % 2 == 0, lambda: self.updater(MANY[0]),
                                     lambda: self.direct_unpack(MANY[0]))
            many.append(mine["unpack"])
            direct.append(theirs)
        if keep:
            for value in many:
                self.record("unpack", value)
            for value in direct:
                self.record("direct", value)
        return "unpack %s s  7z %s s" % ("/".join("%.3f" % v for v in many), "/".join("%.3f" % v for v in direct))

    def round(self, index, keep, groups=None):
        log("  " + "  |  ".join(self.run_group(g, index, keep) for g in groups or self.groups()))

    # The timed rows of the quiet mode: the keys of both sides and the group
    # of pairs behind them.
    TIMED_ROWS = (("download", "curl_b2", "large"), ("download", "floor", "large"),
                  ("started", "curl_b2_7z", "large"), ("unpack", "direct", "unpack"), ("prompt", "bare", "prompt"),
                  ("blocks_started", "blocks_whole", "blocks"))

    def noisy_groups(self):
        noisy = []
        for mine, theirs, group in self.TIMED_ROWS:
            if group in noisy or group not in self.groups():
                continue
            if any(relative_iqr(self.results[k]) > NOISY for k in (mine, theirs)):
                noisy.append(group)
        return noisy

    def start_load(self):
        """Two busy loops, one pinned to each of CPUs 0 and 1, for the whole run."""
        for cpu in ("0", "1"):
            self.h.start_process(["taskset", "-c", cpu, "sh", "-c", "while :; do :; done"], "load-cpu" + cpu)

    def run(self):
        self.prepare()
        self.extra = {}
        try:
            # The harness stops the servers, the display and the load, however the run ends.
            with Harness(None, os.path.join(self.repo, "tests", "support"),
                         work_dir=os.path.join(self.data, "harness")) as harness:
                self.start_servers(harness)
                try:
                    if LOADED:
                        self.start_load()
                    # On a held line the line is what is measured, and a round is minutes long.
                    if not LINE:
                        log("warm-up")
                        self.round(0, False)
                    for i in range(RUNS):
                        log("round %d of %d" % (i + 1, RUNS))
                        self.round(i + 1, True)
                    # The loaded rows are tail percentiles of a fixed number of rounds.
                    index = RUNS
                    while not LOADED and not LINE and index < RUNS + EXTRA:
                        noisy = self.noisy_groups()
                        if not noisy:
                            break
                        index += 1
                        log("extra round %d of at most %d, for the pairs of: %s"
                            % (index - RUNS, EXTRA, ", ".join(noisy)))
                        self.round(index, True, noisy)
                        for group in noisy:
                            self.extra[group] = self.extra.get(group, 0) + 1
                finally:
                    self.maps.stop()
        finally:
            shutil.rmtree(self.data, ignore_errors=True)
        return self.table()

    def table(self):
        res = self.results
        med = {k: statistics.median(v) for k, v in res.items()}
        if LINE:
            return self.line_table(res, med)
        if CAP_ONLY:
            rows = self.cap_rows(res, med)
            lines = table_lines(rows, "updater median")
            lines.append("Only the cap: medians of %d round(s) after one warm-up round, each round one capped and one "
                         "uncapped update in alternating order." % len(res["cap_download"]))
            return "\n".join(lines), all(r[-1] for r in rows)
        if BLOCKS_ONLY:
            rows = self.block_rows(res, med, 1.0)
            extra = self.extra.get("blocks", 0)
            lines = table_lines(rows, "updater median")
            lines.append("Only the update from blocks: medians of %d round(s) after one warm-up round, each round one "
                         "pair in alternating order, %d extra round(s) for a noisy pair."
                         % (len(res["blocks_started"]), extra))
            return "\n".join(lines), all(r[-1] for r in rows)
        rss_small = list(self.rss["small"].values())
        rss_large = list(self.rss["large"].values())
        med["rss_small"] = statistics.median(rss_small)
        med["rss_large"] = statistics.median(rss_large)
        # Growth within a round, where a round had both.
        rss_diff = [(self.rss["large"][i] - self.rss["small"][i]) / 1024
                    for i in sorted(self.rss["large"]) if i in self.rss["small"]]
        diff_spread = spread(rss_diff, fmt="%.1f", sep=" to ")

        if LOADED:
            p90 = {k: percentile(res[k], 90) for k in ("download", "curl")}
            ratio = p90["download"] / p90["curl"]
            rows = [
                ("installer download on a busy machine, 1 GiB archive from nginx, p90 (s)", p90["download"],
                 spread(res["download"]), "`curl -o` of the same URL, p90 in the same rounds", p90["curl"],
                 spread(res["curl"]), "ratio %.2f (medians %.3f / %.3f)" % (ratio, med["download"], med["curl"]),
                 "ratio <= 1.5", ratio <= 1.5),
                ("peak RSS growth on a busy machine, 1 GiB over 10 MiB archive, largest in any round (MiB)",
                 max(rss_diff), diff_spread, "itself, 10 MiB archive, median (MiB)", med["rss_small"] / 1024,
                 spread(rss_small, 1024), "largest growth %.1f MiB" % max(rss_diff), "<= 16 MiB",
                 max(rss_diff) <= 16),
            ]
        else:
            # The anchors that do the same work as the program (download and
            # hash, then unpack) carry the targets; the unverified ones are information.
            rows = [
                ("installer download and its hash, 1 GiB archive from nginx (s)", med["download"],
                 spread(res["download"]), "`curl -o` of the same URL, then `b2sum` of it", med["curl_b2"],
                 spread(res["curl_b2"]), "ratio %.2f" % (med["download"] / med["curl_b2"]), "ratio <= 0.75",
                 med["download"] / med["curl_b2"] <= 0.75),
                # The physical floor on this machine: the line and the hash overlapped perfectly.
                ("the same download (s)", med["download"], spread(res["download"]),
                 "floor: the larger of `curl -o` alone and the hash alone (BLAKE2b-512, `bench/hash_time.cpp`, "
                 "median %.3f s) of the same file, per round" % med["hash_alone"], med["floor"],
                 spread(res["floor"]), "ratio %.2f" % (med["download"] / med["floor"]), "ratio <= 1.15",
                 med["download"] / med["floor"] <= 1.15),
                ("the same download (s)", med["download"], spread(res["download"]),
                 "`curl -o` alone, nothing hashed", med["curl"], spread(res["curl"]),
                 "ratio %.2f" % (med["download"] / med["curl"]), "-", True),
                ("Yes to the new product started, signed 1 GiB update (s)", med["started"], spread(res["started"]),
                 "`curl -o` of the archive, `b2sum`, then the archiver run directly on it", med["curl_b2_7z"],
                 spread(res["curl_b2_7z"]), "ratio %.2f" % (med["started"] / med["curl_b2_7z"]), "ratio <= 0.80",
                 med["started"] / med["curl_b2_7z"] <= 0.80),
                ("the same update (s)", med["started"], spread(res["started"]),
                 "`curl -o` of the archive + the archiver, nothing hashed", med["curl_7z"], spread(res["curl_7z"]),
                 "ratio %.2f" % (med["started"] / med["curl_7z"]), "-", True),
                ("peak RSS of the whole program, 1 GiB archive (MiB)", med["rss_large"] / 1024,
                 spread(rss_large, 1024), "itself, 10 MiB archive", med["rss_small"] / 1024, spread(rss_small, 1024),
                 "difference %.1f MiB (per round %s)" % ((med["rss_large"] - med["rss_small"]) / 1024, diff_spread),
                 "difference <= 8 MiB", med["rss_large"] - med["rss_small"] <= 8 * 1024),
                ("unpack step, 200 MiB archive of %d files (s)" % (MANY[1] // MANY_FILE_SIZE), med["unpack"],
                 spread(res["unpack"]), "the archiver run directly, same arguments", med["direct"],
                 spread(res["direct"]), "ratio %.2f" % (med["unpack"] / med["direct"]), "ratio <= 1.05",
                 med["unpack"] / med["direct"] <= 1.05),
                ("start to the prompt on screen (s)", med["prompt"], spread(res["prompt"]),
                 "bare toolkit message box + 4 curl fetches + minisign -V", med["bare"], spread(res["bare"]),
                 "ratio %.2f" % (med["prompt"] / med["bare"]), "ratio <= 1.5", med["prompt"] / med["bare"] <= 1.5),
                ("the next run after one killed at 90 % of the 1 GiB archive: Yes to started (s)", med["resumed"],
                 spread(res["resumed"]), "a whole update, Yes to started", med["started"], spread(res["started"]),
                 # At loopback speed the kill saves little time; the target is the held line's.
                 "ratio %.2f" % (med["resumed"] / med["started"]), "-", True),
                ("the same run: share of the archive fetched (%)", 100 * med["fetched"],
                 spread(res["fetched"], 0.01, fmt="%.1f"), "the whole archive", 100.0, "-",
                 "%.1f %%" % (100 * med["fetched"]), "<= 12 %", med["fetched"] <= 0.12),
            ] + self.block_rows(res, med, 1.0) + self.cap_rows(res, med)
        lines = table_lines(rows, "updater figure" if LOADED else "updater median")
        overran = sum(1 for t in self.lead_ins if t > SETTLE)
        settle = ("Each side's work on an archive started %.1f s after the previous side ended; the program's start "
                  "and prompt took a median %.3f s (max %.3f s) of that wait%s."
                  % (SETTLE, statistics.median(self.lead_ins), max(self.lead_ins),
                     " and overran it in %d of %d runs" % (overran, len(self.lead_ins)) if overran else ""))
        if LOADED:
            lines.append("Two busy loops pinned to CPUs 0 and 1 throughout; %d rounds after one warm-up round, "
                         "p90 by nearest rank; load average at the end %s. %s"
                         % (RUNS, " ".join(open("/proc/loadavg").read().split()[:3]), settle))
        else:
            extra = ", ".join("%s +%d" % (g, n) for g, n in self.extra.items()) or "none"
            lines.append("Medians of %d round(s) after one warm-up round (the program's start to the prompt twice a "
                         "round; %d unpack runs a side a round); extra rounds for rows whose interquartile range "
                         "was over %d %% of the median: %s. %s Signature check of the 1 GiB archive, from the "
                         "signature saved to the archiver check (not a target): median %.3f s."
                         % (RUNS, UNPACK_PAIRS, NOISY * 100, extra, settle, med["verify"]))
        return "\n".join(lines), all(r[-1] for r in rows)


    def block_rows(self, res, med, target):
        """The update from blocks against a whole one, Yes to started, and its
        share of the archive fetched."""
        ratio = med["blocks_started"] / med["blocks_whole"]
        where = "on a line held to %s/s" % LINE if LINE else "at loopback speed"
        return [
            ("%s: update from blocks, 1 GiB zip of %d entries with %d changed, the older one the seed: Yes to "
             "started (s)" % (where, BLOCK_ENTRIES, len(BLOCK_CHANGED)), med["blocks_started"],
             spread(res["blocks_started"]), "a whole update of the same release", med["blocks_whole"],
             spread(res["blocks_whole"]), "ratio %.2f" % ratio, "ratio <= %.2f" % target, ratio <= target),
            ("the same run: share of the archive fetched, index included (%)", 100 * med["blocks_fetched"],
             spread(res["blocks_fetched"], 0.01, fmt="%.2f"), "the whole archive", 100.0, "-",
             "%.2f %%" % (100 * med["blocks_fetched"]), "<= 5 %", med["blocks_fetched"] <= 0.05),
        ]

    def cap_rows(self, res, med):
        """The administrator's cap: the 20 MiB download at CAP_KBPS KB/s within 10 % of the
        time the rate sets, against the uncapped one, at the uncapped run's memory."""
        due = CAPPED[1] / 1024 / CAP_KBPS
        off = med["cap_download"] / due - 1
        growth = (statistics.median(res["cap_rss"]) - statistics.median(res["cap_free_rss"])) / 1024
        return [
            ("installer download under MaximumDownloadKBps=%d, %d MiB archive (s)" % (CAP_KBPS, CAPPED[1] // MIB),
             med["cap_download"], spread(res["cap_download"]), "the same update uncapped", med["cap_free"],
             spread(res["cap_free"]), "%+.1f %% of %.0f s" % (100 * off, due), "%.0f s within 10 %%" % due,
             abs(off) <= 0.10),
            ("the same run: peak RSS of the whole program (MiB)", statistics.median(res["cap_rss"]) / 1024,
             spread(res["cap_rss"], 1024), "the same update uncapped", statistics.median(res["cap_free_rss"]) / 1024,
             spread(res["cap_free_rss"], 1024), "difference %.1f MiB" % growth, "difference <= 8 MiB",
             growth <= 8),
        ]

    def line_table(self, res, med):
        ratio = med["line_resumed"] / med["line_started"]
        held = med["line_download"] / med["line_curl"]
        rows = [
            ("on a line held to %s/s: a whole update's download and hash of the 1 GiB archive (s)" % LINE,
             med["line_download"], spread(res["line_download"]), "the line's own time: `curl -o` of it, same line",
             med["line_curl"], spread(res["line_curl"]), "ratio %.2f" % held, "ratio <= 1.05", held <= 1.05),
            ("on a line held to %s/s: the next run after one killed at 90 %% of the 1 GiB archive, Yes to started "
             "(s)" % LINE, med["line_resumed"], spread(res["line_resumed"]), "a whole update on the same line",
             med["line_started"], spread(res["line_started"]), "ratio %.2f" % ratio, "ratio <= 0.25", ratio <= 0.25),
            ("the same run: share of the archive fetched (%)", 100 * med["line_fetched"],
             spread(res["line_fetched"], 0.01, fmt="%.1f"), "the whole archive", 100.0, "-",
             "%.1f %%" % (100 * med["line_fetched"]), "<= 12 %", med["line_fetched"] <= 0.12),
        ] + self.block_rows(res, med, 0.15)
        lines = table_lines(rows, "updater median")
        lines.append("Medians of %d round(s), no warm-up; each round one whole update and one killed-then-continued "
                     "update, then `curl -o` of the archive, then one update from blocks and one whole update of its release, each pair's order "
                     "alternating; nginx's limit_rate %s on the installer and its index only."
                     % (len(res["line_started"]), LINE))
        return "\n".join(lines), all(r[-1] for r in rows)


def table_lines(rows, mine_heading):
    """The markdown table of rows (figure, mine, its spread, compared with, theirs,
    its spread, result, target, met), then an empty line."""
    lines = ["| figure | %s (min-max; IQR) | compared with | median (min-max; IQR) | result | target | met |"
             % mine_heading, "|---|---|---|---|---|---|---|"]
    for name, mine, mine_spread, other, base, base_spread, result, target, met in rows:
        lines.append("| %s | %.3f (%s) | %s | %.3f (%s) | %s | %s | %s |"
                     % (name, mine, mine_spread, other, base, base_spread, result, target, "yes" if met else "NO"))
    lines.append("")
    return lines


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q3


def relative_iqr(values):
    q1, q3 = quartiles(values)
    return (q3 - q1) / statistics.median(values)


def spread(values, scale=1.0, fmt="%.3f", sep="-"):
    """min-max and the interquartile range, as the table prints them."""
    q1, q3 = quartiles(values)
    low, high, q1, q3 = (fmt % (v / scale) for v in (min(values), max(values), q1, q3))
    return "%s%s%s; IQR %s%s%s" % (low, sep, high, q1, sep, q3)


def percentile(values, pct):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(pct / 100.0 * len(ordered)) - 1)]


class ProductStart:
    """The moment the product stand-in runs: it writes a line into a FIFO named
    by BENCH_STARTED, and a thread here takes the time when the line arrives."""

    def __init__(self, path):
        self.path = path
        if os.path.exists(path):
            os.remove(path)
        os.mkfifo(path)
        self.when = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        with open(self.path, "rb", buffering=0) as fifo:
            data = fifo.read(64)
            self.when.put(time.monotonic() if data.startswith(b"started") else None)

    def wait(self, limit):
        try:
            return self.when.get(timeout=limit)
        except queue.Empty:
            return None

    def close(self):
        # Lets a reader that saw no product go.
        try:
            fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
        except OSError:
            pass
        os.remove(self.path)


def write_product_exe(path):
    # Started by the updater as the new product: records the moment it runs.
    with open(path, "w") as f:
        f.write('#!/bin/sh\n[ -p "$BENCH_STARTED" ] && echo started > "$BENCH_STARTED"\nexit 0\n')
    os.chmod(path, 0o755)


def main():
    args = [a for a in sys.argv[1:] if a not in ("--loaded", "--blocks", "--cap") and not a.startswith("--line=")]
    if len(args) != 2:
        sys.exit(__doc__)
    table, met = Bench(args[0], args[1]).run()
    print(table)
    sys.exit(0 if met else 1)


if __name__ == "__main__":
    main()
