"""Real updater processes through a caching edge (Varnish) in front of nginx,
the origin, as a vendor behind a CDN has it: the edge listens on the test
port compiled into the build, nginx on a free loopback port behind it.

Many users check at once and again; every check finds nothing new and must end
by itself, the users' repeat checks are answered 304 by the edge, and the
origin serves each file at most twice in all. Then two users answer Yes in
Xvfb: one installs from the start, the other continues a transfer an earlier
run left (a Range request answered 206 by the edge).

Usage: test_edge.py PROGRAM SUPPORT_DIR [unittest arguments]
"""

import collections
import concurrent.futures
import os
import sys
import unittest

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = None
PRODUCT = e2e.KELVANTIR
OLD, NEW = "3.1.0", "3.2.1"
BASE = PRODUCT.installer_base(NEW)
USERS = 20
CHECKS_PER_USER = 10
# Each origin file at most this many times over the whole run.
ORIGIN_REQUESTS_PER_FILE = 2


def nginx_etag(path):
    """nginx's ETag for a static file: its modification time and size in hex."""
    info = os.stat(path)
    return '"%x-%x"' % (int(info.st_mtime), info.st_size)


class ThroughTheEdge(e2e.RunCase):
    def setUp(self):
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))
        self.product = PRODUCT
        server = self.h.path("server")
        self.installer = e2e.make_update_dir(server, PRODUCT, NEW, self.marker, payload_bytes=4 * 1024 * 1024)
        files = os.path.join(server, "files")
        # A static index page, as the publishing tool writes it: it has validators, a listing by autoindex has none.
        with open(os.path.join(files, "index.html"), "w") as f:
            f.write("<html><body>\n")
            for name in sorted(os.listdir(files)):
                f.write('<a href="%s">%s</a>\n' % (name, name))
            f.write("</body></html>\n")
        with open(os.path.join(files, PRODUCT.changelist)) as f:
            self.served_changelist = f.read()
        self.h.start_server(server, port=e2e.free_port())
        self.h.start_edge(e2e.TEST_PORT, self.h.server_port)
        self.h.start_display()

    def up_to_date_app(self):
        app = e2e.make_app_dir(self.h.path("app-current"), PROGRAM, PRODUCT, NEW, self.marker)
        with open(os.path.join(app, "changelist.txt"), "w") as f:
            f.write(self.served_changelist)
        return app

    def user_checks(self, app, user):
        """One user's checks in a row, on the offscreen platform; the exit codes."""
        home = self.h.path("users", str(user))
        codes = []
        for check in range(CHECKS_PER_USER):
            run = self.h.start_updater(app, os.path.join(home, "tmp"), data_home=os.path.join(home, "data"),
                                       cache_home=os.path.join(home, "cache"),
                                       extra_env={"QT_QPA_PLATFORM": "offscreen"},
                                       log_name="check-%d-%d" % (user, check))
            codes.append(self.h.wait_exit(run, 60))
            self.assertEqual(os.listdir(os.path.join(home, "tmp")), [], run.log())
        return codes

    def test_many_checks_then_updates(self):
        app = self.up_to_date_app()
        with concurrent.futures.ThreadPoolExecutor(max_workers=USERS) as pool:
            results = list(pool.map(lambda user: self.user_checks(app, user), range(USERS)))
        self.assertEqual(results, [[0] * CHECKS_PER_USER] * USERS)
        self.assertIsNone(e2e.read_marker(self.marker), "a check that found nothing new started something")

        listing, changelist = "/files/", "/files/" + PRODUCT.changelist
        answers = collections.Counter((path, status) for status, path, _, _ in self.h.edge_requests())
        # Each user's first check fetched the three; every later one was answered "not modified".
        repeats = USERS * (CHECKS_PER_USER - 1)
        for path in (listing, changelist, changelist + ".minisig"):
            self.assertEqual(answers[(path, 200)], USERS, answers)
            self.assertEqual(answers[(path, 304)], repeats, answers)

        # Two users update: one from the start, one continuing where a run of theirs was cut.
        for user in ("fresh", "continued"):
            app = e2e.make_app_dir(self.h.path("app-" + user), PROGRAM, PRODUCT, OLD, self.marker)
            downloads = self.h.path("downloads-" + user)
            self.run_ = self.h.start_updater(app, downloads, log_name="update-" + user)
            if user == "continued":
                half = self.plant_partial(downloads)
            self.h.answer_prompt(self.run_, yes=True)
            self.assert_ended_cleanly()
            record = e2e.wait_for_marker(self.marker)
            self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
            self.assertEqual(record["version"], NEW)
            os.remove(self.marker)

        installer = "/files/%s.exe" % BASE
        installer_answers = [(status, rng) for status, path, rng, _ in self.h.edge_requests() if path == installer]
        self.assertEqual(installer_answers, [(200, "-"), (206, "bytes=%d-" % half)])

        origin = collections.Counter(path for path, _ in self.h.requests())
        self.assertTrue(origin, "the origin served nothing")
        for path, count in origin.items():
            self.assertLessEqual(count, ORIGIN_REQUESTS_PER_FILE, origin)

    def plant_partial(self, downloads):
        """At the prompt, half the installer and its record in the run's
        directory, as a run cut in the installer transfer leaves them for the
        next; returns the bytes planted."""
        run_dir = e2e.wait_for_run_dir(downloads, self.run_)
        self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        half = os.path.getsize(self.installer) // 2
        partial = os.path.join(run_dir, BASE + ".zip")
        with open(self.installer, "rb") as served, open(partial, "wb") as f:
            f.write(served.read(half))
        with open(partial + ".record", "w") as f:
            f.write("updater partial 1\nurl http://127.0.0.1:%d/files/%s.exe\netag %s\nbytes %d\n"
                    % (e2e.TEST_PORT, BASE, nginx_etag(self.installer), half))
        return half


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
