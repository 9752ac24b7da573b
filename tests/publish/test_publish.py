"""The built updater-publish tool with the real minisign, nginx and updater.

Usage: test_publish.py TOOL UPDATER SUPPORT_DIR ARTIFACTS_DIR [unittest arguments]
TOOL is updater-publish, UPDATER the updater-test build (its base URL is
http://127.0.0.1:<UPDATER_TEST_PORT>/files/, its public key the build tree's
test key), SUPPORT_DIR holds run-nginx. UPDATER_TEST_SECRET_KEY names the test
secret key; its public half lies beside it as test.pub.
"""

import collections
import contextlib
import hashlib
import http.server
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import urllib.request
import zlib

import updater_harness as e2e

TOOL = UPDATER = SUPPORT_DIR = ARTIFACTS_DIR = None
# The build tree's test keys; each test signs with a copy of them, since the
# tool keeps the record of what it signed beside the key.
SIGNING_DIR = os.path.dirname(os.environ.get(e2e.SECRET_KEY_VARIABLE, ""))
OLD, NEW = "3.1.0", "3.2.1"
REFUSED, USAGE = 1, 2
# The server serves only what is in the directory: no listing of its own.
NO_AUTOINDEX = "location /files/ { autoindex off; }\n"
INSTALLED, NOT_INSTALLED, NOT_OFFERED = "installed", "offered, not installed", "not offered"


def test_key():
    return os.environ[e2e.SECRET_KEY_VARIABLE]


def test_public_key():
    return os.path.splitext(test_key())[0] + ".pub"


def files_url():
    return "http://127.0.0.1:%d/files/" % e2e.TEST_PORT


def snapshot(path):
    """Every entry below path with its bytes and mode; None when path is missing."""
    if not os.path.exists(path):
        return None
    entries = {}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(root, name)
            data = None
            if os.path.isfile(full):
                with open(full, "rb") as f:
                    data = f.read()
            entries[os.path.relpath(full, path)] = (data, os.stat(full).st_mode)
    return entries


