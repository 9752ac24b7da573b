"""A port already served stops a script before it starts anything, naming the
process that holds it; a free port lets it go on. The harness names the holder
the same way when its port stays taken.

Usage: test_port_check.py SCRIPTS_BUILD_SH
"""

import os
import socket
import subprocess
import sys
import unittest

import updater_harness as e2e

BUILD_SH = None


def require_free_port(port):
    """Runs the scripts' check as a script does: (exit code, stderr)."""
    done = subprocess.run(["bash", "-c", 'source "$0"; require_free_port "$1" "the test port" "move it"; echo went on',
                           BUILD_SH, str(port)], capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout, done.stderr


class PortCheck(unittest.TestCase):
    def setUp(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.addCleanup(self.listener.close)

    def test_taken_port_stops_the_script_naming_the_holder(self):
        self.listener.listen()
        code, out, err = require_free_port(self.port)
        self.assertEqual(code, 1, err)
        self.assertNotIn("went on", out)
        self.assertIn("port %d on 127.0.0.1 (the test port) is taken by:" % self.port, err)
        # This test's own process holds it.
        self.assertIn("pid %d: " % os.getpid(), err)
        self.assertIn("move it", err)
        self.assertIn("pid %d: " % os.getpid(), e2e.port_holders(self.port))

    def test_free_port_lets_the_script_go_on(self):
        # Bound but not listening: a port nothing serves.
        code, out, err = require_free_port(self.port)
        self.assertEqual((code, out, err), (0, "went on\n", ""))
        self.assertEqual(e2e.port_holders(self.port), "")


if __name__ == "__main__":
    BUILD_SH = sys.argv.pop(1)
    unittest.main(verbosity=2)
