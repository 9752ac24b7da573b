"""Whole-program runs of the proxy test build through squid on loopback.

Usage: test_proxy_run.py PROGRAM SUPPORT_DIR ARTIFACTS_DIR [unittest arguments]
PROGRAM is the updater-proxy-test build, whose server is
http://updates.test:TEST_PORT/files/: a name only the proxy resolves, to the
nginx on 127.0.0.1:TEST_PORT. The proxy listens on UPDATER_TEST_PROXY_PORT and
reaches the program through http_proxy, as an office's proxy setting does.
"""

import os
import sys
import unittest

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = ARTIFACTS_DIR = None
OLD, NEW = "3.1.0", "3.2.1"
PRODUCT = e2e.KELVANTIR
PROXY_PORT = int(os.environ.get("UPDATER_TEST_PROXY_PORT", "48340"))
FAULT_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults", "fault_server.py")
PROXY = "http://127.0.0.1:%d" % PROXY_PORT
SERVER = "http://updates.test:%d" % e2e.TEST_PORT
HOSTS = {"updates.test": "127.0.0.1"}
FORM_TITLE = "Http authentication required"
REALM, USER, PASSWORD = "Office proxy", "ann", "open sesame"
BASE = PRODUCT.installer_base(NEW)
UPDATE_PATHS = PRODUCT.update_paths(NEW)


def keys(text):
    return ["space" if c == " " else c for c in text]


class ProxyRun(e2e.RunCase):
    def setUp(self):
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))
        self.app_dir = e2e.make_app_dir(self.h.path("app"), PROGRAM, PRODUCT, OLD, self.marker)
        self.downloads = self.h.path("downloads")
        e2e.make_update_dir(self.h.path("server"), PRODUCT, NEW, self.marker)
        self.h.start_server(self.h.path("server"))
        self.h.start_display()

    def start(self):
        self.run_ = self.h.start_updater(self.app_dir, self.downloads, proxy=PROXY)
        return self.run_

    def assert_updated(self):
        self.assert_ended_cleanly()
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        self.assertEqual(record["version"], NEW)

    def proxied_urls(self):
        return [url for method, url, user in self.h.proxy_requests() if method == "GET"]

    def test_whole_update_goes_through_the_proxy(self):
        self.h.start_proxy(PROXY_PORT, HOSTS)
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_updated()
        # Each request went to the proxy, which fetched it from the server.
        self.assertEqual(self.proxied_urls(), [SERVER + path for path in UPDATE_PATHS])
        self.assertEqual(self.h.requested_paths(), UPDATE_PATHS)

    def test_proxy_asking_for_credentials_gets_the_form(self):
        self.h.start_proxy(PROXY_PORT, HOSTS, auth=(REALM, USER, PASSWORD))
        self.start()
        form = self.h.find_window(FORM_TITLE, self.run_)
        self.h.screenshot(os.path.join(ARTIFACTS_DIR, "proxy-credentials.png"))
        self.h.press(form, *keys(USER), "Tab", *keys(PASSWORD), "Return")
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_updated()
        # Asked once: the toolkit keeps the proxy's credentials for the run.
        granted = [(url, user) for method, url, user in self.h.proxy_requests() if user != "-"]
        self.assertEqual(granted, [(SERVER + path, USER) for path in UPDATE_PATHS])
        self.assertEqual(self.h.requested_paths(), UPDATE_PATHS)
        for where, text in (("stderr", self.run_.log()), ("support log", self.run_.support_log())):
            self.assertNotIn(PASSWORD, text, where)
        self.assertIn(e2e.SUPPORT_LOG_RUN_MARKER, self.run_.support_log())

    def test_no_proxy_listening_ends_the_run(self):
        # As when the proxy is down from the start: the listing fails and the run ends by itself.
        self.start()
        self.assert_ended_cleanly()
        self.assertIsNone(e2e.read_marker(self.marker))
        self.assertEqual(self.h.requested_paths(), [])
        self.assertIn("Download failed", self.run_.support_log())

    def test_proxy_stopped_after_the_prompt_tells_the_user(self):
        self.h.start_proxy(PROXY_PORT, HOSTS)
        self.start()
        prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        self.h.stop_proxy()
        self.h.press(prompt, "Tab", "space")
        box = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=e2e.EXIT_BOUND_S)
        self.h.close_error_box(box, os.path.join(ARTIFACTS_DIR, "error-download.png"))
        self.assert_ended_cleanly()
        self.assertIsNone(e2e.read_marker(self.marker))
        self.assertEqual(self.h.requested_paths(), UPDATE_PATHS[:3])
        self.assertNotIn(BASE + ".zip", os.listdir(self.downloads))


class ProxiedContinuation(e2e.RunCase):
    def test_cut_installer_continued_through_the_proxy(self):
        # The fault table's server behind the proxy cuts the first installer answer half way.
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))
        app_dir = e2e.make_app_dir(self.h.path("app"), PROGRAM, PRODUCT, OLD, self.marker)
        installer = e2e.make_update_dir(self.h.path("server"), PRODUCT, NEW, self.marker, payload_bytes=1024 * 1024)
        log = self.h.path("requests.log")
        self.h.start_own_server([sys.executable, FAULT_SERVER, self.h.path("server"), str(e2e.TEST_PORT), log,
                                 "cut-once+ranges", UPDATE_PATHS[3]], log)
        self.h.start_display()
        self.h.start_proxy(PROXY_PORT, HOSTS)
        self.run_ = self.h.start_updater(app_dir, self.h.path("downloads"), proxy=PROXY)
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        # The second request for the installer asked the proxy for the rest only.
        with open(log) as f:
            answers = [line.split('"')[2].split() for line in f if UPDATE_PATHS[3] + " " in line]
        self.assertEqual([a[0] for a in answers], ["200", "206"])
        self.assertEqual(int(answers[1][1]), os.path.getsize(installer) - int(answers[1][2][len("range=bytes="):-1]))
        self.assertEqual([url for method, url, user in self.h.proxy_requests() if method == "GET"].count(
            SERVER + UPDATE_PATHS[3]), 2)


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR, ARTIFACTS_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
