"""The Windows program under Wine, driven with the Linux whole-program harness
(tests/support/updater_harness.py): Wine's environment and paths, the MinGW
stand-in product, application directories with the shipped DLLs, and
WineHarness and WineRun, the harness and the test case of the runs.

configure() names the build and dist directories, the support directory,
where screenshots go and the lane (wine_lanes.py) of this process; every run
module reads them from here.

Each lane has a Wine prefix of its own, BUILD/wine-prefix (lane 1) or
BUILD/wine-prefix-N, made on its first run, with a sans-serif UI font. The
runs of a lane share one display with a window manager and one Wine server
(WineSession); each run gets its own temporary directory (Wine's TEMP, where
the updater makes its run directory) and its own application-data directory
(where the support log goes).
"""

import os
import re
import shutil
import subprocess
import time

import updater_harness as e2e

BUILD = DIST = SUPPORT_DIR = SHOTS = PREFIX = None
LANE = 1
OLD, NEW = "3.1.0", "3.2.1"
# Generous for a run under Wine that must end by itself.
EXIT_BOUND_S = 60


def configure(build, dist, support_dir, shots, lane=1):
    global BUILD, DIST, SUPPORT_DIR, SHOTS, PREFIX, LANE
    BUILD, DIST, SUPPORT_DIR, SHOTS = (os.path.realpath(p) for p in (build, dist, support_dir, shots))
    # A Wine server serves one prefix, and each run's TEMP is set in its
    # registry: lanes side by side need a prefix each.
    LANE = lane
    PREFIX = os.path.join(BUILD, "wine-prefix" if lane == 1 else "wine-prefix-%d" % lane)


def windows_build(name):
    """A program of the Windows build tree's windows/ directory."""
    return os.path.join(BUILD, "windows", name)


# ---------------------------------------------------------------- Wine

