"""Every text of the sources has a finished translation in each .ts file, and
each translation keeps the source's placeholders (%1, %2, ...), line feeds
and keyboard accelerator.

Usage: test_catalogues.py LUPDATE SOURCE_DIR
lupdate merges the current sources into a copy of each .ts file, as
scripts/update-translations does, so a text added to the code without a
translation shows up here as unfinished.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

LUPDATE = SOURCE_DIR = None
SOURCE_FOLDERS = ("app", "download", "update", "installer", "rules", "cost")


def placeholders(text):
    return sorted(re.findall(r"%\d", text))


def accelerators(text):
    return len(re.findall(r"&[^&\s]", text.replace("&&", "")))


class Catalogues(unittest.TestCase):
    def test_every_text_translated_with_its_placeholders(self):
        files = sorted(glob.glob(os.path.join(SOURCE_DIR, "translations", "updater_*.ts")))
        self.assertEqual([os.path.basename(f) for f in files], ["updater_de.ts", "updater_fr.ts"])
        with tempfile.TemporaryDirectory() as work:
            for original in files:
                merged = os.path.join(work, os.path.basename(original))
                shutil.copy(original, merged)
                subprocess.run([LUPDATE, "-no-obsolete", "-locations", "none",
                                *[os.path.join(SOURCE_DIR, f) for f in SOURCE_FOLDERS], "-ts", merged],
                               check=True, capture_output=True)
                messages = 0
                for context in ET.parse(merged).getroot().iter("context"):
                    name = context.findtext("name")
                    for message in context.iter("message"):
                        messages += 1
                        source = message.findtext("source")
                        translation = message.find("translation")
                        where = "%s: %s %r" % (os.path.basename(original), name, source)
                        with self.subTest(where):
                            self.assertIsNone(translation.get("type"), "not translated")
                            text = translation.text or ""
                            self.assertTrue(text.strip(), "empty translation")
                            self.assertEqual(placeholders(text), placeholders(source))
                            self.assertEqual(text.count("\n"), source.count("\n"))
                            self.assertEqual(accelerators(text), accelerators(source))
                # The form's, the progress dialog's and the window's texts at least.
                self.assertGreater(messages, 40, original)


if __name__ == "__main__":
    LUPDATE, SOURCE_DIR = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
