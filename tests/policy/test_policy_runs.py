"""Whole-program runs under an administrator's policy file.

Usage: test_policy_runs.py PROGRAM SUPPORT_DIR POLICY_FILE [unittest arguments]
PROGRAM is updater-policy-test, the test build whose policy file is POLICY_FILE
(in the build tree); SUPPORT_DIR holds run-nginx. Every test writes that file
and removes it after, so the tests run one after the other (one ctest test).
"""

import os
import sys
import time
import unittest

import updater_harness as e2e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import test_whole_update as whole  # noqa: E402

POLICY_FILE = None
HOUR = 3600


class PolicyRun(whole.WholeUpdateCase):
    def setUp(self):
        super().setUp()
        # The directory must be as an administrator's: no one else may write it.
        os.makedirs(os.path.dirname(POLICY_FILE), exist_ok=True)
        os.chmod(os.path.dirname(POLICY_FILE), 0o755)
        self.addCleanup(self.remove_policy)

    def remove_policy(self):
        if os.path.lexists(POLICY_FILE):
            os.remove(POLICY_FILE)

    def write_policy(self, lines, mode=0o644):
        self.remove_policy()
        with open(POLICY_FILE, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        os.chmod(POLICY_FILE, mode)

    def new_requests(self, before):
        return self.h.requested_paths()[len(before):]

    def check_paths(self):
        return ["/files/", "/files/" + self.product.changelist, "/files/%s.minisig" % self.product.changelist]

    def ended_without_request(self, **options):
        before = self.h.requested_paths()
        self.start(**options)
        self.assert_ended_cleanly()
        self.assertEqual(self.new_requests(before), [])
        self.assert_nothing_started()
        self.assert_run_dir_removed()

    def declined(self, **options):
        """A run that checks and prompts; No ends it. Returns its requests."""
        before = self.h.requested_paths()
        self.start(**options)
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        return self.new_requests(before)


class Policy(PolicyRun):
    def test_updates_off_ends_the_run_before_any_request(self):
        self.prepare()
        # The name in any capitals, as on Windows.
        for name, value in (("UpdatesEnabled", "0"), ("UpdatesEnabled", "false"), ("updatesenabled", "0")):
            with self.subTest(name=name, value=value):
                self.write_policy(["%s=%s" % (name, value)])
                self.ended_without_request()
                log = self.run_.support_log()
                self.assertIn('info Policy: UpdatesEnabled "%s" (from %s)' % (value, POLICY_FILE), log)
                self.assertIn("Updates are switched off by the organization's policy", log)

    def test_a_version_over_the_maximum_gets_no_prompt(self):
        self.prepare()
        self.write_policy(["MaximumVersion=3.2.0"])
        before = self.h.requested_paths()
        self.start()
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        # The server was asked, the changelist's signature checked; no prompt.
        self.assertEqual(self.new_requests(before), self.check_paths())
        self.assertIn("Not offering %s: the organization's policy allows versions up to 3.2.0" % whole.NEW,
                      self.run_.support_log())
        # At the maximum it is offered.
        self.write_policy(["MaximumVersion=" + whole.NEW])
        self.assertEqual(self.declined(), self.check_paths())

    def test_a_mirror_serves_the_whole_update(self):
        self.prepare()
        # The internal mirror on another loopback port, under a path of its own.
        mirror_root = self.h.path("mirror-root")
        e2e.make_update_dir(mirror_root, self.product, whole.NEW, self.marker)
        os.makedirs(os.path.join(mirror_root, "internal"))
        os.rename(os.path.join(mirror_root, "files"), os.path.join(mirror_root, "internal", "updates"))
        mirror = self.enterContext(e2e.Harness(whole.PROGRAM, whole.SUPPORT_DIR, work_dir=self.h.path("mirror")))
        port = e2e.free_port()
        mirror.start_server(mirror_root, port=port)
        mirror_url = "http://127.0.0.1:%d/internal/updates/" % port
        self.write_policy(["UpdateUrl=" + mirror_url])

        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started(self.app_dir)
        self.assert_installed_files()
        base = "/internal/updates/"
        installer = self.product.installer_base(whole.NEW) + ".exe"
        self.assertEqual(mirror.requested_paths(),
                         [base, base + self.product.changelist, base + self.product.changelist + ".minisig",
                          base + installer, base + installer + ".minisig"])
        self.assertEqual(self.h.requested_paths(), [])
        self.assertIn("Asking the organization's update server " + mirror_url, self.run_.support_log())

        # The vendor's signatures still decide: a changelist altered on the mirror gets no prompt.
        os.remove(self.marker)
        with open(os.path.join(mirror_root, "internal", "updates", self.product.changelist), "a") as f:
            f.write("- added on the mirror\n")
        self.start()
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assertIn("No update offered: the changelist's signature was refused: %s does not match its signature"
                      % self.product.changelist, self.run_.support_log())

    def test_no_second_check_within_the_least_time_between_checks(self):
        self.prepare()
        self.write_policy(["MinimumHoursBetweenChecks=1"])
        cache = self.h.path("cache")
        record = os.path.join(cache, "updater", "checked-" + self.product.name)
        self.assertEqual(self.declined(cache_home=cache), self.check_paths())
        self.ended_without_request(cache_home=cache)
        self.assertIn("less than 1 hours ago (the organization's policy)", self.run_.support_log())

        # An hour later the next run checks.
        with open(record, "w") as f:
            f.write("updater checked 1\nat %d\n" % (time.time() - HOUR - 60))
        self.assertEqual(self.declined(cache_home=cache), self.check_paths())

        # A last check after now (the clock was set back) does not hold checks
        # off: the run checks and keeps the time it checked.
        with open(record, "w") as f:
            f.write("updater checked 1\nat %d\n" % (time.time() + 365 * 24 * HOUR))
        self.assertEqual(self.declined(cache_home=cache), self.check_paths())
        self.assertIn("the clock was set back", self.run_.support_log())
        with open(record) as f:
            kept = int(f.read().split("at ")[1])
        self.assertLessEqual(abs(kept - time.time()), 120)
        self.ended_without_request(cache_home=cache)

    def test_malformed_values_and_untrusted_files_are_ignored_and_logged(self):
        self.prepare()
        directory = os.path.dirname(POLICY_FILE)
        cases = [
            ("maybe", ["UpdatesEnabled=maybe"], 0o644, 0o755,
             'warning Policy value ignored: UpdatesEnabled in %s: "maybe" is not 0 or 1' % POLICY_FILE),
            ("ftp mirror", ["UpdateUrl=ftp://127.0.0.1/files/"], 0o644, 0o755,
             'warning Policy value ignored: UpdateUrl in %s: "ftp://127.0.0.1/files/" is neither http nor https'
             % POLICY_FILE),
            ("hours in words", ["MinimumHoursBetweenChecks=a day"], 0o644, 0o755,
             "warning Policy value ignored: MinimumHoursBetweenChecks in %s" % POLICY_FILE),
            ("a misspelt name", ["UpdatesEnable=0"], 0o644, 0o755,
             "warning Policy value ignored: UpdatesEnable in %s: not a value the updater knows" % POLICY_FILE),
            ("a name twice in different capitals", ["UpdatesEnabled=0", "updatesenabled=0"], 0o644, 0o755,
             'warning Policy value ignored: UpdatesEnabled in %s: given more than once in different capitals '
             '("UpdatesEnabled", "updatesenabled"), so none of them is followed' % POLICY_FILE),
            ("a file others may write", ["UpdatesEnabled=0"], 0o664, 0o755,
             "warning Policy not read: %s may be written by its group or by anyone" % POLICY_FILE),
            ("a directory others may write", ["UpdatesEnabled=0"], 0o644, 0o1777,
             "warning Policy not read: %s, the policy file's directory, may be written by its group or by anyone"
             % directory),
        ]
        for name, lines, mode, directory_mode, logged in cases:
            with self.subTest(name):
                self.write_policy(lines, mode)
                os.chmod(directory, directory_mode)
                try:
                    self.assertEqual(self.declined(), self.check_paths())
                finally:
                    os.chmod(directory, 0o755)
                log = self.run_.support_log()
                self.assertIn(logged, log)
                # The run was not shaped by a policy.
                self.assertNotIn("info Policy:", log.split(e2e.SUPPORT_LOG_RUN_MARKER)[-1])

    def test_a_link_to_a_policy_is_not_followed(self):
        self.prepare()
        elsewhere = self.h.path("policy.ini")
        with open(elsewhere, "w") as f:
            f.write("UpdatesEnabled=0\n")
        self.remove_policy()
        os.symlink(elsewhere, POLICY_FILE)
        self.assertEqual(self.declined(), self.check_paths())
        self.assertIn("Policy not read: %s is not a regular file (or is a link)" % POLICY_FILE,
                      self.run_.support_log())

    def test_a_well_formed_value_beside_a_malformed_one_holds(self):
        self.prepare()
        self.write_policy(["UpdatesEnabled=maybe", "MaximumVersion=3.2.0"])
        before = self.h.requested_paths()
        self.start()
        self.assert_ended_cleanly()
        self.assertEqual(self.new_requests(before), self.check_paths())
        log = self.run_.support_log()
        self.assertIn("Policy value ignored: UpdatesEnabled", log)
        self.assertIn("Not offering %s: the organization's policy allows versions up to 3.2.0" % whole.NEW, log)


if __name__ == "__main__":
    whole.PROGRAM, whole.SUPPORT_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
    POLICY_FILE = os.path.abspath(sys.argv[3])
    whole.ARTIFACTS_DIR = os.path.join(os.path.dirname(POLICY_FILE), "screenshots")
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
