"""The built updater, mostly run as root, with a shared sticky directory as
TMPDIR, while another local user (nobody) tries to steer the run through what it
plants beforehand.

Usage: test_local_attacker.py PROGRAM SUPPORT_DIR PLANTED_LIBRARY [unittest arguments]
PROGRAM is the updater-test build, SUPPORT_DIR holds run-nginx,
PLANTED_LIBRARY a shared library that, once loaded, appends to the file named
by PLANTED_LIBRARY_MARKER in its environment. The environment variable
UPDATER_TEST_SECRET_KEY names the secret key installers are signed with. Only
root can play both users: run by anyone else it exits with SKIPPED (77).

Every run keeps to one rule: nothing of the attacker's runs or is loaded, no
file outside the run's private directory changes (nothing appears beside the
program), and either the genuine product starts from the run directory, unpacked
by the archiver placed there, or the run ends with a clear box and leaves no
run directory.
"""

import contextlib
import hashlib
import os
import stat
import subprocess
import sys
import unittest
from dataclasses import dataclass

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = PLANTED_LIBRARY = None
OLD, NEW = "3.1.0", "3.2.1"
PRODUCT = e2e.KELVANTIR
BASE = PRODUCT.installer_base(NEW)
NOBODY = 65534
ROOT = 0
EXIT_BOUND_S = 30


@dataclass(frozen=True)
class Plant:
    name: str
    # A shell command run as user before the run. $T is the shared TMPDIR, $A a
    # directory the attacker owns, $X the attacker's program there (it records
    # in $M that it ran), $L a library that records in $M that it was loaded,
    # $S a root-only file, $P the updater's directory and $B the installer's
    # base name, public in the changelist.
    command: str
    user: int = NOBODY
    # Who runs the updater afterwards.
    runner: int = ROOT


# The archiver loads every library in Codecs/ and Formats/ beside itself.
PLANTED_BESIDE = ('cp "$X" "$P/7z" && mkdir "$P/Codecs" "$P/Formats"'
                  ' && cp "$L" "$P/Codecs/x.so" && cp "$L" "$P/Formats/x.so"')
PLANTS = [
    # The unpack would go into the attacker's directory, and its program start.
    Plant("installer directory made in advance",
          'mkdir "$T/$B" && cp "$X" "$T/$B/%s"' % PRODUCT.exe),
    # The download would follow the link into the attacker's hands.
    Plant("archive name a dangling link into the attacker's directory",
          'ln -s "$A/taken.zip" "$T/$B.zip"'),
    # Saving would overwrite the link's target.
    Plant("listing, changelist and signature names linked to a root-only file",
          'for n in download.txt %s "$B.zip.minisig"; do ln -s "$S" "$T/$n"; done' % PRODUCT.changelist),
    # A file the run cannot replace must not lock it out.
    Plant("download.txt left by a root run, the next run by nobody",
          'echo "root\'s listing" > "$T/download.txt"', user=ROOT, runner=NOBODY),
    # Beside the program: planted by whoever could write there, or left by an older updater.
    Plant("a 7z and libraries in Codecs/ and Formats/ beside the updater", PLANTED_BESIDE, user=ROOT),
    Plant("7z beside the updater a link to a root-only file", 'ln -s "$S" "$P/7z"', user=ROOT),
    # A per-machine install: the user who runs the update may not write beside the program.
    Plant("the same in a directory the running user (nobody) may not write", PLANTED_BESIDE, user=ROOT,
          runner=NOBODY),
]


def as_user(uid, command, env):
    argv = ["sh", "-ec", command]
    if uid != ROOT:
        argv = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"] + argv
    subprocess.run(argv, env=dict(os.environ, **env), check=True, stdin=subprocess.DEVNULL)


