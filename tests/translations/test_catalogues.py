"""Every text of the sources has a finished translation in each .ts file, and
each translation keeps the source's placeholders (%1, %2, ...), line feeds
and keyboard accelerator; a text with a count has as many forms as its
language's plural rules.

Usage: test_catalogues.py LUPDATE SOURCE_DIR LANGUAGES
LANGUAGES: the languages the build compiles in, separated by ";" (CMake's
list), one .ts file each and no other. lupdate merges the current sources
into a copy of each .ts file, as scripts/update-translations does, so a text
added to the code without a translation shows up here as unfinished.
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

LUPDATE = SOURCE_DIR = LANGUAGES = None
SOURCE_FOLDERS = ("app", "download", "update", "installer", "rules", "cost")
# The number of plural forms of each language in the toolkit's rules, which
# lrelease applies by the catalogue's language attribute.
PLURAL_FORMS = {"de_DE": 2, "fr_FR": 2, "es_ES": 2, "it_IT": 2, "pt_BR": 2, "nl_NL": 2,
                "pl_PL": 3, "ru_RU": 3, "ja_JP": 1, "zh_CN": 1}


def placeholders(text):
    return sorted(re.findall(r"%(?:\d|n)", text))


def accelerators(text):
    return len(re.findall(r"&[^&\s]", text.replace("&&", "")))


class Catalogues(unittest.TestCase):
    def test_every_text_translated_with_its_placeholders(self):
        files = sorted(glob.glob(os.path.join(SOURCE_DIR, "translations", "updater_*.ts")))
        self.assertEqual([os.path.basename(f) for f in files], sorted("updater_%s.ts" % l for l in LANGUAGES))
        with tempfile.TemporaryDirectory() as work:
            for original in files:
                merged = os.path.join(work, os.path.basename(original))
                shutil.copy(original, merged)
                subprocess.run([LUPDATE, "-no-obsolete", "-locations", "none",
                                *[os.path.join(SOURCE_DIR, f) for f in SOURCE_FOLDERS], "-ts", merged],
                               check=True, capture_output=True)
                root = ET.parse(merged).getroot()
                language = root.get("language")
                self.assertTrue(language.startswith(os.path.basename(original)[len("updater_"):-len(".ts")]),
                                (original, language))
                messages = 0
                for context in root.iter("context"):
                    name = context.findtext("name")
                    for message in context.iter("message"):
                        messages += 1
                        source = message.findtext("source")
                        translation = message.find("translation")
                        where = "%s: %s %r" % (os.path.basename(original), name, source)
                        with self.subTest(where):
                            self.assertIsNone(translation.get("type"), "not translated")
                            if message.get("numerus") == "yes":
                                texts = [form.text or "" for form in translation.iter("numerusform")]
                                self.assertEqual(len(texts), PLURAL_FORMS[language], "plural forms")
                            else:
                                texts = [translation.text or ""]
                            for text in texts:
                                self.assertTrue(text.strip(), "empty translation")
                                self.assertEqual(placeholders(text), placeholders(source))
                                self.assertEqual(text.count("\n"), source.count("\n"))
                                self.assertEqual(accelerators(text), accelerators(source))
                # The form's, the progress dialog's and the window's texts at least.
                self.assertGreater(messages, 40, original)


if __name__ == "__main__":
    LUPDATE, SOURCE_DIR = sys.argv[1:3]
    LANGUAGES = sys.argv[3].split(";")
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=1)
