"""The pictures of the Windows program that README shows, as updater.exe draws
them under Wine with a window manager and a sans-serif UI font: the prompt,
the progress dialog and an error box with its details open, each cropped to its
window and frame. scripts/screenshots runs only these, into docs/.
"""

import os
import shutil

import updater_harness as e2e
import wine_harness as wh


class Pictures(wh.WineRun):
    def test_prompt_progress_and_error_details(self):
        # 8 MiB at 1 MiB/s keeps the progress dialog up for a picture under way.
        self.prepare(payload_bytes=8 * 1024 * 1024, rate_limit="1m")
        self.start()
        prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        self.h.window_screenshot(prompt, os.path.join(wh.SHOTS, "prompt.png"))
        self.h.press(prompt, "Tab", "space")
        dialog = self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        saved = os.path.join(e2e.wait_for_run_dir(self.temp_dir, self.run_), self.base() + ".zip")
        e2e.wait_for_size(saved, os.path.getsize(self.installer) // 3, self.run_)
        self.h.window_screenshot(dialog, os.path.join(wh.SHOTS, "progress.png"))
        self.assert_ended_cleanly()
        self.assert_new_product_started()

        # The installer gone from the server: the box, then its details.
        os.remove(self.installer)
        shutil.rmtree(self.run_dir())
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        box = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=wh.EXIT_BOUND_S)
        self.h.show_details(box)
        self.h.window_screenshot(box, os.path.join(wh.SHOTS, "error-details.png"))
        self.h.press(box, "Escape")
        self.assert_ended_cleanly()
        for name in ("prompt.png", "progress.png", "error-details.png"):
            self.assertGreater(os.path.getsize(os.path.join(wh.SHOTS, name)), 0)
