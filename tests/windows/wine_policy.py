"""Administrators' policy with the Windows program under Wine, as
tests/policy runs it on Linux, from the registry: the test program reads
SOFTWARE\\Policies\\UpdaterTests\\Updater of HKEY_LOCAL_MACHINE and
HKEY_CURRENT_USER (windows/CMakeLists.txt). Updates off (REG_DWORD and REG_SZ,
the machine's value over the user's) end the run before any request; a
version over the maximum gets no prompt; a mirror serves the whole update; a
second run within the least time between checks asks nothing; a malformed
value is ignored and logged.
"""

import os

import updater_harness as e2e
import wine_harness as wh

KEY = "SOFTWARE\\Policies\\UpdaterTests\\Updater"
MACHINE = "HKEY_LOCAL_MACHINE\\" + KEY
USER = "HKEY_CURRENT_USER\\" + KEY


class Policy(wh.WineRun):
    def prepare(self, **options):
        super().prepare(**options)
        # The lane's Wine prefix outlives the test: no policy before it, none after.
        self.set_policy([])
        self.addCleanup(self.set_policy, [])

    def set_policy(self, values):
        self.h.reg_set(values, delete_keys=(MACHINE, USER))

    def check_paths(self):
        return ["/files/", "/files/" + self.product.changelist, "/files/%s.minisig" % self.product.changelist]

    def new_requests(self, before):
        return self.h.requested_paths()[len(before):]

    def ended_without_request(self):
        before = self.h.requested_paths()
        self.start()
        self.assert_ended_cleanly()
        self.assertEqual(self.new_requests(before), [])
        self.assert_nothing_started()
        self.assert_run_dir_removed()

    def declined(self):
        before = self.h.requested_paths()
        self.start()
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        return self.new_requests(before)

    def test_updates_off(self):
        self.prepare()
        cases = [
            ("machine DWORD 0 over user's 1", [(MACHINE, "UpdatesEnabled", 0), (USER, "UpdatesEnabled", 1)], []),
            ("user's REG_SZ 0", [(USER, "UpdatesEnabled", "0")], []),
            ("a name in other capitals", [(MACHINE, "updatesenabled", 0)], []),
            ("machine's malformed, user's 0", [(MACHINE, "UpdatesEnabled", "maybe"), (USER, "UpdatesEnabled", 0)],
             ['Policy value ignored: UpdatesEnabled in %s: "maybe" is not 0 or 1' % MACHINE]),
        ]
        for name, values, logged in cases:
            with self.subTest(name):
                self.set_policy(values)
                self.ended_without_request()
                log = self.run_.support_log()
                self.assertIn("Updates are switched off by the organization's policy", log)
                for line in logged:
                    self.assertIn(line, log)
        # The machine's 1 holds against the user's 0.
        self.set_policy([(MACHINE, "UpdatesEnabled", 1), (USER, "UpdatesEnabled", 0)])
        self.assertEqual(self.declined(), self.check_paths())

    def test_a_version_over_the_maximum_gets_no_prompt(self):
        self.prepare()
        self.set_policy([(MACHINE, "MaximumVersion", "3.2.0")])
        before = self.h.requested_paths()
        self.start()
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assertEqual(self.new_requests(before), self.check_paths())
        self.assertIn("Not offering %s: the organization's policy allows versions up to 3.2.0" % wh.NEW,
                      self.run_.support_log())

    def test_a_mirror_serves_the_whole_update(self):
        self.prepare()
        mirror_root = self.h.path("mirror-root")
        e2e.make_update_dir(mirror_root, self.product, wh.NEW, self.marker)
        os.makedirs(os.path.join(mirror_root, "internal"))
        os.rename(os.path.join(mirror_root, "files"), os.path.join(mirror_root, "internal", "updates"))
        mirror = self.enterContext(e2e.Harness(None, wh.SUPPORT_DIR, work_dir=self.h.path("mirror")))
        port = e2e.free_port()
        mirror.start_server(mirror_root, port=port)
        self.set_policy([(USER, "UpdateUrl", "http://127.0.0.1:%d/internal/updates/" % port)])
        self.yes_run()
        installer = "/internal/updates/" + self.base() + ".exe"
        self.assertEqual(mirror.requested_paths()[-2:], [installer, installer + ".minisig"])
        self.assertEqual(self.h.requested_paths(), [])

    def test_no_second_check_within_the_least_time_between_checks(self):
        self.prepare()
        self.set_policy([(MACHINE, "MinimumHoursBetweenChecks", 1)])
        self.assertEqual(self.declined(), self.check_paths())
        self.ended_without_request()
        self.assertIn("less than 1 hours ago (the organization's policy)", self.run_.support_log())

    def test_a_malformed_value_is_ignored_and_logged(self):
        self.prepare()
        self.set_policy([(USER, "MinimumHoursBetweenChecks", "soon"), (MACHINE, "UpdateUrl", "ftp://127.0.0.1/")])
        for _ in range(2):
            self.assertEqual(self.declined(), self.check_paths())
        log = self.run_.support_log()
        self.assertIn('Policy value ignored: MinimumHoursBetweenChecks in %s: "soon"' % USER, log)
        self.assertIn('Policy value ignored: UpdateUrl in %s: "ftp://127.0.0.1/" is neither http nor https'
                      % MACHINE, log)
