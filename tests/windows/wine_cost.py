"""Costly connections with the Windows program under Wine. Wine's Network
List Manager always answers unrestricted, so the test program takes the cost
flags from UPDATER_TEST_COST_FLAGS (cost/cost_seam.h, compiled into the
Windows test build only): metered, the prompt tells the size and Yes
installs; over the data limit or roaming, no prompt, and a later run on an
unrestricted connection asks.
"""

import os

import updater_harness as e2e
import wine_harness as wh

# NLM_CONNECTION_COST
UNRESTRICTED, FIXED, OVER_LIMIT, ROAMING = 0x1, 0x2, 0x10000, 0x40000


class CostlyConnections(wh.WineRun):
    def prepare(self, **options):
        super().prepare(**options)
        # As a release signs it: the claim states the installer's size.
        e2e.sign_changelist(self.h.path("server", "files"), self.product,
                            extra=("size:%d" % os.path.getsize(self.installer),))

    def cost(self, flags):
        return {"UPDATER_TEST_COST_FLAGS": "0x%x" % flags}

    def test_metered_prompt_tells_the_size_then_installs(self):
        self.prepare(payload_bytes=5300 * 1000)
        self.yes_run(extra_env=self.cost(FIXED))
        log = self.run_.support_log()
        self.assertIn("Connection cost: the test build's cost flags 0x2", log)
        self.assertIn("The prompt tells of the connection: This computer is on a metered connection. "
                      "The update downloads about %.1f MB." % (os.path.getsize(self.installer) / 1e6), log)

    def test_over_the_limit_or_roaming_no_prompt_and_a_later_run_asks(self):
        self.prepare()
        check = ["/files/", "/files/" + self.product.changelist, "/files/%s.minisig" % self.product.changelist]
        for name, flags, why in (("over the limit", OVER_LIMIT | FIXED, "the connection is over its data limit"),
                                 ("roaming", ROAMING | FIXED, "the connection is roaming")):
            with self.subTest(name):
                before = len(self.h.requested_paths())
                self.start(extra_env=self.cost(flags))
                self.assert_ended_cleanly()
                self.assert_nothing_started()
                self.assert_run_dir_removed()
                self.assertEqual(self.h.requested_paths()[before:], check)
                self.assertIn("No update offered now: %s (a later run asks again)" % why, self.run_.support_log())
        self.start(extra_env=self.cost(UNRESTRICTED))
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assert_nothing_started()