def fingerprint(path):
    """Every entry below path, path included, with its mtime and, for a file, the
    SHA-256 of its bytes; None when path is missing."""
    if not os.path.exists(path):
        return None
    entries = {".": (os.stat(path).st_mtime_ns, None)}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(root, name)
            digest = None
            if os.path.isfile(full):
                with open(full, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            entries[os.path.relpath(full, path)] = (os.stat(full).st_mtime_ns, digest)
    return entries


def gzip_of_zeros(mib):
    """A gzip stream of mib MiB of zeros, about 1 KiB a MiB: one compressed MiB,
    flushed so it stands alone, repeated."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = bytes(1024 * 1024)
    block = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
    crc = 0
    for _ in range(mib):
        crc = zlib.crc32(zeros, crc)
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"
    final_empty_block = b"\x03\x00"
    return header + block * mib + final_empty_block + struct.pack("<II", crc, (mib << 20) & 0xFFFFFFFF)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def changelist_claim_now(files, product, **times):
    """The product's changelist in files and the claim the tool would sign for it now
    (signed_at, expires_at override the times)."""
    path = os.path.join(files, product.changelist)
    first = read(path, "rb").split(b"\n")[0].decode().rstrip("\r")
    signed_at = times.get("signed_at", int(time.time()))
    expires_at = times.get("expires_at", signed_at + e2e.CHANGELIST_VALIDITY_S)
    return path, e2e.changelist_claim(product.changelist, product.name, first, signed_at, expires_at)


def trusted_comment(signature_path):
    """The fields of a minisign signature file's trusted comment, by name."""
    line = read(signature_path).splitlines()[2]
    return dict(field.split(":", 1) for field in line[len("trusted comment: "):].split("\t") if ":" in field)


PASSWORD_FILE_VARIABLE = "UPDATER_PUBLISH_PASSWORD_FILE"
TerminalRun = collections.namedtuple("TerminalRun", "code output echoes echo_after")


def on_terminal(argv, answers):
    """Runs argv with a terminal of its own (a pty), typing each line of answers,
    a list of (prompt, line), once its prompt shows; a line of None is Ctrl-C.
    Returns the exit code, all the terminal showed, whether echo was on at each
    prompt, and whether it was on again at the end."""
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            env = {k: v for k, v in os.environ.items() if k != PASSWORD_FILE_VARIABLE}
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    output = b""
    answered_to = 0
    echoes = []
    pending = list(answers)
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the terminal is gone with the process
            break
        if not chunk:
            break
        output += chunk
        at = output.find(pending[0][0], answered_to) if pending else -1
        if at >= 0:
            prompt, line = pending.pop(0)
            answered_to = at + len(prompt)
            echoes.append(bool(termios.tcgetattr(terminal)[3] & termios.ECHO))
            if line is None:
                os.kill(pid, signal.SIGINT)
            else:
                os.write(terminal, line + b"\n")
    _, status = os.waitpid(pid, 0)
    echo_after = bool(termios.tcgetattr(terminal)[3] & termios.ECHO)
    os.close(terminal)
    return TerminalRun(os.waitstatus_to_exitcode(status), output, echoes, echo_after)


class PublishCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="updater-publish-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.marker = self.path("product-started.txt")
        if SIGNING_DIR:
            keys = shutil.copytree(SIGNING_DIR, self.path("signing"))
            variable = e2e.SECRET_KEY_VARIABLE
            self.addCleanup(os.environ.__setitem__, variable, os.environ[variable])
            os.environ[variable] = os.path.join(keys, os.path.basename(os.environ[variable]))

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def password_file(self, password, name="password.txt"):
        """name in the work directory holding password, open to its owner alone."""
        path = self.path(name)
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(password + "\n")
        return path

    def tool(self, *args, check=True, timeout=300):
        done = subprocess.run([TOOL, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=timeout)
        if check:
            self.assertEqual(done.returncode, 0, "updater-publish %s:\n%s%s" % (args, done.stdout, done.stderr))
        return done

    def archive(self, product, version, kind="good", payload_size=64 * 1024):
        """An installer archive holding the stand-in product (or broken as kind says)."""
        build = tempfile.mkdtemp(dir=self.work)
        if kind == "not-archive":
            with open(os.path.join(build, "installer.7z"), "wb") as f:
                f.write(b"MZ and nothing an archiver can open")
            return os.path.join(build, "installer.7z")
        with open(os.path.join(build, "payload.bin"), "wb") as f:
            f.write(os.urandom(payload_size))
        exe = os.path.join(build, "bin" if kind == "no-product" else "", product.exe)
        os.makedirs(os.path.dirname(exe), exist_ok=True)
        e2e.write_product_exe(exe, product, version, self.marker)
        members = ["bin" if kind == "no-product" else product.exe, "payload.bin"]
        if kind == "zip":
            packed = os.path.join(build, "installer.zip")
            subprocess.run(["7z", "a", "-tzip", packed, *members], cwd=build, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL)
            return packed
        options = ["-mx0", "-ms=off"] + (["-psecret"] if kind == "encrypted" else [])
        packed = os.path.join(build, "installer.7z")
        e2e.seven_zip(packed, members, build, *options)
        if kind == "corrupt":
            with open(packed, "r+b") as f:
                data = f.read()
                f.seek(len(data) // 2)
                f.write(bytes(b ^ 0xFF for b in data[len(data) // 2:len(data) // 2 + 16]))
        return packed

    def release(self, files_dir, product, version, notes="notes", key=None, check=True, archive=None, extra=()):
        args = ["release", "--product", product.name, "--version", version, "--notes", notes,
                "--archive", archive or self.archive(product, version), "--dir", files_dir, *extra]
        if key:
            args += ["--key", key]
        return self.tool(*args, check=check)

    def check_url(self, server_root, *args):
        """updater-publish check against nginx serving server_root as the updater's server."""
        with e2e.Harness(UPDATER, SUPPORT_DIR, work_dir=tempfile.mkdtemp(dir=self.work)) as h:
            h.start_server(server_root, server_extra=NO_AUTOINDEX)
            return self.tool("check", "--url", files_url(), "--public-key", test_public_key(), "--installed", OLD,
                             *args, check=False)

    def updater_outcome(self, server_root, product=e2e.KELVANTIR, label="run"):
        """What the updater-test build does with the server: not offered, offered
        but not installed (an error box), or installed (the new product started)."""
        marker = self.path("started-%s.txt" % label)
        if os.path.exists(self.marker):
            os.remove(self.marker)
        with e2e.Harness(UPDATER, SUPPORT_DIR, work_dir=self.path("harness-" + label)) as h:
            app = e2e.make_app_dir(h.path("app"), UPDATER, product, OLD, marker)
            h.start_server(server_root, server_extra=NO_AUTOINDEX)
            h.start_display()
            run = h.start_updater(app, h.path("downloads"))
            try:
                h.answer_prompt(run, yes=True)
            except e2e.HarnessError:
                if run.process.poll() is None:
                    raise
                return NOT_OFFERED, run.log()
            try:
                error = h.find_window(e2e.ERROR_TITLE, run, timeout=30)
                h.screenshot(os.path.join(ARTIFACTS_DIR, "error-%s.png" % label))
                h.press(error, "Return")
                h.wait_exit(run, 30)
                return NOT_INSTALLED, run.log()
            except e2e.HarnessError:
                if run.process.poll() is None:
                    raise
            record = e2e.wait_for_marker(self.marker)
            if record and record["version"] == NEW:
                return INSTALLED, run.log()
            return "ended without a product: %s" % record, run.log()


class Releases(PublishCase):
    """Release into an empty and a populated directory, then the real updater
    against nginx serving only that directory (no listing of its own)."""

    def assert_installed_from(self, server_root, label):
        outcome, log = self.updater_outcome(server_root, label=label)
        self.assertEqual(outcome, INSTALLED, log)

    def test_into_empty_directory(self):
        files = self.path("server", "files")
        # A zip archive (the other releases here are 7z): the updater unpacks both kinds.
        done = self.release(files, e2e.KELVANTIR, NEW, notes="first release", key=test_key(),
                            archive=self.archive(e2e.KELVANTIR, NEW, "zip"))
        self.assertIn("Published KELVANTIR %s" % NEW, done.stdout)
        base = e2e.KELVANTIR.installer_base(NEW)
        self.assertEqual(sorted(os.listdir(files)),
                         sorted(["KELVANTIR_Changelist.txt", "KELVANTIR_Changelist.txt.minisig", base + ".exe",
                                 base + ".exe.minisig", base + ".exe.blocks", "index.html"]))
        self.assertEqual(read(os.path.join(files, "KELVANTIR_Changelist.txt")), "%s [first release]\n" % NEW)
        # Files a web server running as another user can read.
        for name in os.listdir(files):
            self.assertTrue(os.stat(os.path.join(files, name)).st_mode & 0o004, name)
        self.assert_installed_from(self.path("server"), "empty")

    def test_into_populated_directory(self):
        files = self.path("server", "files")
        self.release(files, e2e.KELVANTIR, OLD, notes="older", key=test_key())
        self.release(files, e2e.BRINDLEQUARRY, "7.0", notes="other product", key=test_key())
        with open(os.path.join(files, "read me.txt"), "w") as f:
            f.write("left alone\n")
        with open(os.path.join(files, "KELVANTIR_Changelist.txt"), "a") as f:
            f.write("- what %s brought\r\n" % OLD)
        before = snapshot(files)
        notes = self.path("notes.txt")
        with open(notes, "w") as f:
            f.write("Faster start\n- starts in half the time\n- fixes the crash on exit\n")

        self.release(files, e2e.KELVANTIR, NEW, notes=notes, key=test_key())

        after = snapshot(files)
        changed = {name for name in after if before.get(name) != after[name]}
        base = e2e.KELVANTIR.installer_base(NEW)
        self.assertEqual(changed, {"KELVANTIR_Changelist.txt", "KELVANTIR_Changelist.txt.minisig", "index.html",
                                   base + ".exe", base + ".exe.minisig", base + ".exe.blocks"})
        self.assertEqual(read(os.path.join(files, "KELVANTIR_Changelist.txt"), "rb"),
                         b"3.2.1 [Faster start]\n- starts in half the time\n- fixes the crash on exit\n"
                         + before["KELVANTIR_Changelist.txt"][0])
        index = read(os.path.join(files, "index.html"))
        for name in after:
            if name != "index.html":
                self.assertIn(">%s</a>" % name, index)
        self.assert_installed_from(self.path("server"), "populated")
        # The check, against the live server, agrees.
        done = self.check_url(self.path("server"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("KELVANTIR: offers %s, which the updater would install" % NEW, done.stdout)
        self.assertIn("BrindleQuarry: offers 7.0, which the updater would install", done.stdout)

    def test_served_listing_is_the_generated_page(self):
        files = self.path("server", "files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        with e2e.Harness(UPDATER, SUPPORT_DIR, work_dir=self.path("harness")) as h:
            h.start_server(self.path("server"), server_extra=NO_AUTOINDEX)
            with urllib.request.urlopen(files_url(), timeout=10) as reply:
                self.assertEqual(reply.read(), read(os.path.join(files, "index.html"), "rb"))
            os.remove(os.path.join(files, "index.html"))
            with self.assertRaises(urllib.error.HTTPError):
                urllib.request.urlopen(files_url(), timeout=10)


class Refusals(PublishCase):
    """Each refusal exits 1 (usage errors 2) and leaves the directory byte-identical."""

    def test_refusals_change_nothing(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD, key=test_key())
        good = self.archive(e2e.KELVANTIR, NEW)
        cases = [
            # name, version, archive, options, exit code, part of the message
            ("unsafe version", "3.2/1", good, [], REFUSED, "refuses the version"),
            ("version with a blank", "3.2 1", good, [], REFUSED, "refuses the version"),
            ("not greater, signed", "3.0.9", good, [], REFUSED, "not greater than the current 3.1.0"),
            ("already published", OLD, good, [], REFUSED, "already published"),
            ("corrupt archive", NEW, self.archive(e2e.KELVANTIR, NEW, "corrupt"), [], REFUSED, "cannot unpack"),
            ("encrypted archive", NEW, self.archive(e2e.KELVANTIR, NEW, "encrypted"), [], REFUSED, "cannot unpack"),
            ("not an archive", NEW, self.archive(e2e.KELVANTIR, NEW, "not-archive"), [], REFUSED,
             "neither a zip nor a 7z archive"),
            ("product not at the top level", NEW, self.archive(e2e.KELVANTIR, NEW, "no-product"), [], REFUSED,
             "does not hold KELVANTIR.exe at its top level"),
            ("other product's archive", NEW, self.archive(e2e.BRINDLEQUARRY, NEW), [], REFUSED,
             "does not hold KELVANTIR.exe"),
            ("public key given as the key", NEW, good, ["--key", test_public_key()], REFUSED, "not a minisign secret key"),
            ("unknown product", NEW, good, ["--product", "Kelvantir"], USAGE, "--product must be one of"),
            ("empty notes", NEW, good, ["--notes", " "], USAGE, "--notes is empty"),
            # The changelist's signature states the first line; a tab would end that field.
            ("tab in the first notes line", NEW, good, ["--notes", "Faster\tstart"], REFUSED,
             "the changelist's signature cannot state its first line"),
            ("signature valid for no days", NEW, good, ["--expires-in", "0"], USAGE,
             "--expires-in must be a whole number of days, at least 1"),
            ("signature valid for a week", NEW, good, ["--expires-in", "7"], USAGE,
             "--expires-in may be at most 2 days, not 7"),
        ]
        before = snapshot(files)
        for name, version, archive, options, code, message in cases:
            with self.subTest(name):
                args = ["release", "--product", "KELVANTIR", "--version", version, "--notes", "n",
                        "--archive", archive, "--dir", files]
                if not any(o == "--key" for o in options):
                    args += ["--key", test_key()]
                done = self.tool(*(args + options), check=False)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertEqual(snapshot(files), before)

    def test_release_without_key_over_a_signed_changelist(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD, key=test_key())
        before = snapshot(files)
        done = self.release(files, e2e.KELVANTIR, NEW, check=False)
        self.assertEqual((done.returncode, done.stdout), (REFUSED, ""), done.stderr)
        self.assertIn("KELVANTIR_Changelist.txt is signed (KELVANTIR_Changelist.txt.minisig is in the directory): "
                      "without --key that signature would no longer match and every signed updater would be "
                      "offered nothing; pass --key to sign the release, or --unsigned to stop signing on purpose",
                      done.stderr)
        self.assertEqual(snapshot(files), before)

        done = self.release(files, e2e.KELVANTIR, NEW, extra=["--unsigned"])
        self.assertIn("Removed KELVANTIR_Changelist.txt.minisig: KELVANTIR_Changelist.txt is no longer signed",
                      done.stdout)
        self.assertFalse(os.path.exists(os.path.join(files, "KELVANTIR_Changelist.txt.minisig")))
        self.assertNotIn("KELVANTIR_Changelist.txt.minisig", read(os.path.join(files, "index.html")))
        self.assertIn("KELVANTIR: offers %s, which the updater would install" % NEW,
                      self.tool("check", "--dir", files).stdout)

    def test_changelist_past_the_updaters_cap(self):
        # The updater stops reading a changelist past 1 MiB; the new entry would push it over.
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD, key=test_key())
        path = os.path.join(files, "KELVANTIR_Changelist.txt")
        with open(path, "a") as f:
            f.write("- an earlier note\n" * ((1024 * 1024 - os.path.getsize(path)) // 18))
        self.assertLess(os.path.getsize(path), 1024 * 1024)
        before = snapshot(files)
        done = self.release(files, e2e.KELVANTIR, NEW, notes="n" * 64, key=test_key(), check=False)
        self.assertEqual(done.returncode, REFUSED, done.stderr)
        self.assertIn("more than the 1048576 the updater reads", done.stderr)
        self.assertEqual(snapshot(files), before)

    def test_refused_first_release_makes_no_directory(self):
        files = self.path("new", "files")
        done = self.release(files, e2e.KELVANTIR, NEW, archive=self.archive(e2e.KELVANTIR, NEW, "corrupt"),
                            key=test_key(), check=False)
        self.assertEqual(done.returncode, REFUSED, done.stderr)
        self.assertIsNone(snapshot(self.path("new")))

    def test_unsigned_release_may_go_lower(self):
        # Only a signed updater insists on a greater version.
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD)
        self.release(files, e2e.KELVANTIR, "3.0.9")
        self.assertTrue(read(os.path.join(files, "KELVANTIR_Changelist.txt")).startswith("3.0.9 [notes]\n%s [" % OLD))


class Prune(PublishCase):
    """prune and release --keep remove old releases by the updater's version
    order, all or nothing, and leave a directory the check accepts."""

    @staticmethod
    def installer(version):
        return e2e.KELVANTIR.installer_base(version) + ".exe"

    def test_prune_keeps_the_newest_by_version(self):
        files = self.path("files")
        # By name 2.10 sorts before 2.9; by version it is newer.
        for version in ["2.9", "2.10", NEW]:
            self.release(files, e2e.KELVANTIR, version, key=test_key())
        self.release(files, e2e.BRINDLEQUARRY, "7.0", key=test_key())
        with open(os.path.join(files, "read me.txt"), "w") as f:
            f.write("left alone\n")
        before = snapshot(files)

        done = self.tool("prune", "--product", "KELVANTIR", "--keep", "2", "--dir", files)

        self.assertIn("Removed KELVANTIR 2.9 from", done.stdout)
        after = snapshot(files)
        self.assertEqual(set(before) - set(after),
                         {self.installer("2.9") + suffix for suffix in ("", ".minisig", ".blocks")})
        self.assertEqual({name for name in after if after[name] != before[name]}, {"index.html"})
        index = read(os.path.join(files, "index.html"))
        self.assertEqual(index.count("</a>"), len(after) - 1)
        for name in after:
            if name != "index.html":
                self.assertIn(">%s</a>" % name, index)
        done = self.tool("check", "--dir", files, "--public-key", test_public_key(), "--installed", OLD)
        self.assertIn("KELVANTIR: offers %s, which the updater would install" % NEW, done.stdout)
        self.assertIn("BrindleQuarry: offers 7.0, which the updater would install", done.stdout)
        # Nothing more to remove: the directory is left as it is.
        again = snapshot(files)
        done = self.tool("prune", "--product", "KELVANTIR", "--keep", "2", "--dir", files)
        self.assertIn("Nothing to remove: KELVANTIR keeps", done.stdout)
        self.assertEqual(snapshot(files), again)

    def test_release_keep_never_removes_the_current(self):
        # Unsigned releases may go lower: the first line then names an older one.
        files = self.path("files")
        for version in ["3.0", "3.1"]:
            self.release(files, e2e.KELVANTIR, version)
        done = self.release(files, e2e.KELVANTIR, "2.5", extra=["--keep", "1"])
        self.assertIn("Removed KELVANTIR 3.0: %s" % self.installer("3.0"), done.stdout)
        self.assertEqual(sorted(os.listdir(files)),
                         sorted(["index.html", "KELVANTIR_Changelist.txt"]
                                + [self.installer(v) + suffix for v in ("3.1", "2.5") for suffix in ("", ".blocks")]))
        self.assertNotIn("3.0", read(os.path.join(files, "index.html")))
        # The changelist keeps every entry.
        self.assertTrue(read(os.path.join(files, "KELVANTIR_Changelist.txt")).startswith(
            "2.5 [notes]\n3.1 [notes]\n3.0 [notes]\n"))
        done = self.tool("check", "--dir", files)
        self.assertIn("KELVANTIR: offers 2.5, which the updater would install", done.stdout)

    def test_bad_keep_is_a_usage_error(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD)
        before = snapshot(files)
        for value in ["0", "-1", "two", ""]:
            for command in [["prune", "--product", "KELVANTIR", "--dir", files],
                            ["release", "--product", "KELVANTIR", "--version", NEW, "--notes", "n",
                             "--archive", self.archive(e2e.KELVANTIR, NEW), "--dir", files]]:
                with self.subTest(command=command[0], keep=value):
                    done = self.tool(*command, "--keep", value, check=False)
                    self.assertEqual(done.returncode, USAGE, done.stderr)
                    self.assertIn("--keep must be a whole number of at least 1, not \"%s\"" % value, done.stderr)
                    self.assertEqual(snapshot(files), before)

    def test_failure_half_way_leaves_the_directory_as_it_was(self):
        files = self.path("files")
        for version in ["2.0", "3.0"]:
            self.release(files, e2e.KELVANTIR, version, key=test_key())
        # An old release whose installer name is so long that its hidden name
        # while being removed is past the file system's 255 bytes: that rename
        # fails after the index page and 2.0 have already been moved.
        long_version = "2.5-" + "x" * 214
        long_installer = self.installer(long_version)
        self.assertEqual(len(long_installer), 246)
        shutil.copy(os.path.join(files, self.installer("2.0")), os.path.join(files, long_installer))
        with open(os.path.join(files, long_installer + ".minisig"), "w") as f:
            f.write("signature\n")
        before = snapshot(files)

        done = self.tool("prune", "--product", "KELVANTIR", "--keep", "1", "--dir", files, check=False)

        self.assertEqual((done.returncode, done.stdout), (REFUSED, ""), done.stderr)
        self.assertIn("%s could not be moved aside to remove it; nothing was changed" % long_installer, done.stderr)
        self.assertEqual(snapshot(files), before)


class SharedDirectory(PublishCase):
    """A files directory others can write to: nothing they plant there is
    written through, linked raw or counted as a release, and what a killed
    release left is cleared by the next."""

    def test_links_at_the_names_a_release_writes_are_refused(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD, key=test_key())
        outside = self.path("outside")
        os.makedirs(outside)
        for name in ("index.html", "KELVANTIR_Changelist.txt", "KELVANTIR_Changelist.txt.minisig"):
            with self.subTest(name):
                target = os.path.join(outside, name)
                with open(target, "w") as f:
                    f.write("someone else's\n")
                kept = self.path(name + ".kept")
                os.rename(os.path.join(files, name), kept)
                os.symlink(target, os.path.join(files, name))
                before = snapshot(files)
                done = self.release(files, e2e.KELVANTIR, NEW, key=test_key(), check=False)
                self.assertEqual(done.returncode, REFUSED, done.stderr)
                self.assertIn("%s is a symbolic link" % os.path.join(files, name), done.stderr)
                self.assertEqual(read(target), "someone else's\n")
                self.assertEqual(snapshot(files), before)
                os.remove(os.path.join(files, name))
                os.rename(kept, os.path.join(files, name))

    def test_fifos_at_the_names_it_reads_are_refused(self):
        """A FIFO would hold the tool, and the directory's lock, in open() for good."""
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, OLD, key=test_key())
        release = ["release", "--product", "KELVANTIR", "--version", NEW, "--notes", "n",
                   "--archive", self.archive(e2e.KELVANTIR, NEW), "--dir", files, "--key", test_key()]
        signing = ["--product", "KELVANTIR", "--dir", files, "--key", test_key()]
        cases = [
            (["refresh", *signing], "KELVANTIR_Changelist.txt"),
            (["rollout", *signing, "--halt"], "KELVANTIR_Changelist.txt.minisig"),
            (release, "index.html"),
            (release, "KELVANTIR_Changelist.txt.minisig"),
            (["check", "--dir", files], "KELVANTIR_Changelist.txt"),
        ]
        for command, name in cases:
            with self.subTest(command=command[0], name=name):
                path = os.path.join(files, name)
                kept = self.path(name + ".kept")
                os.rename(path, kept)
                os.mkfifo(path, 0o644)
                before = snapshot(files)
                try:
                    done = self.tool(*command, check=False, timeout=30)
                    after = snapshot(files)
                finally:
                    os.remove(path)
                    os.rename(kept, path)
                self.assertEqual(done.returncode, REFUSED, done.stdout + done.stderr)
                self.assertIn("%s is not a regular file (a FIFO, a device or a directory)" % path,
                              done.stdout + done.stderr)
                self.assertEqual(after, before)

    def test_termination_ends_a_wait_under_the_lock(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        keys = self.path("keys")
        self.tool("keygen", "--out", keys, "--password-file", self.password_file("lock holder pass"))
        # No writer ever opens it: the refresh waits for the key's password, holding the lock.
        password = self.path("password.fifo")
        os.mkfifo(password, 0o600)
        lock = os.path.join(files, ".updater-publish.lock")
        before = snapshot(files)
        for signal_number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal_number.name):
                process = subprocess.Popen(
                    [TOOL, "refresh", "--product", "KELVANTIR", "--dir", files, "--key",
                     os.path.join(keys, "updater.key"), "--password-file", password],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.addCleanup(process.kill)
                deadline = time.monotonic() + 60
                while not os.path.exists(lock) and time.monotonic() < deadline:
                    time.sleep(0.05)
                time.sleep(1)
                self.assertIsNone(process.poll())
                process.send_signal(signal_number)
                out, err = process.communicate(timeout=10)
                self.assertEqual((process.returncode, out), (REFUSED, ""), err)
                self.assertIn("could not be read: interrupted; nothing was changed", err)
                self.assertEqual(snapshot(files), before)

    def test_a_name_with_a_control_character_is_refused(self):
        files = self.path("files")
        for version in ("2.0", OLD):
            self.release(files, e2e.KELVANTIR, version, key=test_key())
        # Raw in the page, it would begin a line the updater reads as a link.
        with open(os.path.join(files, 'x\n<a href="elsewhere">KELVANTIR_Changelist.txt'), "w") as f:
            f.write("planted\n")
        before = snapshot(files)
        for command in (["release", "--product", "KELVANTIR", "--version", NEW, "--notes", "n",
                         "--archive", self.archive(e2e.KELVANTIR, NEW), "--dir", files, "--key", test_key()],
                        ["prune", "--product", "KELVANTIR", "--keep", "1", "--dir", files]):
            with self.subTest(command[0]):
                done = self.tool(*command, check=False)
                self.assertEqual(done.returncode, REFUSED, done.stderr)
                self.assertIn('"x\\u000a<a href="elsewhere">KELVANTIR_Changelist.txt", whose name has a control '
                              'character', done.stderr)
                self.assertEqual(snapshot(files), before)

    def test_a_planted_signature_is_no_release(self):
        files = self.path("files")
        for version in ("1.0", "2.0"):
            self.release(files, e2e.KELVANTIR, version, key=test_key())
        shutil.copy(os.path.join(files, Prune.installer("2.0") + ".minisig"),
                    os.path.join(files, Prune.installer("99") + ".minisig"))
        before = snapshot(files)
        done = self.tool("prune", "--product", "KELVANTIR", "--keep", "2", "--dir", files)
        self.assertIn("Nothing to remove: KELVANTIR keeps 1.0, 2.0 in", done.stdout)
        self.assertEqual(snapshot(files), before)

    def test_next_release_clears_what_a_killed_one_left(self):
        files = self.path("server", "files")
        self.release(files, e2e.KELVANTIR, OLD, key=test_key())
        before = snapshot(files)
        # Killed right after its first rename: the installer in place, the changelist as it was.
        args = ["release", "--product", "KELVANTIR", "--version", NEW, "--notes", "n", "--dir", files,
                "--archive", self.archive(e2e.KELVANTIR, NEW), "--key", test_key()]
        killed = subprocess.run([TOOL, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                timeout=300, env=dict(os.environ, LD_PRELOAD=os.environ["KILLED_AFTER_RENAME"]))
        self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stderr)
        base = e2e.KELVANTIR.installer_base(NEW) + ".exe"
        left = sorted(set(os.listdir(files)) - set(before) - {".updater-publish.lock"})
        # Files staged without a name (O_TMPFILE) went with the process; named ones stay hidden.
        self.assertEqual([name for name in left if not name.startswith(".")], [base])
        for name in ("index.html", "KELVANTIR_Changelist.txt"):
            self.assertEqual(read(os.path.join(files, name), "rb"), before[name][0])

        archive = self.archive(e2e.KELVANTIR, NEW)
        done = self.release(files, e2e.KELVANTIR, NEW, key=test_key(), archive=archive)

        cleared = re.search(r"^Cleared what a release cut short left: (.*)$", done.stdout, re.M)
        self.assertIsNotNone(cleared, done.stdout)
        self.assertEqual(sorted(cleared.group(1).split(", ")), left)
        self.assertEqual(sorted(os.listdir(files)),
                         sorted(["KELVANTIR_Changelist.txt", "KELVANTIR_Changelist.txt.minisig", "index.html"]
                                + [e2e.KELVANTIR.installer_base(v) + ".exe" + suffix
                                   for v in (OLD, NEW) for suffix in ("", ".minisig", ".blocks")]))
        self.assertEqual(read(os.path.join(files, base), "rb"), read(archive, "rb"))
        self.assertTrue(read(os.path.join(files, "KELVANTIR_Changelist.txt"), "rb").startswith(
            ("%s [notes]\n" % NEW).encode() + before["KELVANTIR_Changelist.txt"][0]))
        outcome, log = self.updater_outcome(self.path("server"), label="after-a-killed-release")
        self.assertEqual(outcome, INSTALLED, log)


def read_block_index(data):
    """The block index format read independently of the tool: header fields and
    (weak, strong) per block; raises ValueError on anything else."""
    magic, version, block_size, length = struct.unpack_from("<8sIIQ", data)
    digest, entries = data[24:88], data[88:]
    if magic != b"UPDBLOCK" or version != 1 or len(entries) % 24:
        raise ValueError("not a block index")
    blocks = [(struct.unpack_from("<Q", entries, at)[0], entries[at + 8:at + 24]) for at in range(0, len(entries), 24)]
    return block_size, length, digest, blocks


def weak_checksum(block):
    """rsync's two running sums, 32 bits each: the sum of the bytes, and each
    byte weighted by its distance from the block's end."""
    a = b = 0
    for byte in block:
        a = (a + byte) & 0xFFFFFFFF
        b = (b + a) & 0xFFFFFFFF
    return b << 32 | a


class BlockIndex(PublishCase):
    """release writes <installer>.blocks beside the installer; check compares it
    with the installer, warns when there is none and refuses a wrong one."""

    def test_release_then_check(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, NEW, archive=self.archive(e2e.KELVANTIR, NEW, payload_size=200 * 1024))
        installer = os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")
        index = installer + ".blocks"
        self.assertIn(">%s</a>" % os.path.basename(index), read(os.path.join(files, "index.html")))
        self.assertTrue(os.stat(index).st_mode & 0o004)

        archive = read(installer, "rb")
        block_size, length, digest, blocks = read_block_index(read(index, "rb"))
        self.assertEqual((block_size, length, digest), (64 * 1024, len(archive), hashlib.blake2b(archive).digest()))
        cut = [archive[at:at + block_size] for at in range(0, len(archive), block_size)]
        self.assertGreater(len(cut), 1)
        self.assertEqual(blocks, [(weak_checksum(b), hashlib.blake2b(b).digest()[:16]) for b in cut])

        good = read(index, "rb")

        def write_index(data):
            with open(index, "wb") as f:
                f.write(data)

        def flip(at):
            data = bytearray(good)
            data[at] ^= 1
            write_index(bytes(data))

        cases = [
            # name, change, exit code, line expected
            ("matches", lambda: None, 0, None),
            ("missing", lambda: os.remove(index), 0, "KELVANTIR: warning: no block index ("),
            ("digest not the installer's", lambda: flip(30), REFUSED,
             "does not describe the installer: its BLAKE2b-512 is not the installer's"),
            ("block checksum not the installer's", lambda: flip(88 + 24 + 3), REFUSED,
             "does not describe the installer: the checksums of block 1 are not the installer's"),
            ("cut short", lambda: write_index(good[:-24]), REFUSED, "does not describe the installer: it lists"),
            ("not an index", lambda: write_index(b"<html>404</html>"), REFUSED,
             "does not describe the installer: it is 16 bytes, shorter than the 88-byte header"),
        ]
        for name, change, code, line in cases:
            with self.subTest(name):
                write_index(good)
                change()
                done = self.tool("check", "--dir", files, "--installed", OLD, check=False)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                self.assertIn("KELVANTIR: offers %s, which the updater would install" % NEW, done.stdout)
                if line is None:
                    self.assertEqual(done.stdout.count("\n"), 1, done.stdout)
                else:
                    self.assertIn(line, done.stdout)


class Minisign(PublishCase):
    """Keys and signatures work both ways with the real minisign."""

    def minisign(self, *args, password=None):
        done = subprocess.run(["minisign", *args], input=(password + "\n") if password else "",
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, "minisign %s:\n%s%s" % (args, done.stdout, done.stderr))
        return done

    def test_minisign_verifies_what_the_tool_signs_with_its_key(self):
        keys = self.path("keys")
        line = self.tool("keygen", "--out", keys, "--unencrypted").stdout.strip()
        self.assertEqual(read(os.path.join(keys, "updater.pub")).splitlines()[1], line)
        self.assertEqual(os.stat(os.path.join(keys, "updater.key")).st_mode & 0o777, 0o600)
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, NEW, key=os.path.join(keys, "updater.key"))
        installer = os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")
        done = self.minisign("-V", "-p", os.path.join(keys, "updater.pub"), "-m", installer)
        self.assertIn("file:%s" % os.path.basename(installer), done.stdout)
        self.minisign("-V", "-P", line, "-m", installer)

    def test_updater_check_accepts_minisign_signature_made_with_encrypted_keygen_key(self):
        keys = self.path("keys")
        self.tool("keygen", "--out", keys, "--password-file", self.password_file("keygen passphrase"))
        self.assertNotIn("keygen passphrase", read(os.path.join(keys, "updater.key")))
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, NEW)
        installer = os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")
        self.minisign("-S", "-s", os.path.join(keys, "updater.key"), "-m", installer, password="keygen passphrase")
        changelist, claim = changelist_claim_now(files, e2e.KELVANTIR)
        self.minisign("-S", "-s", os.path.join(keys, "updater.key"), "-m", changelist, "-t", claim,
                      password="keygen passphrase")
        # check verifies with the updater's own signature code.
        done = self.tool("check", "--dir", files, "--public-key", os.path.join(keys, "updater.pub"),
                         "--installed", OLD)
        self.assertIn("which the updater would install", done.stdout)
        done = self.tool("check", "--dir", files, "--public-key", test_public_key(), "--installed", OLD, check=False)
        self.assertEqual(done.returncode, REFUSED)
        self.assertIn("KELVANTIR: nothing offered: the changelist's signature KELVANTIR_Changelist.txt.minisig does "
                      "not verify: it was made with a key not among the public keys given\n", done.stdout)

    def test_tool_signs_with_encrypted_minisign_key(self):
        keys = self.path("keys")
        os.makedirs(keys)
        self.minisign("-G", "-p", os.path.join(keys, "m.pub"), "-s", os.path.join(keys, "m.key"),
                      password="minisign pass\nminisign pass")
        files = self.path("files")
        wrong = self.release(files, e2e.KELVANTIR, NEW, key=os.path.join(keys, "m.key"), check=False,
                             extra=["--password-file", self.password_file("not it")])
        self.assertEqual((wrong.returncode, snapshot(files)), (REFUSED, None))
        self.assertIn("wrong password", wrong.stderr)

        # Interrupted while it waits for the password (a pipe): the run goes on
        # to the end of its reading and then writes nothing.
        fifo = self.path("password.fifo")
        os.mkfifo(fifo, 0o600)
        args = ["release", "--product", "KELVANTIR", "--version", NEW, "--notes", "n",
                "--archive", self.archive(e2e.KELVANTIR, NEW), "--dir", self.path("new", "files"),
                "--key", os.path.join(keys, "m.key"), "--password-file", fifo]
        process = subprocess.Popen([TOOL, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        time.sleep(1)
        process.send_signal(signal.SIGTERM)
        # The tool may have stopped reading before the password comes (a broken pipe), or, on a slow
        # machine, not have opened the pipe yet (no reader): either way it must write nothing.
        with contextlib.suppress(OSError):
            writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            try:
                os.write(writer, b"minisign pass\n")
            finally:
                os.close(writer)
        out, err = process.communicate(timeout=300)
        self.assertEqual((process.returncode, out, snapshot(self.path("new"))), (REFUSED, "", None), err)
        self.assertIn("interrupted; nothing was changed", err)

        self.release(files, e2e.KELVANTIR, NEW, key=os.path.join(keys, "m.key"),
                     extra=["--password-file", self.password_file("minisign pass")])
        installer = os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")
        self.minisign("-V", "-p", os.path.join(keys, "m.pub"), "-m", installer)


class KeygenKey(PublishCase):
    """UPDATER here is a build whose public key keygen made (PUBLISH_KEYGEN_KEY
    names the secret half): it installs what minisign signs with that key."""

    def test_updater_installs_what_minisign_signs_with_a_keygen_key(self):
        files = self.path("server", "files")
        self.release(files, e2e.KELVANTIR, NEW)
        installer = os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")
        subprocess.run(["minisign", "-S", "-s", os.environ["PUBLISH_KEYGEN_KEY"], "-m", installer], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        e2e.sign(*changelist_claim_now(files, e2e.KELVANTIR), key=os.environ["PUBLISH_KEYGEN_KEY"])
        outcome, log = self.updater_outcome(self.path("server"), label="keygen-key")
        self.assertEqual(outcome, INSTALLED, log)
        # The same installer signed with the other test key is refused by this build.
        e2e.sign(installer)
        outcome, log = self.updater_outcome(self.path("server"), label="other-key")
        self.assertEqual(outcome, NOT_INSTALLED, log)


class Concurrent(PublishCase):
    """Releases into one directory at the same time, and an index page that
    leaves a product out."""

    def test_concurrent_releases_both_listed(self):
        files = self.path("files")
        releases = [(e2e.KELVANTIR, "2.1"), (e2e.BRINDLEQUARRY, "1.1")]
        # Large enough that the first is still testing its archive when the second starts.
        archives = [self.archive(product, version, payload_size=32 * 1024 * 1024) for product, version in releases]
        runs = []
        for (product, version), archive in zip(releases, archives):
            runs.append(subprocess.Popen(
                [TOOL, "release", "--product", product.name, "--version", version, "--notes", "n",
                 "--archive", archive, "--dir", files, "--key", test_key()],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
            time.sleep(0.3)
        for run, (product, version) in zip(runs, releases):
            out, err = run.communicate(timeout=300)
            self.assertEqual(run.returncode, 0, err)
            self.assertIn("Published %s %s" % (product.name, version), out)

        published = ["index.html"]
        for product, version in releases:
            base = product.installer_base(version)
            published += [product.changelist, product.changelist + ".minisig", base + ".exe", base + ".exe.minisig",
                          base + ".exe.blocks"]
        # The lock is gone too.
        self.assertEqual(sorted(os.listdir(files)), sorted(published))
        index = read(os.path.join(files, "index.html"))
        for name in published[1:]:
            self.assertIn(">%s</a>" % name, index)
        done = self.tool("check", "--dir", files, "--public-key", test_public_key())
        self.assertIn("KELVANTIR: offers 2.1, which the updater would install", done.stdout)
        self.assertIn("BrindleQuarry: offers 1.1, which the updater would install", done.stdout)

    def test_lock_nobody_holds_holds_no_release_up(self):
        """Whatever a killed release or a power cut left in the lock file, only
        a live holder makes a release wait."""
        files = self.path("files")
        lock = os.path.join(files, ".updater-publish.lock")
        # Large enough that the killed release still tests its archive, lock held.
        big = self.archive(e2e.KELVANTIR, "2.0", payload_size=32 * 1024 * 1024)
        killed = subprocess.Popen([TOOL, "release", "--product", e2e.KELVANTIR.name, "--version", "2.0",
                                   "--notes", "n", "--archive", big, "--dir", files, "--key", test_key()],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not os.path.exists(lock) and killed.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        killed.kill()
        killed.wait()
        self.assertTrue(os.path.exists(lock), "the release did not take its lock")
        # The old lock format named a process; this one is alive.
        left = {"by a killed release": None, "empty": b"",
                "naming a live process": b"%d\nupdater-publish\nhost\n" % os.getpid()}
        for version, (case, contents) in zip(("2.1", "2.2", "2.3"), left.items()):
            with self.subTest(case):
                if contents is not None:
                    with open(lock, "wb") as f:
                        f.write(contents)
                done = self.release(files, e2e.KELVANTIR, version, key=test_key())
                self.assertNotIn("Waiting for another release", done.stderr)
                self.assertFalse(os.path.exists(lock))

    def test_check_dir_refuses_an_index_that_leaves_a_product_out(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        self.release(files, e2e.BRINDLEQUARRY, "1.1", key=test_key())
        index = os.path.join(files, "index.html")
        lines = read(index).splitlines(True)
        with open(index, "w") as f:
            f.writelines(line for line in lines if "BrindleQuarry" not in line)
        done = self.tool("check", "--dir", files, "--public-key", test_public_key(), check=False)
        self.assertEqual(done.returncode, REFUSED, done.stdout)
        self.assertIn("KELVANTIR: offers %s, which the updater would install" % NEW, done.stdout)
        self.assertIn("BrindleQuarry: nothing offered: the listing has no link whose text is "
                      "BrindleQuarry_Changelist.txt", done.stdout)


class Keys(PublishCase):
    """keygen never replaces a key file; passwords come from a file, a descriptor or the terminal, where
    echo is off whenever a prompt shows, and none is cut; a new key's is long enough."""

    def test_keygen_never_replaces_a_key_file_made_meanwhile(self):
        keys = self.path("keys")
        os.makedirs(keys)
        fifo = self.path("password.fifo")
        os.mkfifo(fifo, 0o600)
        process = subprocess.Popen([TOOL, "keygen", "--out", keys, "--password-file", fifo],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        # The pipe opens once keygen reads the password: it has found no key files by then.
        with open(fifo, "w") as f:
            with open(os.path.join(keys, "updater.pub"), "w") as mine:
                mine.write("someone's key\n")
            f.write("keygen passphrase\n")
        out, err = process.communicate(timeout=300)
        self.assertEqual((process.returncode, out), (REFUSED, ""), err)
        self.assertIn("updater.pub already exists; it is never replaced", err)
        self.assertEqual(os.listdir(keys), ["updater.pub"])
        self.assertEqual(read(os.path.join(keys, "updater.pub")), "someone's key\n")

    def test_terminal_prompts(self):
        keys = self.path("keys")
        key = os.path.join(keys, "updater.key")
        new = ("New password for the key %s: " % key).encode()
        again = b"The same password again: "
        good = b"correct horse battery"
        cases = [
            # name, (prompt, line typed or None for Ctrl-C)..., exit code, text shown
            ("too short", [(new, b"short pass")], REFUSED, b"needs at least 12 characters, not 10"),
            ("confirmation differs", [(new, good), (again, good + b"!")], REFUSED, b"the two passwords differ"),
            # The rest of the line is not taken as the confirmation.
            ("over-long", [(new, b"p" * 1100)], REFUSED, b"the password is longer than 1024 bytes"),
            ("interrupted", [(new, None)], REFUSED, b"refused: interrupted"),
            ("confirmed", [(new, good), (again, good)], 0, b"Secret key: " + key.encode()),
        ]
        for name, answers, code, shown in cases:
            with self.subTest(name):
                done = on_terminal([TOOL, "keygen", "--out", keys], answers)
                self.assertEqual(done.code, code, done.output)
                self.assertIn(shown, done.output)
                self.assertEqual(done.echoes, [False] * len(answers), "echo off whenever a prompt shows")
                self.assertTrue(done.echo_after)
                self.assertEqual(again in done.output, len(answers) > 1, done.output)
                self.assertNotIn(good, done.output)
                self.assertEqual(os.path.exists(key), code == 0)
        # Signing asks once, naming the key.
        done = on_terminal([TOOL, "release", "--product", "KELVANTIR", "--version", NEW, "--notes", "notes",
                            "--archive", self.archive(e2e.KELVANTIR, NEW), "--dir", self.path("files"), "--key", key],
                           [(("Password for the key %s: " % key).encode(), good)])
        self.assertEqual((done.code, done.echoes), (0, [False]), done.output)
        self.assertIn(b"Published KELVANTIR %s" % NEW.encode(), done.output)
        self.assertNotIn(good, done.output)

    def test_password_sources(self):
        """--password-file and --password-fd for every command that signs, a file named by the
        environment when neither is given, never a terminal there is none of."""
        keys = self.path("keys")
        key = os.path.join(keys, "updater.key")
        good = self.password_file("a good long passphrase", "good.txt")
        wrong = self.password_file("not the password at all", "wrong.txt")
        files = self.path("files")

        def run(*args, env_file=None, pass_fds=()):
            env = {k: v for k, v in os.environ.items() if k != PASSWORD_FILE_VARIABLE}
            if env_file:
                env[PASSWORD_FILE_VARIABLE] = env_file
            # A session of its own: no terminal to fall back on.
            return subprocess.run([TOOL, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL, env=env,
                                  pass_fds=pass_fds, start_new_session=True, timeout=300)

        signing = ["--product", "KELVANTIR", "--dir", files, "--key", key]
        refusals = [
            (["keygen", "--out", keys, "--password-file", self.password_file("short", "short.txt")], None, REFUSED,
             "a new key's password needs at least 12 characters, not 5"),
            (["keygen", "--out", keys, "--password-file", good, "--password-fd", "0"], None, USAGE,
             "--password-file and --password-fd exclude each other"),
            (["keygen", "--out", keys], None, REFUSED, "refused: no terminal to ask for the password on"),
            (["keygen", "--out", keys, "--password-fd", "7"], None, REFUSED,
             "file descriptor 7 (--password-fd) is not open"),
        ]
        for args, env_file, code, message in refusals:
            with self.subTest(" ".join(args[3:]) or "no password"):
                done = run(*args, env_file=env_file)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(keys))

        self.assertEqual(run("keygen", "--out", keys, env_file=good).returncode, 0)
        # The options win over the environment's file.
        with open(good) as f:
            done = run("release", "--version", NEW, "--notes", "notes", "--archive", self.archive(e2e.KELVANTIR, NEW),
                       *signing, "--password-fd", str(f.fileno()), env_file=wrong, pass_fds=(f.fileno(),))
        self.assertEqual(done.returncode, 0, done.stderr)
        done = run("refresh", *signing, "--password-file", good, env_file=wrong)
        self.assertEqual(done.returncode, 0, done.stderr)
        done = run("rollout", *signing, "--share", "5", env_file=good)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Rollout: 5 %", done.stdout)
        done = run("refresh", *signing, env_file=wrong)
        self.assertEqual(done.returncode, REFUSED, done.stderr)
        self.assertIn("wrong password for this secret key", done.stderr)


class Trust(PublishCase):
    """Signed changelists: release writes the signature, check takes only a
    current one for this changelist from a trusted key, refresh renews it, and
    a backup key made by keygen takes over."""

    DAY = 24 * 3600

    def keygen(self, keys, name, *options):
        done = self.tool("keygen", "--out", keys, "--name", name, *options)
        return os.path.join(keys, name + ".key"), os.path.join(keys, name + ".pub"), done

    def check(self, files, *keys):
        args = [arg for key in keys for arg in ("--public-key", key)]
        return self.tool("check", "--dir", files, "--installed", OLD, *args, check=False)

    def test_backup_key_takes_over(self):
        keys = self.path("keys")
        everyday, everyday_pub, done = self.keygen(keys, "updater", "--unencrypted")
        self.assertIn('-DUPDATER_PUBLIC_KEYS="<everyday line>;<backup line>"', done.stderr)
        backup, backup_pub, done = self.keygen(keys, "backup", "--unencrypted")
        backup_line = done.stdout.strip()
        self.assertEqual(sorted(os.listdir(keys)), ["backup.key", "backup.pub", "updater.key", "updater.pub"])
        files = self.path("files")

        self.release(files, e2e.KELVANTIR, OLD, key=everyday, extra=["--expires-in", "1"])
        changelist = os.path.join(files, "KELVANTIR_Changelist.txt")
        done = subprocess.run(["minisign", "-V", "-p", everyday_pub, "-m", changelist], capture_output=True,
                              text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        claim = trusted_comment(changelist + ".minisig")
        self.assertEqual((claim["file"], claim["product"], claim["line"]),
                         ("KELVANTIR_Changelist.txt", "KELVANTIR", "%s [notes]" % OLD))
        self.assertEqual(int(claim["expires"]) - int(claim["timestamp"]), self.DAY)
        self.assertLess(abs(int(claim["timestamp"]) - time.time()), 600)
        # The installer's size, told on a metered connection and held to by the download.
        self.assertEqual(int(claim["size"]),
                         os.path.getsize(os.path.join(files, e2e.KELVANTIR.installer_base(OLD) + ".exe")))

        # The everyday key lost: the next release is signed with the backup.
        self.release(files, e2e.KELVANTIR, NEW, key=backup)
        self.assertEqual(subprocess.run(["minisign", "-Vq", "-p", backup_pub, "-m", changelist],
                                        stdin=subprocess.DEVNULL).returncode, 0)
        done = self.check(files, everyday_pub, backup_line)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("KELVANTIR: offers %s, which the updater would install" % NEW, done.stdout)
        until = time.strftime("%Y-%m-%d", time.gmtime(int(trusted_comment(changelist + ".minisig")["expires"])))
        self.assertRegex(done.stdout, r"KELVANTIR: changelist signed until %sT\d\d:\d\d:\d\dZ\n" % until)
        self.assertNotIn("warning", done.stdout)
        # A build that trusts only the everyday key is offered nothing.
        done = self.check(files, everyday_pub)
        self.assertEqual(done.returncode, REFUSED, done.stdout)
        self.assertIn("KELVANTIR: nothing offered: the changelist's signature KELVANTIR_Changelist.txt.minisig does "
                      "not verify: it was made with a key not among the public keys given\n", done.stdout)

    def test_check_takes_only_a_current_signature_for_this_changelist(self):
        pristine = self.path("pristine")
        self.release(pristine, e2e.KELVANTIR, NEW, key=test_key())
        self.release(pristine, e2e.BRINDLEQUARRY, "7.0", key=test_key())
        now = int(time.time())

        def sign(files, comment=None, **times):
            path, claim = changelist_claim_now(files, e2e.KELVANTIR, **times)
            e2e.sign(path, comment or claim)

        def flip_byte(path, at):
            data = bytearray(read(path, "rb"))
            data[at] ^= 1
            with open(path, "wb") as f:
                f.write(bytes(data))

        def in_kelvantir(name):
            return lambda d: os.path.join(d, name)

        changelist, signature = in_kelvantir("KELVANTIR_Changelist.txt"), in_kelvantir("KELVANTIR_Changelist.txt.minisig")
        installer = in_kelvantir(e2e.KELVANTIR.installer_base(NEW) + ".exe")
        other_key = self.path("other.key")
        subprocess.run(["minisign", "-G", "-W", "-p", self.path("other.pub"), "-s", other_key], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        cases = [
            # name, change, exit code, line expected
            ("as released", lambda d: None, 0, "KELVANTIR: changelist signed until "),
            # Installs honour a claim for two days after it is made, whatever its expiry says.
            ("claiming a month, made 45 hours ago",
             lambda d: sign(d, signed_at=now - 45 * 3600, expires_at=now + 30 * self.DAY), 0,
             "KELVANTIR: changelist signed until %s\n" % time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                                                       time.gmtime(now + 3 * 3600))),
            ("less than a day left", lambda d: sign(d, signed_at=now - 45 * 3600 + 600), 0,
             "KELVANTIR: warning: the changelist's signature expires in 3 hours; run updater-publish refresh"),
            ("expired", lambda d: sign(d, signed_at=now - 40 * self.DAY, expires_at=now - 10 * self.DAY), REFUSED,
             "KELVANTIR: nothing offered: the changelist's signature expired on "),
            ("missing", lambda d: os.remove(signature(d)), REFUSED,
             "KELVANTIR: nothing offered: no changelist signature KELVANTIR_Changelist.txt.minisig: "),
            ("the other product's copied over",
             lambda d: shutil.copy(os.path.join(d, "BrindleQuarry_Changelist.txt.minisig"), signature(d)), REFUSED,
             "does not verify: the signature is for BrindleQuarry_Changelist.txt, not for KELVANTIR_Changelist.txt"),
            ("claimed for the other product",
             lambda d: sign(d, e2e.changelist_claim("KELVANTIR_Changelist.txt", "BrindleQuarry", "%s [notes]" % NEW,
                                                    now, now + self.DAY)), REFUSED,
             "nothing offered: the changelist is signed for BrindleQuarry, not for KELVANTIR"),
            ("claimed for another first line",
             lambda d: sign(d, e2e.changelist_claim("KELVANTIR_Changelist.txt", "KELVANTIR", "3.2.0 [notes]",
                                                    now, now + self.DAY)), REFUSED,
             'the signature vouches for the first line "3.2.0 [notes]", not "%s [notes]"' % NEW),
            ("changelist altered by a byte", lambda d: flip_byte(changelist(d), len(NEW) + 3), REFUSED,
             "does not verify: KELVANTIR_Changelist.txt does not match its signature"),
            ("trusted comment altered by a byte",
             lambda d: flip_byte(signature(d), read(signature(d), "rb").index(b"expires:") + 8), REFUSED,
             "does not verify: the trusted comment does not match its signature"),
            ("installer signed with another key", lambda d: e2e.sign(installer(d), key=other_key), REFUSED,
             "KELVANTIR: offers %s, but the updater would not install it: the signature does not verify: it was "
             "made with a key not among the public keys given\n" % NEW),
        ]
        for name, change, code, line in cases:
            with self.subTest(name):
                files = self.path("files")
                shutil.rmtree(files, ignore_errors=True)
                shutil.copytree(pristine, files)
                change(files)
                done = self.check(files, test_public_key())
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                self.assertIn(line, done.stdout)
                self.assertIn("BrindleQuarry: offers 7.0, which the updater would install", done.stdout)

    def test_refresh_makes_an_expired_directory_current(self):
        root = self.path("site")
        files = os.path.join(root, "files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        changelist = os.path.join(files, "KELVANTIR_Changelist.txt")
        now = int(time.time())
        signed_at, expires_at = now - 40 * self.DAY, now - 10 * self.DAY
        first = "%s [notes]" % NEW
        size = str(os.path.getsize(os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")))
        # What the claim vouches for beyond the changelist (its rollout, the installer's size) stays when the
        # key is the same.
        e2e.sign_changelist(files, e2e.KELVANTIR, comment=e2e.changelist_claim(
            "KELVANTIR_Changelist.txt", "KELVANTIR", first, signed_at, expires_at, extra=["rollout:100", "size:" + size]))
        # As released then: no newer signature recorded beside the key.
        shutil.rmtree(test_key() + ".claims")
        self.assertEqual(self.check(files, test_public_key()).returncode, REFUSED)
        outcome, log = self.updater_outcome(root, label="expired")
        self.assertEqual(outcome, NOT_OFFERED)
        self.assertIn("the changelist's signature expired on", log)
        before = snapshot(files)

        done = self.tool("refresh", "--product", "KELVANTIR", "--dir", files, "--key", test_key(),
                         "--expires-in", "2")

        after = snapshot(files)
        self.assertEqual({name for name in after if after[name] != before[name]}, {"KELVANTIR_Changelist.txt.minisig"})
        self.assertEqual(set(after), set(before))
        claim = trusted_comment(changelist + ".minisig")
        self.assertEqual((claim["rollout"], claim["size"], claim["line"]), ("100", size, first))
        self.assertGreaterEqual(int(claim["timestamp"]), now)
        self.assertEqual(int(claim["expires"]) - int(claim["timestamp"]), 2 * self.DAY)
        self.assertIn("holds until %s" % time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(claim["expires"]))),
                      done.stdout)
        done = self.check(files, test_public_key())
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertNotIn("warning", done.stdout)
        self.assertEqual(subprocess.run(["minisign", "-Vq", "-p", test_public_key(), "-m", changelist],
                                        stdin=subprocess.DEVNULL).returncode, 0)
        self.assertEqual(self.updater_outcome(root, label="refreshed")[0], INSTALLED)

        # As from cron: an encrypted key, its password from a file, no terminal.
        key, pub, _ = self.keygen(self.path("keys"), "updater", "--password-file", self.password_file("cron passphrase"))
        done = subprocess.run([TOOL, "refresh", "--product", "KELVANTIR", "--dir", files, "--key", key,
                               "--password-file", self.password_file("cron passphrase")], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, start_new_session=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        claim = trusted_comment(changelist + ".minisig")
        # Fields vouched for with another key are not carried over.
        self.assertNotIn("rollout", claim)
        self.assertEqual(int(claim["expires"]) - int(claim["timestamp"]), 2 * self.DAY)
        # The installer stays signed with the test key: a build trusting both takes the directory.
        done = self.check(files, test_public_key(), pub)
        self.assertEqual(done.returncode, 0, done.stdout)

    def test_refusals_change_nothing(self):
        files = self.path("files")
        self.release(files, e2e.BRINDLEQUARRY, "7.0", key=test_key())
        now = int(time.time())
        e2e.sign_changelist(files, e2e.BRINDLEQUARRY, signed_at=now + 3600)
        # An unsigned release's changelist, its first line no version.
        self.release(files, e2e.KELVANTIR, NEW)
        with open(os.path.join(files, "KELVANTIR_Changelist.txt"), "w") as f:
            f.write("Coming soon\n")
        refresh = ["refresh", "--dir", files, "--key", test_key()]
        cases = [
            # name, arguments, exit code, part of the message
            ("refresh signed after now", refresh + ["--product", "BrindleQuarry"], REFUSED,
             "before the current BrindleQuarry_Changelist.txt.minisig was signed"),
            ("release signed after now",
             ["release", "--product", "BrindleQuarry", "--version", "7.1", "--notes", "n", "--dir", files,
              "--archive", self.archive(e2e.BRINDLEQUARRY, "7.1"), "--key", test_key()], REFUSED,
             "before the current BrindleQuarry_Changelist.txt.minisig was signed"),
            ("first line offers no version", refresh + ["--product", "KELVANTIR"], REFUSED,
             'the first line of KELVANTIR_Changelist.txt, "Coming soon", offers no version'),
            ("no days", refresh + ["--product", "KELVANTIR", "--expires-in", "0"], USAGE,
             "--expires-in must be a whole number of days, at least 1"),
            ("longer than installs honour", refresh + ["--product", "KELVANTIR", "--expires-in", "7"], USAGE,
             "--expires-in may be at most 2 days, not 7: installs honour a changelist's signature for at most 2 "
             "days after it is made, whatever it claims; run updater-publish refresh daily instead"),
        ]
        before = snapshot(files)
        for name, args, code, message in cases:
            with self.subTest(name):
                done = self.tool(*args, check=False)
                self.assertEqual((done.returncode, done.stdout), (code, ""), done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(snapshot(files), before)
        done = self.tool("refresh", "--product", "KELVANTIR", "--dir", self.path("none"), "--key", test_key(),
                         check=False)
        self.assertEqual(done.returncode, REFUSED, done.stderr)
        self.assertIsNone(snapshot(self.path("none")))


    def test_rollout_stages_halts_and_opens_a_release(self):
        root = self.path("site")
        files = os.path.join(root, "files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        signature = os.path.join(files, "KELVANTIR_Changelist.txt.minisig")

        def rollout(*options):
            return self.tool("rollout", "--product", "KELVANTIR", "--dir", files, "--key", test_key(), *options)

        done = rollout("--share", "30")
        self.assertIn("Rollout: 30 %", done.stdout)
        self.assertEqual(trusted_comment(signature)["rollout"], "30")
        self.assertIn("KELVANTIR: rollout: 30 %", self.check(files, test_public_key()).stdout)
        # A refresh keeps the rollout the vendor set.
        self.tool("refresh", "--product", "KELVANTIR", "--dir", files, "--key", test_key())
        self.assertEqual(trusted_comment(signature)["rollout"], "30")

        rollout("--halt")
        self.assertIn("KELVANTIR: rollout: halted (0 %)", self.check(files, test_public_key()).stdout)
        self.assertEqual(self.updater_outcome(root, label="halted")[0], NOT_OFFERED)
        rollout("--everyone")
        self.assertNotIn("rollout", trusted_comment(signature))
        self.assertIn("KELVANTIR: rollout: every install", self.check(files, test_public_key()).stdout)
        self.assertEqual(self.updater_outcome(root, label="everyone")[0], INSTALLED)
        # Nothing to stage without a choice.
        self.assertEqual(self.tool("rollout", "--product", "KELVANTIR", "--dir", files, "--key", test_key(),
                                   check=False).returncode, USAGE)


    def test_refresh_refuses_an_older_signature_put_back(self):
        files = self.path("files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        signature = os.path.join(files, "KELVANTIR_Changelist.txt.minisig")
        rollout = ["rollout", "--product", "KELVANTIR", "--dir", files, "--key", test_key()]
        refresh = ["refresh", "--product", "KELVANTIR", "--dir", files, "--key", test_key()]
        self.tool(*rollout, "--share", "50")
        wider = read(signature, "rb")
        self.tool(*rollout, "--share", "5")
        # The wider rollout's genuine signature back in place, from a mirror or a restore.
        with open(signature, "wb") as f:
            f.write(wider)
        before = snapshot(files)
        for command in (refresh, rollout + ["--share", "10"]):
            with self.subTest(command[0]):
                done = self.tool(*command, check=False)
                self.assertEqual((done.returncode, done.stdout), (REFUSED, ""), done.stderr)
                self.assertIn("rollout: 50 %) is older than the last one this tool signed for KELVANTIR into this "
                              "directory (signed ", done.stderr)
                self.assertIn("rollout: 5 %): an older signature was put back", done.stderr)
                self.assertEqual(snapshot(files), before)
        # Told to, it goes on from the served one.
        self.tool(*rollout, "--share", "5", "--accept-older-signature")
        self.tool(*refresh)
        self.assertEqual(trusted_comment(signature)["rollout"], "5")

    def test_backup_key_refresh_keeps_a_halt(self):
        root = self.path("site")
        files = os.path.join(root, "files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        signature = os.path.join(files, "KELVANTIR_Changelist.txt.minisig")
        signing = ["--product", "KELVANTIR", "--dir", files, "--key"]
        self.tool("rollout", *signing, test_key(), "--halt")
        before = snapshot(files)
        done = self.tool("refresh", *signing, e2e.backup_key(), check=False)
        self.assertEqual((done.returncode, done.stdout), (REFUSED, ""), done.stderr)
        self.assertIn("does not verify with this key (another key's, such as the backup's, or none), so the "
                      "release's rollout (halted (0 %), as the served signature states it) would be dropped",
                      done.stderr)
        self.assertEqual(snapshot(files), before)
        # Stated again with the backup key, the halt holds, and its refreshes keep it.
        self.tool("rollout", *signing, e2e.backup_key(), "--halt")
        self.tool("refresh", *signing, e2e.backup_key())
        self.assertEqual(trusted_comment(signature)["rollout"], "0")
        self.assertEqual(self.updater_outcome(root, label="halted-by-backup")[0], NOT_OFFERED)
        # The everyday key back: what it last signed states the halt too, and only told to does it drop it.
        done = self.tool("refresh", *signing, test_key(), check=False)
        self.assertEqual(done.returncode, REFUSED, done.stderr)
        self.tool("refresh", *signing, test_key(), "--accept-rollout-change")
        self.assertNotIn("rollout", trusted_comment(signature))

    def test_backup_key_replaces_a_signature_from_the_future(self):
        root = self.path("site")
        files = os.path.join(root, "files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        now = int(time.time())
        # As a leaked key, or a clock ten days ahead, would sign it.
        e2e.sign_changelist(files, e2e.KELVANTIR, signed_at=now + 10 * self.DAY)
        refresh = ["refresh", "--product", "KELVANTIR", "--dir", files, "--key", e2e.backup_key()]
        before = snapshot(files)
        done = self.tool(*refresh, check=False)
        self.assertEqual((done.returncode, done.stdout), (REFUSED, ""), done.stderr)
        self.assertIn("more than a day after the clock", done.stderr)
        self.assertIn("a signature from the future, made on a machine whose clock was set wrong or with a leaked "
                      "key; if this clock is right, sign anyway with --replace-future-signature", done.stderr)
        self.assertEqual(snapshot(files), before)

        self.tool(*refresh, "--replace-future-signature")
        changelist = os.path.join(files, "KELVANTIR_Changelist.txt")
        self.assertLess(abs(int(trusted_comment(changelist + ".minisig")["timestamp"]) - now), 600)
        backup_pub = os.path.splitext(e2e.backup_key())[0] + ".pub"
        self.assertEqual(subprocess.run(["minisign", "-Vq", "-p", backup_pub, "-m", changelist],
                                        stdin=subprocess.DEVNULL).returncode, 0)
        self.assertEqual(self.updater_outcome(root, label="after-the-future")[0], INSTALLED)

    def test_check_without_keys_says_so(self):
        root = self.path("site")
        files = os.path.join(root, "files")
        self.release(files, e2e.KELVANTIR, NEW, key=test_key())
        self.tool("rollout", "--product", "KELVANTIR", "--dir", files, "--key", test_key(), "--share", "25")
        done = self.tool("check", "--dir", files, "--installed", OLD)
        self.assertIn("KELVANTIR: offers %s, which the updater would install (signatures not checked: no "
                      "--public-key given)\n" % NEW, done.stdout)
        self.assertIn("KELVANTIR: rollout (as the changelist's signature states it, not verified): 25 %\n",
                      done.stdout)
        self.assertNotIn("signed until", done.stdout)
        # Served, a damaged installer goes unnoticed rather than to the archiver: nothing verified it.
        installer = os.path.join(files, e2e.KELVANTIR.installer_base(NEW) + ".exe")
        with open(installer, "r+b") as f:
            f.seek(os.path.getsize(installer) // 2)
            f.write(b"\xff" * 16)
        with e2e.Harness(UPDATER, SUPPORT_DIR, work_dir=self.path("harness")) as h:
            h.start_server(root, server_extra=NO_AUTOINDEX)
            done = self.tool("check", "--url", files_url(), "--installed", OLD, check=False)
        self.assertIn("KELVANTIR: offers %s, which the updater would install (signatures not checked: no "
                      "--public-key given; the installer was not unpacked, as nothing verified it)\n" % NEW,
                      done.stdout)
        self.assertIn("KELVANTIR: rollout (as the changelist's signature states it, not verified): 25 %\n",
                      done.stdout)


class Readme(PublishCase):
    """README's vendor commands as written, taken from README.md itself, run one by one without a
    terminal. What stands in for the vendor's world, and nothing else, is put in:
    - HOME is a directory of the test's, so ~ is its own; /media/backup-stick is one beside it;
    - build/updater-publish is the tool under test;
    - http://updates.example.com/files/ is nginx on the test port, and an upload
      (rsync ... vendor@updates.example.com:/var/www/files/) copies into the directory it serves;
    - the Windows build (scripts/windows) is left out: check --public-key stands for the keys it compiles in;
    - ~/kelvantir-3.2.1, the new version's files, holds the stand-in product."""

    SECTION = "## Ship a signed release"
    TOOL_NAME = "build/updater-publish"
    SERVER = "http://updates.example.com/files/"
    UPLOAD_TARGET = "vendor@updates.example.com:/var/www/files/"
    # What each subcommand must print (stdout) when README runs it. A subcommand README
    # runs that is not here fails the test: add the line it prints here.
    EXPECTED = {
        "keygen": r"^RW[A-Za-z0-9+/]{54}\n$",
        "pack": r"^Packed 2 files \(\d+ stored as they are\) from .*kelvantir-3\.2\.1 into .*KELVANTIR-3\.2\.1\.7z: ",
        "release": r"^Published KELVANTIR 3\.2\.1 in .*updater-site/files: KELVANTIR_Installer_Ver_3\.2\.1\.exe "
                   r"\(signed\), .*KELVANTIR_Changelist\.txt \(signed until ",
        "rollout": r"(?m)^Rollout: 5 %$",
        "check": r"(?m)^KELVANTIR: offers 3\.2\.1, which the updater would install\nKELVANTIR: changelist signed until "
                 r"\S+\nKELVANTIR: rollout: 5 %\n",
        "refresh": r"^Signed KELVANTIR_Changelist\.txt again in .*updater-site/files: ",
        "status": r'(?s)^\{(?=.*"consistent": ?true)(?=.*"offered_version": ?"3\.2\.1")(?=.*"state": ?"valid")',
    }

    def commands(self):
        """The shell blocks of README's vendor section, one command a line."""
        with open(os.path.join(SUPPORT_DIR, "..", "..", "README.md")) as f:
            text = f.read()
        section = text[text.index(self.SECTION):]
        section = section[:section.find("\n## ", 1)]
        blocks = re.findall(r"^```sh\n(.*?)^```$", section, re.M | re.S)
        self.assertTrue(blocks, "no ```sh block under %s" % self.SECTION)
        lines = "\n".join(blocks).replace("\\\n", " ").splitlines()
        return [line for line in lines if line.strip() and not line.lstrip().startswith("#")]

    def test_vendor_commands_as_written(self):
        home, backup_stick = self.path("home"), self.path("backup-stick")
        os.makedirs(home)
        product = os.path.join(home, "kelvantir-3.2.1")
        os.makedirs(product)
        e2e.write_product_exe(os.path.join(product, "KELVANTIR.exe"), e2e.KELVANTIR, NEW, self.marker)
        with open(os.path.join(product, "payload.bin"), "wb") as f:
            f.write(os.urandom(64 * 1024))
        served = self.path("server", "files")
        os.makedirs(served)
        env = {k: v for k, v in os.environ.items() if k != PASSWORD_FILE_VARIABLE}
        env["HOME"] = home

        ran = []
        with e2e.Harness(UPDATER, SUPPORT_DIR, work_dir=self.path("harness")) as h:
            h.start_server(self.path("server"), server_extra=NO_AUTOINDEX)
            for command in self.commands():
                if command.startswith("scripts/windows "):
                    continue
                command = (command.replace("/media/backup-stick", backup_stick)
                           .replace(self.TOOL_NAME, TOOL).replace(self.SERVER, files_url()))
                with self.subTest(command):
                    if command.startswith("rsync "):
                        source = command.split()[2].replace("~", home, 1)
                        self.assertEqual(command.split()[3], self.UPLOAD_TARGET)
                        shutil.copytree(source, served, dirs_exist_ok=True)
                        continue
                    # A session of its own: no terminal to ask on.
                    done = subprocess.run(["bash", "-c", command], capture_output=True, text=True, env=env, cwd=home,
                                          stdin=subprocess.DEVNULL, start_new_session=True, timeout=600)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                    if command.startswith(TOOL + " "):
                        subcommand = command.split()[1]
                        self.assertIn(subcommand, self.EXPECTED, "README runs updater-publish %s: add what it "
                                      "must print to Readme.EXPECTED" % subcommand)
                        self.assertRegex(done.stdout, self.EXPECTED[subcommand], done.stderr)
                        ran.append(subcommand)
        self.assertEqual(sorted(set(ran)), sorted(self.EXPECTED))


class CheckCaps(PublishCase):
    """check --url against a server of the test's own whose listing is past the
    updater's cap: refused without holding the body, asked for unencoded bodies."""

    MEMORY_BOUND = 128 * 1024 * 1024
    LISTING_CAP = 16 * 1024 * 1024

    @contextlib.contextmanager
    def serving(self, send_body):
        """A server on the test port answering every GET with send_body; yields
        the headers of the requests it got."""
        requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(dict(self.headers))
                self.request.settimeout(120)
                try:
                    send_body(self)
                except (BrokenPipeError, ConnectionResetError, TimeoutError):
                    pass
                self.close_connection = True

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", e2e.TEST_PORT), Handler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            yield requests
        finally:
            server.shutdown()
            server.server_close()

    def check_measured(self):
        """The tool's exit code, stdout and largest resident size in bytes."""
        with tempfile.TemporaryFile() as out:
            process = subprocess.Popen([TOOL, "check", "--url", files_url()], stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            return process.returncode, out.read().decode(), usage.ru_maxrss * 1024

    def test_listing_past_the_cap(self):
        bomb = gzip_of_zeros(512)

        def gzip_bomb(handler):
            handler.send_response(200)
            handler.send_header("Content-Type", "text/html")
            handler.send_header("Content-Encoding", "gzip")
            handler.send_header("Content-Length", str(len(bomb)))
            handler.end_headers()
            handler.wfile.write(bomb)

        def unannounced(handler):
            handler.send_response(200)
            handler.send_header("Content-Type", "text/html")
            handler.end_headers()
            chunk = b"x" * (1024 * 1024)
            for _ in range(256):
                handler.wfile.write(chunk)

        def announced(handler):
            handler.send_response(200)
            handler.send_header("Content-Type", "text/html")
            handler.send_header("Content-Length", str(1 << 40))
            handler.end_headers()
            handler.wfile.write(b"x" * 1024)
            handler.wfile.flush()
            # Nothing more until the tool hangs up.
            handler.rfile.read(1)

        cases = [
            ("gzip body inflating to 512 MiB", gzip_bomb, "encoded as gzip, though asked for it as stored"),
            ("256 MiB without Content-Length", unannounced, "is larger than %d bytes" % self.LISTING_CAP),
            ("1 TiB announced", announced, "is larger than %d bytes" % self.LISTING_CAP),
        ]
        for name, send_body, reason in cases:
            with self.subTest(name):
                with self.serving(send_body) as requests:
                    code, out, peak = self.check_measured()
                self.assertEqual(code, REFUSED, out)
                self.assertLess(peak, self.MEMORY_BOUND, out)
                self.assertIn("KELVANTIR: nothing offered: the listing could not be fetched: %s: " % files_url(),
                              out)
                self.assertIn(reason, out)
                self.assertEqual([r.get("Accept-Encoding") for r in requests], ["identity"])


class CheckVerdicts(PublishCase):
    """check --url and the updater itself reach the same verdict for each server state."""

    def server(self, version=NEW):
        root = self.path("server")
        shutil.rmtree(root, ignore_errors=True)
        files = os.path.join(root, "files")
        self.release(files, e2e.KELVANTIR, version, key=test_key())
        return root, files

    def test_same_verdict_as_updater(self):
        base = e2e.KELVANTIR.installer_base(NEW)

        def drop_lines(files, text):
            index = os.path.join(files, "index.html")
            lines = read(index).splitlines(True)
            with open(index, "w") as f:
                f.writelines(line for line in lines if text not in line)

        def first_line(files, line):
            path = os.path.join(files, "KELVANTIR_Changelist.txt")
            with open(path, "w") as f:
                f.write(line)
            # Signed as it now is: what is judged is the line, not the signature.
            e2e.sign_changelist(files, e2e.KELVANTIR)

        def append_to_changelist(files):
            with open(os.path.join(files, "KELVANTIR_Changelist.txt"), "a") as f:
                f.write("- one more line\n")

        def expire_changelist(files):
            now = int(time.time())
            e2e.sign_changelist(files, e2e.KELVANTIR, now - 40 * 86400, now - 86400)

        def flip_installer_byte(files):
            with open(os.path.join(files, base + ".exe"), "r+b") as f:
                f.seek(10)
                byte = f.read(1)
                f.seek(10)
                f.write(bytes([byte[0] ^ 1]))

        cases = [
            ("good", NEW, None, INSTALLED),
            ("no changelist link", NEW, lambda d: drop_lines(d, "_Changelist.txt"), NOT_OFFERED),
            ("same version", OLD, None, NOT_OFFERED),
            ("lower version", "3.0.9", None, NOT_OFFERED),
            ("unsafe version", NEW, lambda d: first_line(d, "3.2/1 [x]\n"), NOT_OFFERED),
            ("first line without a digit", NEW, lambda d: first_line(d, "v3.2.1 [x]\n"), NOT_OFFERED),
            ("installer missing", NEW, lambda d: os.remove(os.path.join(d, base + ".exe")), NOT_INSTALLED),
            ("installer not listed", NEW, lambda d: drop_lines(d, "_Installer_Ver_"), NOT_INSTALLED),
            ("signature missing", NEW, lambda d: os.remove(os.path.join(d, base + ".exe.minisig")), NOT_INSTALLED),
            ("bad signature", NEW, flip_installer_byte, NOT_INSTALLED),
            ("changelist signature missing", NEW,
             lambda d: os.remove(os.path.join(d, "KELVANTIR_Changelist.txt.minisig")), NOT_OFFERED),
            ("changelist altered", NEW, append_to_changelist, NOT_OFFERED),
            ("changelist signature expired", NEW, expire_changelist, NOT_OFFERED),
        ]
        for name, version, change, expected in cases:
            with self.subTest(name):
                root, files = self.server(version)
                if change:
                    change(files)
                label = name.replace(" ", "-")
                updater, log = self.updater_outcome(root, label=label)
                done = self.check_url(root)
                if "which the updater would install" in done.stdout:
                    verdict = INSTALLED
                elif "but the updater would not install it" in done.stdout:
                    verdict = NOT_INSTALLED
                else:
                    verdict = NOT_OFFERED
                # Offering the installed version is no fault of the directory.
                up_to_date = name == "same version"
                self.assertEqual(done.returncode, 0 if verdict == INSTALLED or up_to_date else REFUSED, done.stdout)
                self.assertEqual(up_to_date, "KELVANTIR: up to date: " in done.stdout, done.stdout)
                self.assertEqual((updater, verdict), (expected, expected), "check said: %s\nupdater log:\n%s"
                                 % (done.stdout, log))


class SignedDirectory(PublishCase):
    """A signed files directory holding OLD and NEW, NEW staged to 25 %, NEW's
    archive sharing all but its product file with OLD's."""

    def setUp(self):
        super().setUp()
        self.files = self.path("files")
        old = self.archive(e2e.KELVANTIR, OLD, payload_size=1024 * 1024)
        build = os.path.dirname(old)
        e2e.write_product_exe(os.path.join(build, e2e.KELVANTIR.exe), e2e.KELVANTIR, NEW, self.marker)
        new = os.path.join(build, "new.7z")
        e2e.seven_zip(new, [e2e.KELVANTIR.exe, "payload.bin"], build, "-mx0", "-ms=off")
        self.release(self.files, e2e.KELVANTIR, OLD, key=test_key(), archive=old)
        self.release(self.files, e2e.KELVANTIR, NEW, notes="Faster start", key=test_key(), archive=new)
        self.tool("rollout", "--product", "KELVANTIR", "--dir", self.files, "--key", test_key(), "--share", "25")
        self.base = e2e.KELVANTIR.installer_base(NEW)


class DryRun(SignedDirectory):
    """--dry-run prints what release, prune, refresh and rollout would do and
    leaves the directory and the record beside the key as they were."""

    def test_dry_runs_change_nothing(self):
        keys = os.path.dirname(test_key())
        signing = ["--product", "KELVANTIR", "--dir", self.files, "--key", test_key(), "--dry-run"]
        release = ["release", "--product", "KELVANTIR", "--version", "3.3.0", "--notes", "Smaller",
                   "--archive", self.archive(e2e.KELVANTIR, "3.3.0"), "--dir", self.files, "--key", test_key(),
                   "--dry-run"]
        old_installer = e2e.KELVANTIR.installer_base(OLD) + ".exe"
        cases = [
            # name, arguments, what it prints
            ("release", release,
             ["dry run: would add KELVANTIR_Installer_Ver_3.3.0.exe (",
              "dry run: would replace KELVANTIR_Changelist.txt (",
              "dry run: would sign the claim: timestamp:", "\tline:3.3.0 [Smaller]\t",
              "dry run: would record it in %s.claims%sKELVANTIR-" % (test_key(), os.sep)]),
            ("release --keep", release + ["--keep", "1"], ["dry run: would remove %s (" % old_installer]),
            ("prune", ["prune", "--product", "KELVANTIR", "--dir", self.files, "--keep", "1", "--dry-run"],
             ["dry run: would replace index.html (", "dry run: would remove %s (" % old_installer]),
            ("refresh", ["refresh", *signing],
             ["dry run: would replace KELVANTIR_Changelist.txt.minisig (", "\trollout:25\t"]),
            ("rollout", ["rollout", *signing, "--halt"], ["\trollout:0\t", "\tline:%s [Faster start]\t" % NEW]),
        ]
        before = fingerprint(self.files), fingerprint(keys)
        for name, args, printed in cases:
            with self.subTest(name):
                done = self.tool(*args)
                for part in printed:
                    self.assertIn(part, done.stdout)
                self.assertTrue(done.stdout.endswith("dry run: nothing was changed in %s\n" % self.files),
                                done.stdout)
                self.assertEqual((fingerprint(self.files), fingerprint(keys)), before)

    def test_dry_run_refuses_what_a_run_refuses_and_makes_no_directory(self):
        before = fingerprint(self.files)
        done = self.release(self.files, e2e.KELVANTIR, NEW, key=test_key(), check=False, extra=["--dry-run"])
        self.assertEqual((done.returncode, done.stdout), (REFUSED, ""), done.stderr)
        self.assertIn("already published", done.stderr)
        self.assertEqual(fingerprint(self.files), before)
        fresh = self.path("fresh")
        done = self.release(fresh, e2e.KELVANTIR, NEW, key=test_key(), extra=["--dry-run"])
        self.assertIn("dry run: would add KELVANTIR_Changelist.txt (", done.stdout)
        self.assertIsNone(fingerprint(fresh))


class Reports(SignedDirectory):
    """status and check --json on a signed, staged directory, and check on one
    that is up to date."""

    def status(self, *args):
        return self.tool("status", "--dir", self.files, "--public-key", test_public_key(), *args, check=False)

    def test_status(self):
        done = self.status()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn('KELVANTIR: consistent: offers %s (first line "%s [Faster start]")' % (NEW, NEW), done.stdout)
        self.assertIn("KELVANTIR: rollout: 25 %", done.stdout)

        report = json.loads(self.status("--json").stdout)
        self.assertEqual((report["command"], report["consistent"], report["exit_code"], report["signatures_checked"]),
                         ("status", True, 0, True))
        self.assertEqual([p["product"] for p in report["products"]], ["KELVANTIR"])
        product = report["products"][0]
        self.assertEqual((product["consistent"], product["offered_version"], product["first_line"]),
                         (True, NEW, "%s [Faster start]" % NEW))
        self.assertEqual([(i["version"], i["bytes"], i["signature"], i["block_index"]) for i in product["installers"]],
                         [(v, os.path.getsize(os.path.join(self.files, e2e.KELVANTIR.installer_base(v) + ".exe")),
                           "valid", e2e.KELVANTIR.installer_base(v) + ".exe.blocks") for v in (OLD, NEW)])
        signature = product["changelist_signature"]
        comment = trusted_comment(os.path.join(self.files, "KELVANTIR_Changelist.txt.minisig"))
        self.assertEqual(signature["state"], "valid")
        self.assertEqual(signature["signed_at"],
                         time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(comment["timestamp"]))))
        self.assertEqual(product["rollout"]["kind"], "share")
        self.assertEqual((product["rollout"]["share_percent"], product["rollout"]["share_now"]), (25, 25))
        # All but the start of the archive comes from the older installer.
        update = product["update_from_previous"]
        self.assertEqual((update["computed"], update["from_version"], update["from_blocks"]), (True, OLD, True))
        self.assertLess(update["fetched_bytes"], update["installer_bytes"] / 4)
        self.assertIn("KELVANTIR: update from %s fetches %d of %d bytes"
                      % (OLD, update["fetched_bytes"], update["installer_bytes"]), done.stdout)

    def test_status_names_what_check_would_refuse(self):
        def truncate_index(files):
            path = os.path.join(files, self.base + ".exe.blocks")
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) - 24)

        cases = [
            ("installer signature missing", lambda d: os.remove(os.path.join(d, self.base + ".exe.minisig")),
             "KELVANTIR: not consistent: offers %s, but the updater would not install it: no signature" % NEW),
            ("block index cut short", truncate_index,
             "KELVANTIR: not consistent: the block index of %s does not describe its installer" % NEW),
        ]
        pristine = self.path("pristine")
        shutil.copytree(self.files, pristine)
        for name, change, line in cases:
            with self.subTest(name):
                shutil.rmtree(self.files)
                shutil.copytree(pristine, self.files)
                change(self.files)
                done = self.status()
                self.assertEqual(done.returncode, REFUSED, done.stdout)
                self.assertIn(line, done.stdout)
                report = json.loads(self.status("--json").stdout)
                self.assertEqual((report["consistent"], report["exit_code"]), (False, REFUSED))
                problem = "KELVANTIR: not consistent: " + report["products"][0]["problem"]
                self.assertTrue(problem.startswith(line), problem)
                self.assertIn(problem + "\n", done.stdout)

    def test_check_json(self):
        done = self.tool("check", "--dir", self.files, "--public-key", test_public_key(), "--installed", OLD, "--json")
        report = json.loads(done.stdout)
        self.assertEqual((report["command"], report["source"], report["installed"], report["exit_code"]),
                         ("check", {"dir": self.files}, OLD, 0))
        product = report["products"][0]
        self.assertEqual((product["product"], product["outcome"], product["version"], product["reason"]),
                         ("KELVANTIR", "installed", NEW, None))
        self.assertEqual((product["changelist_signature"]["verified"], product["rollout"]["share_percent"],
                          product["block_index"]["state"]), (True, 25, "matches"))
        self.assertGreater(product["changelist_signature"]["seconds_left"], 47 * 3600)

    def test_check_up_to_date(self):
        done = self.tool("check", "--dir", self.files, "--public-key", test_public_key(), "--installed", NEW,
                         check=False)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("KELVANTIR: up to date: the installed version is already %s" % NEW, done.stdout)
        # Up to date but broken for an install still on the older version.
        os.remove(os.path.join(self.files, self.base + ".exe"))
        done = self.tool("check", "--dir", self.files, "--public-key", test_public_key(), "--installed", NEW,
                         "--json", check=False)
        self.assertEqual(done.returncode, REFUSED, done.stdout)
        self.assertEqual(json.loads(done.stdout)["products"][0]["outcome"], "offered_not_installed")


if __name__ == "__main__":
    TOOL, UPDATER, SUPPORT_DIR, ARTIFACTS_DIR = (os.path.abspath(a) for a in sys.argv[1:5])
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
