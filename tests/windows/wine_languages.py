"""The Windows program's prompt in two of its languages under Wine, whose
display language follows the Unix locale it is given: the window read for its
texts as the toolkit copies a message box on Windows (Ctrl+C puts its title,
text and buttons on the clipboard, which Wine shares with the X display), then
declined with Escape. Run by wine_runs.py."""

import os
import subprocess
import time

import updater_harness as e2e
import wine_harness as wh
from wine_harness import WineRun

SEPARATOR = "---------------------------"
# The toolkit's own words for the details button (its qtbase catalogue).
LANGUAGES = {"pt_BR": ("pt_BR", "Mostrar detalhes..."), "ja": ("ja_JP", "詳細を表示...")}


class WindowsLanguages(WineRun):
    def test_brazilian_portuguese_prompt(self):
        self.read_prompt("pt_BR")

    def test_japanese_prompt(self):
        self.read_prompt("ja")

    def read_prompt(self, language):
        locale, details = LANGUAGES[language]
        words = e2e.catalogue(language)
        self.prepare()
        self.start(language=locale)
        prompt = self.h.find_window(words["Check for update"], self.run_)
        self.h.window_screenshot(prompt, os.path.join(wh.SHOTS, "windows-prompt-%s.png" % locale))
        copied = self.copy(prompt)
        parts = [part.strip("\n") for part in copied.split(SEPARATOR)]
        self.assertEqual(parts[1], words["Check for update"], copied)
        self.assertEqual(parts[2], words["New software version (%1) detected, would you like to update "
                                         "automatically?"].replace("%1", wh.NEW), copied)
        self.assertEqual(sorted(b for b in parts[3].split("   ") if b),
                         sorted([words["Yes"], words["No"], words["Visit website"], details]), copied)
        self.h.press(prompt, "Escape")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()

    def copy(self, window):
        """What Ctrl+C on window puts on the clipboard, once it is there."""
        self.h.press(window, "ctrl+c")
        deadline = time.monotonic() + 10
        while True:
            read = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING"],
                                  env=self.h._x_env(), capture_output=True, timeout=10)
            text = read.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            if SEPARATOR in text:
                return text
            if time.monotonic() > deadline:
                self.fail("nothing copied from the window: %r %r" % (read.stdout, read.stderr))
            time.sleep(0.3)
