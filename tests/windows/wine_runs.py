"""Whole-program runs of the Windows build under Wine, in a virtual X server,
against nginx on loopback, driven like the Linux whole-program tests.

Usage: wine_runs.py BUILD_DIR DIST_DIR SUPPORT_DIR SCREENSHOT_DIR [test names]
BUILD_DIR holds windows/updater-test.exe (the loopback test program, its base
URL http://127.0.0.1:$UPDATER_TEST_PORT/files/) and windows/standin-product.exe;
DIST_DIR the shipped program with its DLLs and plugins, which every application
directory gets beside the test program. UPDATER_TEST_SECRET_KEY names the key
installers are signed with. Prints "N passed, M failed"; exits 1 on a failure.

Wine's own prefix lives in BUILD_DIR/wine-prefix and is made on the first run.
Each run gets its own temporary directory (Wine's TEMP), which is where the
updater saves its downloads.
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

import updater_harness as e2e

BUILD = DIST = SUPPORT_DIR = SHOTS = None
OLD, NEW = "3.1.0", "3.2.1"
EXIT_BOUND_S = 60
# The HTTPS server of the redirect run listens on the port after the test port.
TLS_PORT = e2e.TEST_PORT + 1


# ---------------------------------------------------------------- Wine

def wine_env(display=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.join(BUILD, "wine-prefix")
    env["WINEARCH"] = "win64"
    # No Mono or Gecko installer dialogs; the debug stream is OutputDebugString's.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    env["WINEDEBUG"] = "-all,+debugstr"
    # Wine reads Unix file names in the locale's character set.
    env["LC_ALL"] = "C.UTF-8"
    if display:
        env["DISPLAY"] = display
    return env


def windows_path(unix_path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def unix_path(path):
    """A Windows path on Wine's C: or Z: drive as a Unix path."""
    path = path.replace("\\", "/")
    drive, rest = path[:2].upper(), path[2:].lstrip("/")
    if drive == "Z:":
        return "/" + rest
    if drive == "C:":
        return os.path.join(os.environ.get("WINEPREFIX") or os.path.join(BUILD, "wine-prefix"), "drive_c", rest)
    raise ValueError("not a path on C: or Z: " + path)


def ansi_log(run):
    """The run's log as the program wrote it: its debug stream in the ANSI code page."""
    with open(run.log_path, "rb") as f:
        return f.read().decode("cp1252", errors="replace")


STANDIN_TAG = b"STANDIN-CONFIG\n"
STANDIN_SIZE = 1024


def write_standin(path, product, version, marker):
    """A copy of the MinGW stand-in product told who it is and where to record its start."""
    with open(os.path.join(BUILD, "windows", "standin-product.exe"), "rb") as f:
        data = f.read()
    at = data.find(STANDIN_TAG)
    assert at >= 0 and data.count(STANDIN_TAG) == 1, "stand-in configuration block not found"
    config = STANDIN_TAG + ("product=%s\nversion=%s\nmarker=%s\n"
                            % (product.name, version, windows_path(marker))).encode("utf-8")
    assert len(config) < STANDIN_SIZE
    data = data[:at] + config + b"\0" * (STANDIN_SIZE - len(config)) + data[at + STANDIN_SIZE:]
    with open(path, "wb") as f:
        f.write(data)


# The installer archives of the shared fixtures hold Windows stand-ins here.
e2e.write_product_exe = write_standin


def make_app_dir(path, product, marker):
    """The test program as updater.exe with the shipped DLLs and plugins, beside an
    older product and its changelist.txt."""
    shutil.copytree(DIST, path)
    os.remove(os.path.join(path, "updater.exe"))
    shutil.copy2(os.path.join(BUILD, "windows", "updater-test.exe"), os.path.join(path, "updater.exe"))
    e2e.write_installed_product(path, product, OLD, marker)
    return path


