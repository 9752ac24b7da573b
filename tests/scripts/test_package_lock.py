"""Two scripts that install packages at once: the second waits for the package
manager and says so, instead of failing on its lock; a failure of apt-get's
own is not waited on.

Usage: test_package_lock.py SCRIPTS_PACKAGES_SH
apt-get is a stand-in on PATH; the lock is a file of the test's, held as the
package manager holds its own (an fcntl lock).
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

PACKAGES_SH = None

# Holds the lock file argv[1] for argv[2] seconds, creating argv[3] once it holds it.
HOLDER = """
import fcntl, sys, time
with open(sys.argv[1], "w") as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)
    open(sys.argv[3], "w").close()
    time.sleep(float(sys.argv[2]))
"""

# Records its arguments; "fail" exits 100 as apt-get does; "race" is an apt-get
# update that found the lock taken by another started with it: the other holds
# it a while after this one gave up.
APT_GET = """#!/bin/bash
echo "$*" >> "$STUB_CALLS"
case "$STUB_MODE" in
fail) exit 100 ;;
race)
    if [ "$(wc -l < "$STUB_CALLS")" -eq 1 ]; then
        python3 -c "$HOLDER" "$LOCK" 2 "$LOCK.held" > /dev/null 2>&1 &
        until [ -e "$LOCK.held" ]; do sleep 0.05; done
        exit 100
    fi ;;
esac
"""

WAITING = "Waiting for the package manager (another install is running)"


class PackageLock(unittest.TestCase):
    def setUp(self):
        self.dir = self.enterContext(tempfile.TemporaryDirectory())
        self.lock = os.path.join(self.dir, "lock-frontend")
        open(self.lock, "w").close()
        stubs = os.path.join(self.dir, "bin")
        os.mkdir(stubs)
        for name, text in (("apt-get", APT_GET), ("sudo", '#!/bin/sh\nexec "$@"\n')):
            with open(os.path.join(stubs, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(stubs, name), 0o755)
        self.env = dict(os.environ, PATH=stubs + os.pathsep + os.environ["PATH"], LOCK=self.lock,
                        HOLDER=HOLDER, STUB_CALLS=os.path.join(self.dir, "calls"))

    def hold_lock(self, seconds):
        held = self.lock + ".held"
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, self.lock, str(seconds), held])
        self.addCleanup(holder.wait)
        while not os.path.exists(held):
            time.sleep(0.05)
        os.remove(held)

    def test_waits_while_the_lock_is_held(self):
        cases = [
            # name, lock held beforehand (s), stand-in's mode, exit code, apt-get runs, waited
            ("lock free", 0, "ok", 0, 1, False),
            ("lock held 2 s", 2, "ok", 0, 1, True),
            ("update lost the lists' lock to a run started with it", 0, "race", 0, 2, True),
            ("apt-get's own failure", 0, "fail", 100, 1, False),
        ]
        for name, held, mode, code, runs, waited in cases:
            with self.subTest(name):
                for leftover in (self.env["STUB_CALLS"], self.lock + ".held"):
                    if os.path.exists(leftover):
                        os.remove(leftover)
                if held:
                    self.hold_lock(held)
                start = time.monotonic()
                done = subprocess.run(
                    ["bash", "-c", 'set -euo pipefail; source "$0"; PACKAGE_MANAGER_LOCKS=("$1"); apt_get update -qq',
                     PACKAGES_SH, self.lock],
                    env=dict(self.env, STUB_MODE=mode), capture_output=True, text=True, timeout=60)
                elapsed = time.monotonic() - start
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                with open(self.env["STUB_CALLS"]) as f:
                    self.assertEqual(f.read().splitlines(), ["-o DPkg::Lock::Timeout=600 update -qq"] * runs)
                self.assertEqual(done.stdout.count(WAITING), 1 if waited else 0, done.stdout)
                # It goes on soon after the other install gives the lock back.
                self.assertLess(elapsed, 5)
                if held:
                    self.assertGreaterEqual(elapsed, held - 0.5)


if __name__ == "__main__":
    PACKAGES_SH = sys.argv.pop(1)
    unittest.main(verbosity=2)
