"""The built updater in a virtual X server asks for credentials, and the form
is filled in by synthetic input.

Usage: test_credential_form_run.py PROGRAM SUPPORT_DIR [unittest arguments]
PROGRAM is the updater-test build (base URL http://127.0.0.1:48213/files/),
SUPPORT_DIR holds run-nginx.
"""

import os
import subprocess
import sys
import unittest

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = None
FORM_TITLE = "Http authentication required"
USER, PASSWORD = "user x", "open sesame"
CHANGELIST_LINE = "3.2.1 [x]\n"


def keys(text):
    """xdotool key names that type text (letters and spaces)."""
    return ["space" if c == " " else c for c in text]


class CredentialFormRun(unittest.TestCase):
    def test_typed_credentials_let_the_run_reach_the_changelist(self):
        with e2e.Harness(PROGRAM, SUPPORT_DIR) as h:
            product = e2e.KELVANTIR
            app_dir = e2e.make_app_dir(h.path("app"), PROGRAM, product, "3.2.1", h.path("started"))
            # The same first line as the server's changelist: no update on offer,
            # so the run ends right after the changelist.
            with open(os.path.join(app_dir, "changelist.txt"), "w") as f:
                f.write(CHANGELIST_LINE)
            os.makedirs(h.path("server", "files"))
            with open(h.path("server", "files", product.changelist), "w") as f:
                f.write(CHANGELIST_LINE + "- what it brings\n")
            e2e.sign_changelist(h.path("server", "files"), product)

            hashed = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], check=True, capture_output=True,
                                    text=True).stdout.strip()
            htpasswd = h.path("htpasswd")
            with open(htpasswd, "w") as f:
                f.write("%s:%s\n" % (USER, hashed))
            h.start_server(h.path("server"),
                           server_extra='location /files/ { auth_basic "Updates"; auth_basic_user_file %s; }\n'
                           % htpasswd)
            h.start_display()

            downloads = h.path("downloads")
            run = h.start_updater(app_dir, downloads)
            form = h.find_window(FORM_TITLE, run)
            h.press(form, *keys(USER), "Tab", *keys(PASSWORD), "Return")

            self.assertEqual(h.wait_exit(run, 30), 0, run.log())
            # Past the form: the listing and the changelist were served; the run
            # directory went with the run.
            self.assertEqual(h.requests()[-3:], [("/files/", "200"), ("/files/" + product.changelist, "200"),
                                                 ("/files/%s.minisig" % product.changelist, "200")])
            self.assertEqual(os.listdir(downloads), [])
            # Neither the debug stream nor the support log ever holds the password.
            self.assertNotIn(PASSWORD, run.log())
            support_log = run.support_log()
            self.assertIn(e2e.SUPPORT_LOG_RUN_MARKER, support_log)
            self.assertNotIn(PASSWORD, support_log)


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
