"""The prompt and an error box in each of the program's languages, as a screen
reader reads them and as they look: the program started with the locale of a
desktop session in that language (LANG and LANGUAGE), its texts read over the
accessibility bus and compared with the catalogue's, the toolkit's buttons
translated too, every part of each window inside it and no two overlapping
(the windows size to their texts), and a picture of each window saved for
a person to look at (docs/languages.md shows them).

Usage: test_language_runs.py PROGRAM SUPPORT_DIR PICTURE_DIR [unittest arguments]
PROGRAM is the updater-test build, SUPPORT_DIR holds run-nginx, PICTURE_DIR
receives prompt-<language>.png and
error-<language>.png. Runs with the system's Python, which has pyatspi.
"""

import os
import subprocess
import sys
import unittest

import screen_reader as sr
import updater_harness as e2e

PROGRAM = SUPPORT_DIR = PICTURE_DIR = None
BUS = None
OLD, NEW = "3.2.0", "3.2.1"
PROMPT_TEXT = "New software version (%1) detected, would you like to update automatically?"
ERROR_TEXT = "The update could not be installed. Please try again later. If this keeps happening, contact the vendor."
# The locale of each language's session, and the toolkit's own words for a
# message box's OK and details buttons there (its qtbase catalogue).
LANGUAGES = {
    "de": ("de_DE", "OK", "Details einblenden..."),
    "fr": ("fr_FR", "OK", "Montrer les détails..."),
    "es": ("es_ES", "Aceptar", "Mostrar los detalles..."),
    "it": ("it_IT", "OK", "Mostra dettagli..."),
    "pt_BR": ("pt_BR", "OK", "Mostrar detalhes..."),
    "pl": ("pl_PL", "OK", "Pokaż szczegóły..."),
    "nl": ("nl_NL", "OK", "Details tonen..."),
    "ru": ("ru_RU", "OK", "Показать подробности..."),
    "ja": ("ja_JP", "OK", "詳細を表示..."),
    "zh_CN": ("zh_CN", "确定", "显示详情..."),
}


def setUpModule():
    global BUS
    BUS = sr.Bus().__enter__()


def tearDownModule():
    BUS.__exit__(None, None, None)


def picture(h, window, name):
    """window alone, as drawn on h's display, in PICTURE_DIR/name."""
    os.makedirs(PICTURE_DIR, exist_ok=True)
    subprocess.run(["import", "-window", window, os.path.join(PICTURE_DIR, name)], check=True, timeout=30,
                   env=dict(os.environ, DISPLAY=h.display), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


class LanguageRuns(unittest.TestCase):
    def assert_laid_out(self, reader, where):
        """Every part inside the window, and no two of its labels and buttons overlapping."""
        extents = reader.extents()
        (_, _, window), parts = extents[0], extents[1:]
        wx, wy, ww, wh = window
        for role, name, (x, y, w, h) in parts:
            self.assertTrue(wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh,
                            "%s: the %s %r (%s) reaches out of its window (%s)" % (where, role, name,
                                                                                   (x, y, w, h), window))
        shown = [(role, name, box) for role, name, box in parts if role in ("label", "push button")]
        for i, (role, name, box) in enumerate(shown):
            for other_role, other_name, other_box in shown[i + 1:]:
                self.assertFalse(overlap(box, other_box), "%s: the %s %r overlaps the %s %r"
                                 % (where, role, name, other_role, other_name))

    def test_prompt_and_error_box_in_each_language(self):
        for language, (locale, ok, details) in LANGUAGES.items():
            with self.subTest(language), e2e.Harness(PROGRAM, SUPPORT_DIR) as h:
                h.start_display()
                BUS.announce(h)
                self.run_language(h, language, locale, ok, details)

    def run_language(self, h, language, locale, ok, details):
        words = e2e.catalogue(language)
        product = e2e.KELVANTIR
        marker = h.path("started")
        app_dir = e2e.make_app_dir(h.path("app"), PROGRAM, product, OLD, marker)
        e2e.make_update_dir(h.path("server"), product, NEW, marker, e2e.ARCHIVE_NO_PRODUCT)
        h.start_server(h.path("server"))
        run = h.start_updater(app_dir, h.path("downloads"), language=locale, extra_env=sr.program_env())

        title = words["Check for update"]
        reader = sr.find_window(title, run)
        window = h.find_window(title, run)
        self.assertIn(words[PROMPT_TEXT].replace("%1", NEW), [n.name for n in reader.showing("label")],
                      reader.dump())
        self.assertEqual(sorted(b.name for b in reader.buttons()),
                         sorted([words["Yes"], words["No"], words["Visit website"], details]))
        self.assert_laid_out(reader, "%s prompt" % language)
        picture(h, window, "prompt-%s.png" % language)
        h.press(window, "Tab", "space")

        title = words["Error"]
        reader = sr.find_window(title, run)
        window = h.find_window(title, run)
        self.assertIn(words[ERROR_TEXT], [n.name for n in reader.showing("label")], reader.dump())
        self.assertEqual([b.name for b in reader.buttons()], [ok, details])
        self.assert_laid_out(reader, "%s error box" % language)
        picture(h, window, "error-%s.png" % language)
        h.press(window, "Return")
        self.assertEqual(h.wait_exit(run, e2e.EXIT_BOUND_S), 0, run.log())


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR, PICTURE_DIR = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