class WineHarness(e2e.Harness):
    """The shared harness with the updater run by Wine."""

    def start_wine(self):
        # One persistent wineserver for the run, stopped with everything else.
        env = wine_env(self.display)
        if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
            subprocess.run(["wineboot", "--init"], env=env, check=True, timeout=600,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A server left from the prefix set-up or an earlier run goes first.
        subprocess.run(["wineserver", "--kill"], env=env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._spawn(["wineserver", "--foreground", "--persistent"], self.path("wineserver.log"), env=env)

    def stop_all(self):
        # Wine's service processes (services.exe, rpcss.exe, ...) are started
        # outside the updater's process group and outlive a stopped server, so
        # the server ends them while it still knows them.
        if any(p.args[:1] == ["wineserver"] and p.poll() is None for p in self._processes):
            subprocess.run(["wineserver", "--kill"], env=wine_env(self.display), timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        super().stop_all()

    def wine(self, *argv, timeout=120):
        # No pipes: the Wine services it starts would hold them open.
        return subprocess.run(["wine", *argv], env=wine_env(self.display), check=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_environment(self, temp_dir):
        """Makes temp_dir Wine's TEMP and TMP for the programs started from now on,
        and has the toolkit write its debug stream to standard error (the run's
        log) instead of OutputDebugString. Wine passes no QT_ variable from Unix."""
        os.makedirs(temp_dir, exist_ok=True)
        values = {"TEMP": windows_path(temp_dir), "TMP": windows_path(temp_dir), "QT_FORCE_STDERR_LOGGING": "1"}
        for name, value in values.items():
            self.wine("reg", "add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d", value, "/f")

    def start_updater(self, app_dir, download_dir, cwd=None, **_):
        cwd = cwd or app_dir
        log_path = self.path("updater.log")
        process = self._spawn(["wine", os.path.join(app_dir, "updater.exe")], log_path, cwd=cwd,
                              env=wine_env(self.display))
        return e2e.Run(process, log_path, cwd, download_dir)

    def find_window(self, title, run, timeout=30):
        # Wine's windows are not found with --onlyvisible.
        deadline = time.monotonic() + timeout
        while True:
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=self._x_env(),
                                   capture_output=True, text=True, timeout=10)
            ids = [w for w in found.stdout.split() if self.is_viewable(w)]
            if ids:
                return ids[-1]
            if run.process.poll() is not None:
                raise e2e.HarnessError("the updater ended (exit %s) before a window %r showed; its log:\n%s"
                                       % (run.process.returncode, title, run.log()))
            if time.monotonic() > deadline:
                raise e2e.HarnessError("no window %r within %ss; the updater's log:\n%s"
                                       % (title, timeout, run.log()))
            time.sleep(0.2)

    def press(self, window, *keys):
        # Wine takes keys once the window is activated, not merely focused.
        activated = subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self._x_env(),
                                   capture_output=True, timeout=10)
        if activated.returncode != 0:
            self._xdotool("windowfocus", "--sync", window)
        time.sleep(0.3)
        for key in keys:
            self._xdotool("key", key)
            time.sleep(0.1)

    def start_tls_server(self, root, port):
        """nginx on the test port whose listing redirects to HTTPS on port, served
        with a self-signed certificate."""
        self.wait_port_free()
        work = self.path("nginx")
        os.makedirs(work, exist_ok=True)
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        self.access_log = os.path.join(work, "access.log")
        self.tls_access_log = os.path.join(work, "tls-access.log")
        server_extra = os.path.join(work, "server-extra.conf")
        with open(server_extra, "w") as f:
            f.write("access_log %s;\n" % self.access_log)
            f.write("location = /files/ { return 302 https://127.0.0.1:%d/files/; }\n" % port)
        http_extra = os.path.join(work, "http-extra.conf")
        with open(http_extra, "w") as f:
            f.write("server { listen 127.0.0.1:%d ssl; ssl_certificate %s; ssl_certificate_key %s; "
                    "root %s; autoindex on; access_log %s; }\n"
                    % (port, cert, key, os.path.realpath(root), self.tls_access_log))
        self._serve([os.path.join(self.support_dir, "run-nginx"), root, str(e2e.TEST_PORT), work,
                     server_extra, http_extra],
                    os.path.join(work, "run-nginx.log"), os.path.join(work, "error.log"))


# ---------------------------------------------------------------- runs

class WineRun(e2e.RunCase):
    """One run: an application directory, an update directory, nginx, Xvfb, Wine, the updater."""

    exit_bound_s = EXIT_BOUND_S

    def setUp(self):
        harness = WineHarness(None, SUPPORT_DIR, work_dir=os.path.join(BUILD, "runs", self._testMethodName))
        shutil.rmtree(harness.work_dir, ignore_errors=True)
        self.use_harness(harness)

    def prepare(self, product=e2e.KELVANTIR, archive=e2e.ARCHIVE_GOOD, app_dir="app", temp_dir="temp",
                payload_bytes=64 * 1024, rate_limit=None, tls=False):
        self.product = product
        self.app_dir = make_app_dir(self.h.path(app_dir), product, self.marker)
        self.installer = e2e.make_update_dir(self.h.path("server"), product, NEW, self.marker, archive,
                                             payload_bytes)
        with open(os.path.join(self.app_dir, product.exe), "rb") as f:
            self.installed_exe = f.read()
        if tls:
            self.h.start_tls_server(self.h.path("server"), TLS_PORT)
        else:
            self.h.start_server(self.h.path("server"), rate_limit)
        self.h.start_display()
        self.h.start_wine()
        self.temp_dir = self.h.path(temp_dir)
        self.h.set_environment(self.temp_dir)

    def start(self, cwd=None):
        self.run_ = self.h.start_updater(self.app_dir, self.temp_dir, cwd)
        return self.run_

    def run_dir(self):
        """The run's private directory in its temporary directory, if one is there."""
        dirs = e2e.run_dirs(self.temp_dir)
        self.assertLessEqual(len(dirs), 1, "run directories: %s" % dirs)
        return dirs[0] if dirs else None

    def assert_run_dir_removed(self):
        # Whatever ended the run, nothing of it is left behind: no file was still held open.
        self.assertEqual(os.listdir(self.temp_dir), [])

    def base(self):
        return self.product.installer_base(NEW)

    def assert_new_product_started(self):
        record = e2e.wait_for_marker(self.marker, timeout=20)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        self.assertEqual((record["product"], record["version"]), (self.product.name, NEW))
        self.assertIsNotNone(self.run_dir(), "no run directory kept")
        unpacked = os.path.join(self.run_dir(), self.base())
        self.assertEqual(os.path.realpath(unix_path(record["program"])),
                         os.path.realpath(os.path.join(unpacked, self.product.exe)))
        self.assertEqual(record["args"], [])
        self.assertEqual(os.path.realpath(unix_path(record["cwd"])), os.path.realpath(self.run_.cwd))

    def assert_nothing_started(self):
        time.sleep(1)
        self.assertIsNone(e2e.read_marker(self.marker), "a product was started")

    def assert_installed_files(self):
        # Of the run's files only the unpacked installer stays (the product runs from
        # there): the archive and the rest were closed and could be removed.
        self.assertEqual(os.listdir(self.run_dir()), [self.base()])
        # The archiver ran from the run directory, which it left with; nothing of it beside the program.
        for name in ("7z.exe", "7z.dll"):
            self.assertFalse(os.path.exists(os.path.join(self.app_dir, name)), name)
        with open(os.path.join(self.app_dir, self.product.exe), "rb") as f:
            self.assertEqual(f.read(), self.installed_exe, "the installed product was changed")

    def yes_run(self, cwd=None):
        self.start(cwd)
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started()
        self.assert_installed_files()

    def error_run(self, shot):
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=EXIT_BOUND_S)
        self.h.screenshot(os.path.join(SHOTS, shot))
        self.h.press(error, "Return")
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()


class Updates(WineRun):
    def test_kelvantir_with_prompt_and_progress_dialog(self):
        # 8 MiB at 1 MiB/s keeps the progress dialog up for seconds.
        self.prepare(payload_bytes=8 * 1024 * 1024, rate_limit="1m")
        self.start()
        prompt = self.h.find_window(e2e.PROMPT_TITLE, self.run_)
        time.sleep(0.5)
        self.h.screenshot(os.path.join(SHOTS, "windows-prompt.png"))
        self.h.press(prompt, "Tab", "space")
        self.h.find_window(e2e.PROGRESS_TITLE, self.run_)
        saved = os.path.join(e2e.wait_for_run_dir(self.temp_dir, self.run_), self.base() + ".zip")
        e2e.wait_for_size(saved, os.path.getsize(self.installer) // 3, self.run_)
        self.h.screenshot(os.path.join(SHOTS, "windows-progress.png"))
        self.assert_ended_cleanly()
        self.assert_new_product_started()
        self.assert_installed_files()
        self.assertEqual(self.h.requested_paths(),
                         ["/files/", "/files/" + self.product.changelist, "/files/%s.exe" % self.base(),
                          "/files/%s.exe.minisig" % self.base()])

    def test_brindlequarry(self):
        self.prepare(product=e2e.BRINDLEQUARRY)
        self.yes_run()

    def test_blanks_and_non_ascii_letters_in_application_and_temporary_directories(self):
        self.prepare(app_dir="Programme mit Lücken/Kelvantir Grüße Ærø", temp_dir="Temp Ünïcødé Ω")
        elsewhere = self.h.path("Arbeitsverzeichnis ß")
        os.makedirs(elsewhere)
        self.yes_run(cwd=elsewhere)
        self.assertEqual(os.listdir(elsewhere), [])
        # The archiver's report names the archive in letters it was read in. The
        # debug stream reaches the log in the ANSI code page, which has no Omega
        # (Wine writes "O" or "?" for it); the OEM code page has no "ø".
        self.assertRegex(ansi_log(self.run_), r"Extracting archive: [^\n]*Temp Ünïcødé [O?]\\\\updater-")


class Refusals(WineRun):
    def test_declined(self):
        self.prepare()
        self.declined_run()

    def test_failed_unpack_starts_nothing_and_says_so(self):
        self.prepare(archive=e2e.ARCHIVE_CORRUPT)
        # The product itself unpacks before the damaged payload; still nothing starts.
        self.error_run("windows-error-failed-unpack.png")

    def test_tampered_archive_is_refused(self):
        self.prepare()
        # Changed on the server after it was signed.
        with open(self.installer, "r+b") as f:
            f.seek(-100, os.SEEK_END)
            byte = f.read(1)
            f.seek(-100, os.SEEK_END)
            f.write(bytes([byte[0] ^ 0x01]))
        self.error_run("windows-error-tampered.png")
        self.assertNotIn("Extracting archive", e2e._read(self.run_.log_path), "a refused archive was unpacked")


class Tls(WineRun):
    def test_https_redirect_with_self_signed_certificate_asks(self):
        self.prepare(tls=True)
        self.start()
        box = self.h.find_window("SSL Errors", self.run_)
        time.sleep(0.5)
        self.h.screenshot(os.path.join(SHOTS, "windows-ssl-errors.png"))
        # The box's default button is Ignore: the listing then comes over HTTPS.
        self.h.press(box, "Return")
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assertEqual(e2e._read(self.h.tls_access_log).count('"GET /files/ '), 1)
        self.assertEqual(self.h.requested_paths(), ["/files/", "/files/" + self.product.changelist])


def main():
    global BUILD, DIST, SUPPORT_DIR, SHOTS
    BUILD, DIST, SUPPORT_DIR, SHOTS = (os.path.abspath(a) for a in sys.argv[1:5])
    loader = unittest.TestLoader()
    names = sys.argv[5:]
    module = sys.modules[__name__]
    suite = loader.loadTestsFromNames(names, module) if names else loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed - len(result.skipped), failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
