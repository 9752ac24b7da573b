"""The changelist's trust with the Windows program under Wine, as
tests/e2e runs it on Linux: a release signed with the backup key installs; an
expired changelist, one replayed from an earlier release, the other product's
and one altered by a byte give no prompt and their reason in the support log;
a forged copy kept in the cache is refused and asked for again; a claim dated
a year ahead does not lock out a later one; a staged rollout at 0 %, 100 % and
half way through a ramp.
"""

import glob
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

    refused_run = whole.ChangelistTrust.refused_run
    changelist_statuses = whole.ChangelistTrust.changelist_statuses

    def declined_run(self):
        self.start()
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()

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
        e2e.sign_changelist(self.files(), self.product, now - 30 * 3600)
        shutil.copy(path, self.h.path("old-changelist"))
        shutil.copy(self.signature_path(), self.h.path("old.minisig"))
        shutil.copy(current, path)
        e2e.sign_changelist(self.files(), self.product, now - 3600)
        # Accepted by this user's run (the harness keeps one application-data folder).
        self.start()
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        shutil.copy(self.h.path("old-changelist"), path)
        shutil.copy(self.h.path("old.minisig"), self.signature_path())
        self.refused_run("the changelist was signed on ")

    def test_a_kept_changelist_that_is_refused_is_asked_for_again(self):
        self.prepare()
        self.declined_run()
        # A forged copy under the genuine validators, as an earlier version could keep one.
        [entry] = glob.glob(os.path.join(self.h.data_home, "updater", "cache", "changelist-*"))
        with open(entry, "rb") as f:
            data = bytearray(f.read())
        data[-3] ^= 1
        with open(entry, "wb") as f:
            f.write(data)
        self.declined_run()
        self.assertIn("The changelist kept from the last check was refused", self.run_.support_log())
        self.assertEqual(self.changelist_statuses(), ["200", "304", "200"])

    def test_a_claim_dated_ahead_does_not_lock_out_later_ones(self):
        self.prepare()
        now = int(time.time())
        e2e.sign_changelist(self.files(), self.product, now + 365 * DAY, now + 366 * DAY)
        self.declined_run()
        # Signed past what this install keeps (its clock plus a day), with the backup key.
        e2e.sign_changelist(self.files(), self.product, now + DAY + 3600, key=e2e.backup_key())
        os.utime(self.signature_path(), (now - 60, now - 60))
        self.declined_run()


class Rollouts(wh.WineRun):
    """Staged rollouts under Wine: halted, every install, and a ramp half way
    that reaches an install in the lower half and not one in the upper."""

    install_with_place = whole.Rollouts.install_with_place

    def stage(self, rollout):
        now = int(time.time())
        files = self.h.path("server", "files")
        with open(os.path.join(files, self.product.changelist)) as f:
            first = f.readline().rstrip("\n")
        e2e.sign_changelist(files, self.product, comment=e2e.changelist_claim(
            self.product.changelist, self.product.name, first, now, now + 30 * DAY, extra=["rollout:" + rollout]))

    def not_offered(self):
        self.start()
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assertIn("Not offering %s yet: outside its staged rollout" % wh.NEW, self.run_.support_log())

    def test_halted_everyone_and_a_ramp_half_way(self):
        self.prepare()
        self.stage("0")
        self.not_offered()
        self.stage("100")
        self.start()
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        # The identifier the run kept in the user's cache, replaced by one of a known place.
        kept = os.path.join(self.h.data_home, "updater", "cache", "install-id")
        self.assertTrue(os.path.isfile(kept), os.listdir(self.h.data_home))
        self.stage("ramp:%d:10" % (int(time.time()) - 5 * DAY))
        for below in (True, False):
            with self.subTest(below=below):
                install_id, _ = self.install_with_place(below)
                with open(kept, "w") as f:
                    f.write(install_id + "\n")
                if below:
                    self.start()
                    self.h.answer_prompt(self.run_, yes=False)
                    self.assert_ended_cleanly()
                else:
                    self.not_offered()
