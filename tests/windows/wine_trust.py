"""The changelist's trust with the Windows program under Wine, as
tests/e2e runs it on Linux: a release signed with the backup key installs; an
expired changelist, one replayed from an earlier release, the other product's
and one altered by a byte give no prompt and their reason in the support log.
"""

import os
import shutil
import time

import test_whole_update as whole
import updater_harness as e2e
import wine_harness as wh

DAY = 24 * 3600


class ChangelistTrust(wh.WineRun):
    files = whole.ChangelistTrust.files
    signature_path = whole.ChangelistTrust.signature_path
    copy_brindlequarrys = whole.ChangelistTrust.copy_brindlequarrys
    alter_changelist = whole.ChangelistTrust.alter_changelist

    def refused_run(self, reason):
        self.start()
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertIn("No update offered: the changelist's signature was refused: " + reason,
                      self.run_.support_log())

    def test_release_signed_with_the_backup_key_installs(self):
        self.prepare()
        e2e.sign(self.installer, key=e2e.backup_key())
        e2e.sign_changelist(self.files(), self.product, key=e2e.backup_key())
        self.yes_run()

    def test_expired_other_products_and_altered_changelists_give_no_prompt(self):
        now = int(time.time())
        self.prepare()
        cases = [
            ("expired", lambda: e2e.sign_changelist(self.files(), self.product, now - 40 * DAY, now - 10 * DAY),
             "the changelist's signature expired on "),
            ("the other product's", self.copy_brindlequarrys, "The signature is for BrindleQuarry_Changelist.txt"),
            ("altered by a byte", self.alter_changelist, "KELVANTIR_Changelist.txt does not match its signature"),
        ]
        pristine = self.h.path("pristine")
        shutil.copytree(self.files(), pristine)
        for name, spoil, reason in cases:
            with self.subTest(name):
                shutil.rmtree(self.files())
                shutil.copytree(pristine, self.files())
                spoil()
                self.refused_run(reason)

    def test_a_changelist_replayed_from_an_earlier_release_gives_no_prompt(self):
        self.prepare()
        now = int(time.time())
        path = self.files(self.product.changelist)
        current = self.h.path("current-changelist")
        shutil.copy(path, current)
        with open(path, "w") as f:
            f.write("%s [old]\n" % wh.NEW)
        e2e.sign_changelist(self.files(), self.product, now - 7 * DAY)
        shutil.copy(path, self.h.path("old-changelist"))
        shutil.copy(self.signature_path(), self.h.path("old.minisig"))
        shutil.copy(current, path)
        e2e.sign_changelist(self.files(), self.product, now - DAY)
        # Accepted by this user's run (the harness keeps one application-data folder).
        self.start()
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        shutil.copy(self.h.path("old-changelist"), path)
        shutil.copy(self.h.path("old.minisig"), self.signature_path())
        self.refused_run("the changelist was signed on ")
