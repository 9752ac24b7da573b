"""The hardening cases that mean something for the Windows program, under Wine:
files planted beforehand in the user's TEMP and beside the program (an archiver
pair and libraries in the Codecs/ and Formats/ folders the archiver loads) must
not steer the run, as in tests/hardening/test_local_attacker.py.

Windows has no other local user for Wine to play (Wine runs as the owner of its
prefix), so the plants are made by the test itself: what it shows is that the
run never uses a name that someone could have planted. The planted program is
a copy of the stand-in that records its start in the attacker's marker; the
planted library (BUILD/windows/planted-library.dll) records its load there.
"""

import os
import subprocess
import unittest

import test_local_attacker as attacker
import updater_harness as e2e
import wine_harness as wh

PRODUCT = e2e.KELVANTIR
BASE = PRODUCT.installer_base(wh.NEW)
ATTACKER = e2e.Product("ATTACKER", "ATTACKER.exe")

# Shell commands, with $T the run's TEMP, $A the attacker's directory, $X the
# attacker's program, $L the planted library, $S a file elsewhere that must not
# change, $P the updater's directory and $B the installer's base name, public
# in the changelist.
PAIR_AND_PLUGINS = ('cp "$X" "$D/7z.exe" && cp "$L" "$D/7z.dll" && mkdir "$D/Codecs" "$D/Formats"'
                    ' && cp "$L" "$D/Codecs/x.dll" && cp "$L" "$D/Formats/x.dll"')
# clang-format off
PLANTS = [
    # The unpack would go into the attacker's directory, and its program start.
    ("installer directory made in advance in TEMP",             'mkdir "$T/$B" && cp "$X" "$T/$B/%s"' % PRODUCT.exe),
    # The download would follow the link into the attacker's hands.
    ("archive name in TEMP a dangling link elsewhere",          'ln -s "$A/taken.zip" "$T/$B.zip"'),
    # Saving would overwrite the link's target.
    ("listing, changelist and signature names in TEMP linked to a file elsewhere",
     'for n in download.txt %s "$B.zip.minisig"; do ln -s "$S" "$T/$n"; done' % PRODUCT.changelist),
    # Where an archiver placed straight into TEMP would look for its library and plugins.
    ("an archiver pair and Codecs/, Formats/ libraries in TEMP", PAIR_AND_PLUGINS.replace("$D", "$T")),
    # Planted by whoever could write there, or left by an older updater.
    ("an archiver pair and Codecs/, Formats/ libraries beside the updater", PAIR_AND_PLUGINS.replace("$D", "$P")),
]
# clang-format on


class PlantedFiles(wh.WineRun):
    def test_planted_files_do_not_steer_the_run(self):
        outer = self.h
        for number, (name, command) in enumerate(PLANTS, 1):
            # A harness a plant: each run's servers and Wine are gone before the next starts.
            with self.subTest(name), wh.WineHarness(None, wh.SUPPORT_DIR,
                                                    work_dir=outer.path("plant-%d" % number)) as h:
                self.h = h
                self.marker = h.path("product-started.txt")
                self.prepare()
                attacker_dir, elsewhere = h.path("attacker"), h.path("elsewhere")
                for path in (attacker_dir, elsewhere):
                    os.makedirs(path)
                attacker_marker = h.path("attacker-ran.txt")
                program = os.path.join(attacker_dir, "program.exe")
                wh.write_standin(program, ATTACKER, "0", attacker_marker)
                secret = os.path.join(elsewhere, "kept.txt")
                with open(secret, "wb") as f:
                    f.write(os.urandom(256))
                subprocess.run(["sh", "-ec", command], check=True, stdin=subprocess.DEVNULL,
                               env=dict(os.environ, T=self.temp_dir, A=attacker_dir, X=program,
                                        L=wh.windows_build("planted-library.dll"), S=secret, P=self.app_dir, B=BASE))
                outside = {top: attacker.snapshot(top, skip) for top, skip in
                           ((self.temp_dir, []), (attacker_dir, ()), (elsewhere, ()), (self.app_dir, ()))}

                self.start(extra_env={"PLANTED_LIBRARY_MARKER": wh.windows_path(attacker_marker)})
                self.h.answer_prompt(self.run_, yes=True)
                self.assert_ended_cleanly()
                self.assert_new_product_started()
                self.assert_installed_files()
                if os.path.exists(attacker_marker):
                    self.fail("the planted program ran or the planted library was loaded: " + e2e._read(attacker_marker))
                run_dir = os.path.basename(self.run_dir())
                self.assertEqual({top: attacker.snapshot(top, [run_dir] if top == self.temp_dir else ())
                                  for top in outside}, outside)