def wine_env(display=None, language=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = PREFIX
    env["WINEARCH"] = "win64"
    # No Mono or Gecko installer dialogs; the debug stream is OutputDebugString's.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    env["WINEDEBUG"] = "-all,+debugstr"
    # Wine takes the Windows locale from the Unix one and reads Unix file names
    # in its character set.
    env["LC_ALL"] = (language or "C") + ".UTF-8"
    for name in e2e.PROXY_VARIABLES:
        env.pop(name, None)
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
        return os.path.join(PREFIX, "drive_c", rest)
    raise ValueError("not a path on C: or Z: " + path)


def ansi_log(run):
    """The run's log as the program wrote it: its debug stream in the ANSI code page."""
    with open(run.log_path, "rb") as f:
        return f.read().decode("cp1252", errors="replace")


def ansi_steps(run):
    """The run's step lines as ansi_log gives them."""
    return [line[len(e2e.STEP_PREFIX):] for line in ansi_log(run).splitlines() if line.startswith(e2e.STEP_PREFIX)]


def ansi_pattern(text):
    """A pattern for text as the ANSI debug stream gives it: a letter the code
    page lacks comes out as another (Wine writes "O" or "?" for an Omega)."""
    return "".join(re.escape(c) if c.encode("cp1252", errors="ignore") else "." for c in text)


STANDIN_TAG = b"STANDIN-CONFIG\n"
STANDIN_SIZE = 1024


def write_standin(path, product, version, marker):
    """A copy of the MinGW stand-in product told who it is and where to record its start."""
    with open(windows_build("standin-product.exe"), "rb") as f:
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


def test_program():
    """The loopback test program the runs install as updater.exe: the copy the
    signing run signed with the test CA when it was signed after the last build."""
    built, signed = windows_build("updater-test.exe"), os.path.join(BUILD, "signed", "updater-test.exe")
    if os.path.exists(signed) and os.path.getmtime(signed) >= os.path.getmtime(built):
        return signed
    return built


def make_app_dir(path, product, marker, old_version=OLD):
    """The test program as updater.exe with the shipped DLLs and plugins, beside an
    older product and its changelist.txt."""
    shutil.copytree(DIST, path)
    os.remove(os.path.join(path, "updater.exe"))
    shutil.copy2(test_program(), os.path.join(path, "updater.exe"))
    e2e.write_installed_product(path, product, old_version, marker)
    return path


def product_path(record):
    """The Unix path of the program a stand-in's record names."""
    return os.path.realpath(unix_path(record["program"]))


# Wine draws its dialogs in MS Shell Dlg, which its own font set maps to a
# face it may not have: a sans-serif face instead (Liberation Sans, with Windows'
# metrics, lost its capital I in this Qt build's dialogs). The prefix's stamp
# names the face set, so a change of face is set again.
UI_FONT = "DejaVu Sans"
UI_FONT_NAMES = ("MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Segoe UI", "Arial")


def reg_data(value):
    """A value as a .reg file writes it."""
    if isinstance(value, int):
        return "dword:%08x" % value
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


class WineHarness(e2e.Harness):
    """The shared harness with the updater run by Wine, on the display and
    with the Wine server of the session (WineSession)."""

    def start_display(self, size="1024x768x24", dpi=None):
        self.display = WineSession.get().display
        return self.display

    def start_wine(self):
        WineSession.get()

    def display_state(self):
        session = WineSession.current
        return session.session_state() if session else "no Wine session runs"

    def wine(self, *argv, timeout=120):
        # No pipes: the Wine services it starts would hold them open.
        return subprocess.run(["wine", *argv], env=wine_env(self.display), check=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg_set(self, values, delete_keys=()):
        """Sets values, (key, name, value) each, in Wine's registry with one
        program start (a .reg file, UTF-16 as regedit reads it): a string as
        REG_SZ, an int as REG_DWORD. The keys in delete_keys go first, with all
        they hold."""
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key in delete_keys:
            lines += ["[-%s]" % key, ""]
        for key in dict.fromkeys(key for key, _, _ in values):
            lines.append("[%s]" % key)
            lines += ['"%s"=%s' % (name, reg_data(value)) for k, name, value in values if k == key]
            lines.append("")
        path = self.path("settings.reg")
        with open(path, "w", encoding="utf-16") as f:
            f.write("\r\n".join(lines) + "\r\n")
        self.wine("regedit", "/S", windows_path(path))

    def set_environment(self, temp_dir, data_dir=None):
        """Makes temp_dir Wine's TEMP and TMP and data_dir (by default one of the
        harness's) its local application-data folder for the programs started
        from now on, and has the toolkit write its debug stream to standard
        error (the run's log) instead of OutputDebugString."""
        data_dir = data_dir or self.path("data")
        for path in (temp_dir, data_dir):
            os.makedirs(path, exist_ok=True)
        self.data_home = data_dir
        environment = "HKEY_CURRENT_USER\\Environment"
        self.reg_set([(environment, "TEMP", windows_path(temp_dir)), (environment, "TMP", windows_path(temp_dir)),
                      (environment, "QT_FORCE_STDERR_LOGGING", "1"),
                      ("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                       "Local AppData", windows_path(data_dir))])

    def start_updater(self, app_dir, download_dir, cwd=None, language=None, preexec_fn=None, extra_env=None,
                      log_name="updater", **_):
        cwd = cwd or app_dir
        log_path = self.path(log_name + ".log")
        env = wine_env(self.display, language)
        env.update(extra_env or {})
        process = self._spawn(["wine", os.path.join(app_dir, "updater.exe")], log_path, cwd=cwd, env=env,
                              preexec_fn=preexec_fn)
        return e2e.Run(process, log_path, cwd, download_dir, getattr(self, "data_home", None))

    def find_window(self, title, run, timeout=30):
        # Wine's windows are not found with --onlyvisible.
        deadline = time.monotonic() + timeout
        while True:
            found = subprocess.run(["xdotool", "search", "--name", e2e._title_pattern(title)], env=self._x_env(),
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

    def visible_windows(self):
        found = subprocess.run(["xdotool", "search", "--name", "."], env=self._x_env(), capture_output=True,
                               text=True, timeout=10)
        windows = []
        for window in found.stdout.split():
            if not self.is_viewable(window):
                continue
            name = subprocess.run(["xdotool", "getwindowname", window], env=self._x_env(), capture_output=True,
                                  text=True, timeout=10)
            # The window manager's own windows are not the program's.
            if name.returncode == 0 and name.stdout.strip() and not name.stdout.startswith("Openbox"):
                windows.append((window, name.stdout.rstrip("\n")))
        return windows

    def press(self, window, *keys):
        # Wine takes keys once the window is activated, not merely focused.
        try:
            activated = subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self._x_env(),
                                       capture_output=True, timeout=10).returncode == 0
        except subprocess.TimeoutExpired:
            activated = False
        if not activated:
            self._xdotool("windowfocus", "--sync", window)
        time.sleep(0.3)
        for key in keys:
            self._xdotool("key", key)
            time.sleep(0.1)

    def window_screenshot(self, window, path):
        """A picture of window with its frame, cropped to it."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        time.sleep(0.5)  # drawn whole
        subprocess.run(["import", "-window", window, "-frame", path], env=self._x_env(), check=True, timeout=30,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        return path

    def close_error_box(self, box, picture):
        """As the Linux harness's, the pictures cropped to the box."""
        self.window_screenshot(box, picture)
        self.show_details(box)
        self.window_screenshot(box, picture[:-len(".png")] + "-details.png")
        self.press(box, "Escape")


class WineSession(WineHarness):
    """The display (Xvfb with openbox, so windows have frames and take focus as
    on a desktop) and the Wine server that every run of the process shares:
    started by the first run that needs them, stopped by stop() at the end.
    A server of each run's own would start Wine's services anew, seconds a run.
    The Wine server ends its processes, Wine's own services included, before
    it stops."""

    current = None

    @classmethod
    def get(cls):
        if cls.current is None:
            session = cls(None, SUPPORT_DIR, work_dir=os.path.join(BUILD, "runs", "session-%d" % LANE))
            session.__enter__()
            cls.current = session
            try:
                session._start()
            except BaseException:
                cls.stop()
                raise
        return cls.current

    @classmethod
    def stop(cls):
        if cls.current is not None:
            session, cls.current = cls.current, None
            session.__exit__(None, None, None)

    def _start(self):
        self.display = e2e.Harness.start_display(self)
        self._spawn(["openbox", "--sm-disable"], self.path("openbox.log"), env=self._x_env())
        deadline = time.monotonic() + 20
        while "window id #" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self._x_env(),
                                                  capture_output=True, text=True).stdout:
            if time.monotonic() > deadline:
                raise e2e.HarnessError("the window manager did not start")
            time.sleep(0.1)
        env = wine_env(self.display)
        if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
            subprocess.run(["wineboot", "--init"], env=env, check=True, timeout=600,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stamp = os.path.join(env["WINEPREFIX"], "updater-fonts-set")
        if e2e._read(stamp) != UI_FONT:
            self.reg_set([(key, name, UI_FONT) for name in UI_FONT_NAMES
                          for key in ("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                                      "HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements")])
            with open(stamp, "w") as f:
                f.write(UI_FONT)
        # A server left from the prefix set-up or an earlier session goes first.
        for argv in (["wineserver", "--kill"], ["wineserver", "--wait"]):
            subprocess.run(argv, env=env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._spawn(["wineserver", "--foreground", "--persistent"], self.path("wineserver.log"), env=env)
        self._start_desktop(env)

    def _start_desktop(self, env):
        """Wine's desktop (explorer.exe /desktop) is started by the first
        program that needs it, which waits 10 s at most for it and then goes
        on with a desktop nobody serves yet: under load its windows cannot be
        made ("CreateWindowEx failed"). And it ends a second after its last
        program, so every run would start it anew. Here a program that makes
        no window (cmd.exe, waiting on its input) holds the desktop for the
        session, and a window of Wine's own (winver) is shown, as often as it
        takes, until one shows: from then on the desktop serves every run."""
        with open(self.path("desktop-holder.log"), "w") as log:
            holder = subprocess.Popen(["wine", "cmd.exe"], stdin=subprocess.PIPE, stdout=log,
                                      stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self._processes.append(holder)
        deadline = time.monotonic() + 180
        while True:
            probe = self._spawn(["wine", "winver.exe"], self.path("desktop-probe.log"), env=env)
            shown = self._wait_for_title("^About", probe, 30)
            if shown:
                subprocess.run(["xdotool", "windowactivate", "--sync", shown, "key", "Return"], env=self._x_env(),
                               capture_output=True, timeout=10)
            try:
                probe.wait(timeout=10)
            except subprocess.TimeoutExpired:
                e2e._stop_group(probe)
            if shown:
                return
            if time.monotonic() > deadline:
                raise e2e.HarnessError("Wine's desktop showed no window within 180 s; %s" % self.session_state())

    def _wait_for_title(self, pattern, process, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and process.poll() is None:
            found = subprocess.run(["xdotool", "search", "--name", pattern], env=self._x_env(),
                                   capture_output=True, text=True, timeout=10)
            viewable = [w for w in found.stdout.split() if self.is_viewable(w)]
            if viewable:
                return viewable[0]
            time.sleep(0.2)
        return None

    def session_state(self):
        """The session's X server and Wine server: running, or what ended
        them; where their logs are."""
        server = next((p for p in self._processes if p.args[:1] == ["wineserver"]), None)
        wine = "not started" if server is None else e2e.describe_exit(server.poll())
        return "%s; the Wine server: %s; the session's logs (X server, window manager, Wine server) are in %s" % (
            e2e.Harness.display_state(self), wine, self.work_dir)

    def stop_all(self):
        # Wine's service processes (services.exe, rpcss.exe, ...) are started
        # outside any run's process group and outlive a stopped server, so the
        # server ends them while it still knows them.
        if any(p.args[:1] == ["wineserver"] and p.poll() is None for p in self._processes):
            subprocess.run(["wineserver", "--kill"], env=wine_env(self.display), timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        super().stop_all()


class WineRun(e2e.RunCase):
    """One run: an application directory, an update directory, nginx, Xvfb, Wine, the updater."""

    exit_bound_s = EXIT_BOUND_S

    def setUp(self):
        harness = WineHarness(None, SUPPORT_DIR, work_dir=os.path.join(BUILD, "runs", self.id().split(".", 1)[-1]))
        shutil.rmtree(harness.work_dir, ignore_errors=True)
        self.use_harness(harness)

    def prepare(self, product=e2e.KELVANTIR, archive=e2e.ARCHIVE_GOOD, app_dir="app", temp_dir="temp",
                payload_bytes=64 * 1024, rate_limit=None, server=True):
        """The application and update directories, the display, Wine and, unless
        server is False (the test starts its own), nginx on the test port."""
        self.product = product
        self.app_dir = make_app_dir(self.h.path(app_dir), product, self.marker)
        self.installer = e2e.make_update_dir(self.h.path("server"), product, NEW, self.marker, archive,
                                             payload_bytes)
        with open(os.path.join(self.app_dir, product.exe), "rb") as f:
            self.installed_exe = f.read()
        if server:
            self.h.start_server(self.h.path("server"), rate_limit)
        self.h.start_display()
        self.h.start_wine()
        self.temp_dir = self.h.path(temp_dir)
        self.h.set_environment(self.temp_dir)

    def start(self, cwd=None, **options):
        # What lies beside the program now, planted files included.
        self.app_files = sorted(os.listdir(self.app_dir))
        self.run_ = self.h.start_updater(self.app_dir, self.temp_dir, cwd, **options)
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
        self.assertEqual(product_path(record), os.path.realpath(os.path.join(unpacked, self.product.exe)))
        self.assertEqual(record["args"], [])
        self.assertEqual(os.path.realpath(unix_path(record["cwd"])), os.path.realpath(self.run_.cwd))

    def assert_nothing_started(self):
        time.sleep(1)
        self.assertIsNone(e2e.read_marker(self.marker), "a product was started")

    def assert_installed_files(self):
        # Of the run's files only the unpacked installer stays (the product runs from
        # there): the archive, the archiver and the rest were closed and could be removed.
        self.assertEqual(os.listdir(self.run_dir()), [self.base()])
        # The archiver ran from the run directory's archiver/, nothing of it put beside the program.
        archivers = [unix_path(step[len("unpack started "):]) for step in ansi_steps(self.run_)
                     if step.startswith("unpack started ")]
        self.assertEqual(len(archivers), 1, archivers)
        self.assertRegex(archivers[0], "^%s$" % ansi_pattern(os.path.join(os.path.realpath(self.run_dir()),
                                                                           e2e.ARCHIVER_DIR_NAME, "7z.exe")))
        self.assertEqual(sorted(os.listdir(self.app_dir)), self.app_files, "files put beside the program")
        with open(os.path.join(self.app_dir, self.product.exe), "rb") as f:
            self.assertEqual(f.read(), self.installed_exe, "the installed product was changed")

    def yes_run(self, cwd=None, **options):
        self.start(cwd, **options)
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        self.assert_new_product_started()
        self.assert_installed_files()

    def error_run(self, shot, language=None, prompt_title=e2e.PROMPT_TITLE, error_title=e2e.ERROR_TITLE):
        """Yes to the prompt, then an error box (pictures of it in SHOTS, shot and
        its -details), which ends the run with nothing started and nothing left."""
        self.start(language=language)
        self.h.press(self.h.find_window(prompt_title, self.run_), "Tab", "space")
        error = self.h.find_window(error_title, self.run_, timeout=EXIT_BOUND_S)
        self.h.close_error_box(error, os.path.join(SHOTS, shot))
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
