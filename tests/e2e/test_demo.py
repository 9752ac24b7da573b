"""The demo as it runs without a display, and what it tells about its run.

Usage: test_demo.py DEMO PROGRAM SUPPORT_DIR OUT_DIR [unittest arguments]
DEMO is tests/e2e/demo.py, PROGRAM the updater-test build, OUT_DIR the demo's
output directory (emptied by the demo).
"""

import os
import subprocess
import sys
import unittest

import updater_harness as e2e

DEMO = PROGRAM = SUPPORT_DIR = OUT_DIR = None


def named_paths(output):
    """The demo's "Label: path" lines, by label."""
    named = {}
    for line in output.splitlines():
        label, _, rest = line.partition(":")
        named[label] = rest.strip()
    return named


class Demo(unittest.TestCase):
    def test_the_update_runs_and_the_support_log_is_named(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        demo = subprocess.run([sys.executable, DEMO, PROGRAM, SUPPORT_DIR, OUT_DIR], env=env,
                              capture_output=True, text=True, timeout=240)
        self.assertEqual(demo.returncode, 0, demo.stdout + demo.stderr)
        named = named_paths(demo.stdout)

        # The support log is the program's own file, this run in it, not its stderr.
        support_log, stderr_log = named.get("Support log"), named.get("Stderr log")
        self.assertTrue(support_log and stderr_log, demo.stdout)
        self.assertNotEqual(support_log, stderr_log)
        self.assertEqual(os.path.commonpath([support_log, OUT_DIR]), OUT_DIR)
        with open(support_log) as f:
            text = f.read()
        self.assertEqual(text.count(e2e.SUPPORT_LOG_RUN_MARKER), 1, text)
        self.assertIn(" info Listing: ", text)
        self.assertTrue(text.rstrip().endswith(" info Run ended"), text[-500:])
        self.assertTrue(os.path.isfile(stderr_log))


if __name__ == "__main__":
    DEMO, PROGRAM, SUPPORT_DIR, OUT_DIR = (os.path.abspath(a) for a in sys.argv[1:5])
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