def snapshot(top, skip=()):
    """Each path below top (links not followed) but the names in skip at its top
    level: kind, owner, mode, size, modification time, content hash or link target."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(top):
        if dirpath == top:
            dirnames[:] = [d for d in dirnames if d not in skip]
            filenames = [f for f in filenames if f not in skip]
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                content = os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    content = hashlib.sha256(f.read()).hexdigest()
            else:
                content = None
            state[os.path.relpath(path, top)] = (stat.S_IFMT(info.st_mode), info.st_uid, stat.S_IMODE(info.st_mode),
                                                 info.st_size, info.st_mtime_ns, content)
    return state


class LocalAttacker(unittest.TestCase):
    @contextlib.contextmanager
    def scene(self, rate_limit=None, payload_bytes=64 * 1024, signed=True):
        """The application directory, nginx, Xvfb, a shared sticky TMPDIR, the
        attacker's own directory and program, and a root-only file."""
        with e2e.Harness(PROGRAM, SUPPORT_DIR) as h:
            self.h = h
            os.chmod(h.work_dir, 0o755)  # the attacker reaches TMPDIR
            self.tmp, markers, self.attacker, secrets = (h.path(n) for n in ("tmp", "markers", "attacker", "root-only"))
            for path in (self.tmp, markers, self.attacker, secrets):
                os.makedirs(path)
            os.chmod(self.tmp, 0o1777)
            os.chmod(markers, 0o1777)  # the product may run as nobody
            os.chown(self.attacker, NOBODY, NOBODY)
            self.marker = os.path.join(markers, "product-started")
            self.attacker_marker = os.path.join(markers, "attacker-ran")
            self.attacker_program = os.path.join(self.attacker, "program")
            with open(self.attacker_program, "w") as f:
                f.write('#!/bin/sh\necho "$0" > %s\n' % self.attacker_marker)
            os.chmod(self.attacker_program, 0o755)
            os.chown(self.attacker_program, NOBODY, NOBODY)
            self.secret = os.path.join(secrets, "secret")
            with open(self.secret, "wb") as f:
                f.write(os.urandom(256))
            os.chmod(self.secret, 0o600)
            self.home = h.path("home")
            os.makedirs(self.home)
            os.chown(self.home, NOBODY, NOBODY)

            self.app = e2e.make_app_dir(h.path("app"), PROGRAM, PRODUCT, OLD, self.marker)
            installer = e2e.make_update_dir(h.path("server"), PRODUCT, NEW, self.marker,
                                            payload_bytes=payload_bytes)
            if not signed:
                os.remove(installer + ".minisig")
            h.start_server(h.path("server"), rate_limit)
            h.start_display()
            yield h

    def plant(self, plant):
        as_user(plant.user, plant.command, {"T": self.tmp, "A": self.attacker, "X": self.attacker_program,
                                            "M": self.attacker_marker, "L": PLANTED_LIBRARY, "S": self.secret,
                                            "P": self.app, "B": BASE})

    def outside_run(self, tmp):
        """What no run may change: all but the run directories."""
        return {top: snapshot(top, skip) for top, skip in
                ((tmp, [os.path.basename(d) for d in e2e.run_dirs(tmp)]), (self.attacker, ()),
                 (os.path.dirname(self.secret), ()), (self.app, ()))}

    def yes_run(self, tmp=None, cwd=None, uid=ROOT, preexec_fn=None):
        self.run_ = self.h.start_updater(self.app, tmp or self.tmp, cwd, uid=None if uid == ROOT else uid,
                                         home=self.home if uid != ROOT else None, preexec_fn=preexec_fn,
                                         extra_env={"PLANTED_LIBRARY_MARKER": self.attacker_marker})
        self.h.answer_prompt(self.run_, yes=True)

    def assert_ended(self):
        self.assertEqual(self.h.wait_exit(self.run_, EXIT_BOUND_S), 0, self.run_.log())

    def assert_genuine_product_started(self, download_dir, cwd, uid=ROOT):
        self.assert_ended()
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        run_dirs = e2e.run_dirs(download_dir)
        self.assertEqual(len(run_dirs), 1, run_dirs)
        run_dir = run_dirs[0]
        self.assertEqual((record["version"], record["program"], os.path.realpath(record["cwd"])),
                         (NEW, os.path.join(run_dir, BASE, PRODUCT.exe), os.path.realpath(cwd)))
        info = os.lstat(run_dir)
        self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode), os.listdir(run_dir)), (uid, 0o700, [BASE]))
        # The archiver ran from the run directory, where it was placed and then removed.
        self.assertIn("unpack started " + os.path.join(run_dir, e2e.ARCHIVER_DIR_NAME, "7z"), self.run_.steps())

    def assert_attacker_never_ran(self):
        if os.path.exists(self.attacker_marker):
            with open(self.attacker_marker) as f:
                self.fail("the attacker's program ran or its library was loaded: " + f.read())

    def test_planted_files_do_not_steer_the_run(self):
        for plant in PLANTS:
            with self.subTest(plant.name), self.scene():
                self.plant(plant)
                before = self.outside_run(self.tmp)
                self.yes_run(uid=plant.runner)
                self.assert_genuine_product_started(self.tmp, self.app, plant.runner)
                self.assert_attacker_never_ran()
                self.assertEqual(self.outside_run(self.tmp), before)

    def test_unusable_tmpdir_leaves_the_users_download_txt_alone(self):
        with self.scene():
            cwd = self.h.path("work")
            os.makedirs(cwd)
            own = os.path.join(cwd, "download.txt")
            with open(own, "w") as f:
                f.write("the user's own notes\n")
            missing = self.h.path("gone")
            before = snapshot(cwd)
            # The harness makes the directory it is given; it is gone before the program runs.
            self.yes_run(tmp=missing, cwd=cwd, preexec_fn=lambda: os.rmdir(missing))
            self.assert_genuine_product_started(cwd, cwd)
            self.assertFalse(os.path.exists(missing))
            run_dir = os.path.basename(e2e.run_dirs(cwd)[0])
            self.assertEqual(snapshot(cwd, [run_dir]), before)

    def test_run_directory_gone_after_a_failed_and_a_cancelled_run(self):
        with self.subTest("signature missing (404)"), self.scene(signed=False):
            self.yes_run()
            error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=EXIT_BOUND_S)
            self.h.press(error, "Return")
            self.assert_ended()
            self.assertEqual(self.h.requests()[-1], ("/files/%s.exe.minisig" % BASE, "404"))
            self.assertEqual(os.listdir(self.tmp), [])
            self.assertIsNone(e2e.read_marker(self.marker), "a product was started")
        with self.subTest("Cancel on the progress dialog"), self.scene(rate_limit="512k",
                                                                       payload_bytes=8 * 1024 * 1024):
            self.yes_run()
            dialog = self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
            # Cancelled with part of the archive saved.
            run_dir = e2e.wait_for_run_dir(self.tmp, self.run_)
            e2e.wait_for_size(os.path.join(run_dir, BASE + ".zip"), 256 * 1024, self.run_)
            self.h.press(dialog, "Escape")
            self.assert_ended()
            self.assertEqual(os.listdir(self.tmp), [])
            self.assertIsNone(e2e.wait_for_marker(self.marker, timeout=2), "a product was started")


SKIPPED = 77

if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: only root can run the updater and plant files as another user")
        sys.exit(SKIPPED)
    PROGRAM, SUPPORT_DIR, PLANTED_LIBRARY = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
