"""Whole-program runs on costly connections: NetworkManager stood in for by
python3-dbusmock's template on a private system bus (DBUS_SYSTEM_BUS_ADDRESS),
its Metered property set per run, and the administrator's policy file.

Usage: test_cost_runs.py PROGRAM SUPPORT_DIR POLICY_FILE [unittest arguments]
PROGRAM is updater-policy-test (see tests/policy/test_policy_runs.py, whose
policy file these runs share; both serve the test port, so they never run at
the same time). NetworkManager has no word for a data limit or roaming: those
costs are Windows' and run under Wine (tests/windows/wine_cost.py).
"""

import os
import subprocess
import sys
import time
import unittest

import updater_harness as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "policy"))
import test_whole_update as whole  # noqa: E402
import test_policy_runs as policy_runs  # noqa: E402

# python3-dbusmock is Debian's, for Debian's interpreter.
DBUSMOCK_PYTHON = "/usr/bin/python3"
NM_PATH = "/org/freedesktop/NetworkManager"
NM_NAME = "org.freedesktop.NetworkManager"
# NMMetered
UNKNOWN, YES, NO, GUESS_YES = 0, 1, 2, 3
METERED_NOTE = "This computer is on a metered connection."


class CostlyConnections(policy_runs.PolicyRun):
    def system_bus(self, metered):
        """A private system bus with NetworkManager's stand-in saying metered;
        the environment that points the updater at it."""
        socket_path = self.h.path("system-bus-%d" % metered)
        address = "unix:path=" + socket_path
        self.h.start_process(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                             "dbus-daemon-%d" % metered)
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.h.start_process([DBUSMOCK_PYTHON, "-m", "dbusmock", "--system", "--template", "networkmanager"],
                             "dbusmock-%d" % metered, env=env)
        deadline = time.monotonic() + 20
        while True:
            added = subprocess.run(["gdbus", "call", "--address", address, "--dest", NM_NAME, "--object-path",
                                    NM_PATH, "--method", "org.freedesktop.DBus.Mock.AddProperty", NM_NAME,
                                    "Metered", "<uint32 %d>" % metered], capture_output=True, text=True)
            if added.returncode == 0:
                return {"DBUS_SYSTEM_BUS_ADDRESS": address}
            if time.monotonic() > deadline:
                self.fail("NetworkManager's stand-in did not come up: " + added.stderr)
            time.sleep(0.2)

    def sign_with_size(self, size=None):
        """Signs the changelist again as a release does: its claim states the installer's size."""
        size = os.path.getsize(self.installer) if size is None else size
        e2e.sign_changelist(self.h.path("server", "files"), self.product, extra=("size:%d" % size,))

    def declined_on(self, environment, **options):
        """A run that prompts, declined; its support log."""
        self.declined(extra_env=environment, **options)
        return self.run_.support_log()

    def test_metered_prompt_tells_the_size_then_installs(self):
        # 5.3 MB of payload, stored: the archive is a little larger.
        self.prepare(payload_bytes=5300 * 1000)
        self.sign_with_size()
        megabytes = "%.1f" % (os.path.getsize(self.installer) / 1e6)
        self.start(extra_env=self.system_bus(YES))
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        log = self.run_.support_log()
        self.assertIn("Connection cost: NetworkManager says Metered: yes", log)
        self.assertIn("The prompt tells of the connection: %s The update downloads about %s MB."
                      % (METERED_NOTE, megabytes), log)

    def test_guess_yes_counts_as_metered_in_german(self):
        self.prepare()
        self.sign_with_size()
        self.start(extra_env=self.system_bus(GUESS_YES), language="de_DE")
        self.h.press(self.h.find_window("Auf Updates prüfen", self.run_), "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        log = self.run_.support_log()
        self.assertIn("Connection cost: NetworkManager says Metered: guess-yes", log)
        self.assertIn("Dieser Computer verwendet eine getaktete Verbindung. Das Update lädt etwa 0,1 MB herunter.",
                      log)

    def test_unmetered_unknown_and_no_bus_prompt_as_ever(self):
        self.prepare()
        self.sign_with_size()
        for name, environment, said in (
                ("unmetered", self.system_bus(NO), "NetworkManager says Metered: no"),
                ("unknown", self.system_bus(UNKNOWN), "NetworkManager says Metered: unknown"),
                ("no bus", {}, "no system bus")):
            with self.subTest(name):
                log = self.declined_on(environment)
                self.assertIn("Connection cost: " + said, log)
                self.assertNotIn("The prompt tells of the connection", log)

    def test_no_networkmanager_on_the_bus_counts_as_unmetered(self):
        self.prepare()
        address = "unix:path=" + self.h.path("bare-bus")
        self.h.start_process(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                             "bare-bus")
        deadline = time.monotonic() + 10
        while not os.path.exists(self.h.path("bare-bus")) and time.monotonic() < deadline:
            time.sleep(0.1)
        log = self.declined_on({"DBUS_SYSTEM_BUS_ADDRESS": address})
        self.assertIn("Connection cost: NetworkManager gave no Metered value", log)

    def test_policy_defers_on_a_metered_connection_and_a_later_run_asks(self):
        self.prepare()
        self.write_policy(["MeteredConnections=defer"])
        before = self.h.requested_paths()
        self.start(extra_env=self.system_bus(YES))
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        # The check was made; nothing of the update was fetched.
        self.assertEqual(self.new_requests(before), self.check_paths())
        self.assertIn("No update offered now: the connection is costly and the organization's policy defers "
                      "updates on such connections (a later run asks again)", self.run_.support_log())
        # Unmetered, the next run asks.
        self.declined(extra_env=self.system_bus(NO))
        # allow: a metered connection as an unmetered one.
        self.write_policy(["MeteredConnections=allow"])
        self.assertNotIn("The prompt tells of the connection", self.declined_on(self.system_bus(GUESS_YES)))

    def test_a_signed_size_that_does_not_match_is_refused(self):
        self.prepare()
        self.sign_with_size(os.path.getsize(self.installer) - 1)
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=e2e.EXIT_BOUND_S)
        self.h.press(error, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assertIn("signed for", self.run_.log())

    def test_the_cap_paces_the_installer(self):
        # 256 KiB at 64 KB/s: four seconds at least, whole and installed.
        self.prepare(payload_bytes=256 * 1024)
        self.write_policy(["MaximumDownloadKBps=64"])
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        started = time.monotonic()
        self.assert_ended_cleanly()
        self.assertGreaterEqual(time.monotonic() - started, 3.5)
        self.assert_new_product_started(self.app_dir)
        self.assertIn("Every transfer of this run at most 64 KB/s (the organization's policy)",
                      self.run_.support_log())


if __name__ == "__main__":
    whole.PROGRAM, whole.SUPPORT_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
    policy_runs.POLICY_FILE = os.path.abspath(sys.argv[3])
    whole.ARTIFACTS_DIR = os.path.join(os.path.dirname(policy_runs.POLICY_FILE), "screenshots")
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
