"""Runs the built updater as a whole program, the way a user meets it.

A Harness owns everything one run needs and stops all of it when it is left
(also on failure): a virtual X server, nginx serving an update directory on the
port compiled into the test build, and the updater itself. Fixtures build the
application directory (the updater beside an older product and its
changelist.txt) and the server's files/ directory (listing by autoindex, a
newer changelist, an installer archive made with the real 7z and signed with
the real minisign under the build tree's test key, whose public half the test
build holds; the key's path comes in the environment variable
UPDATER_TEST_SECRET_KEY).

The product executables are shell scripts that record their start (product,
version, program path, argv, working directory) in a marker file, so a test can
tell which program the updater started and how.

Scripts import it from tests/support through PYTHONPATH, which ctest
(add_harness_test) and the scripts under scripts/ set.
"""

import gzip
import hashlib
import itertools
import os
import pwd
import re
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass, field
from xml.etree import ElementTree

# The port compiled into the test build; CMake passes it to every test.
TEST_PORT = int(os.environ.get("UPDATER_TEST_PORT", "48213"))
PROMPT_TITLE = "Check for update"
PROGRESS_TITLE = "Download Progress"
ERROR_TITLE = "Error"
# The support log below the data home a run is given (XDG_DATA_HOME): the
# application-data location is named after the program, "updater".
SUPPORT_LOG = os.path.join("updater", "updater.log")
SUPPORT_LOG_RUN_MARKER = "==== run started "
# What each run gets unless a test asks otherwise: English, no proxy, no scaling.
LOCALE_VARIABLES = ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES")
PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                   "no_proxy", "NO_PROXY")
SCALING_VARIABLES = ("QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI")
SECRET_KEY_VARIABLE = "UPDATER_TEST_SECRET_KEY"
SQUID_BASIC_AUTH = "/usr/lib/squid/basic_ncsa_auth"
NOBODY_UID = 65534
# Where in its run directory the program places the archiver it unpacks with.
ARCHIVER_DIR_NAME = "archiver"
# The lines that mark the phases of a run in a fixed form (app/step_log.h).
STEP_PREFIX = "step: "
# The edge's request log: status, bytes sent and received (headers included),
# request line, Range and If-None-Match.
EDGE_LOG_FORMAT = '%s %O %I "%r" "%{Range}i" "%{If-None-Match}i"'
# Generous for a run that must end by itself; far below the archiver's
# 100-minute wait and any stall.
EXIT_BOUND_S = 30


@dataclass(frozen=True)
class Product:
    name: str
    # An executable name that makes the updater detect this product. For
    # BrindleQuarry only names holding "BrindleQuarry_" count, so the plain
    # "BrindleQuarry.exe" alone would not be found.
    detected_by: str

    @property
    def exe(self):
        return self.name + ".exe"

    @property
    def changelist(self):
        return self.name + "_Changelist.txt"

    def installer_base(self, version):
        return "%s_Installer_Ver_%s" % (self.name, version)

    def check_paths(self):
        """What a signed build's check asks the server for, in order."""
        return ["/files/", "/files/" + self.changelist, "/files/%s.minisig" % self.changelist]

    def update_paths(self, version):
        """What a signed build's whole update to version asks for, in order."""
        base = self.installer_base(version)
        return self.check_paths() + ["/files/%s.exe" % base, "/files/%s.exe.minisig" % base]


KELVANTIR = Product("KELVANTIR", "KELVANTIR.exe")
BRINDLEQUARRY = Product("BrindleQuarry", "BrindleQuarry_Launcher.exe")


# ---------------------------------------------------------------- fixtures

def free_port():
    """A loopback port nothing listens on now (for a second server beside the test port)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_product_exe(path, product, version, marker):
    """A stand-in product: records that it started, and how, in marker."""
    script = """#!/bin/sh
# {name} {version}: stand-in product that records its start.
marker={marker}
{{
    printf 'product=%s\\n' {name}
    printf 'version=%s\\n' {version}
    printf 'program=%s\\n' "$0"
    printf 'cwd=%s\\n' "$(pwd)"
    printf 'argc=%s\\n' "$#"
    for a in "$@"; do printf 'arg=%s\\n' "$a"; done
}} > "$marker.part" && mv "$marker.part" "$marker"
""".format(name=product.name, version=shlex.quote(version), marker=shlex.quote(marker))
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)


def read_marker(marker):
    """The recorded start as a dict (args as a list), or None when nothing started."""
    if not os.path.exists(marker):
        return None
    record = {"args": []}
    with open(marker) as f:
        for line in f.read().splitlines():
            key, _, value = line.partition("=")
            if key == "arg":
                record["args"].append(value)
            else:
                record[key] = value
    return record


def make_app_dir(path, program, product, old_version, marker):
    """The updater beside an older product executable and its changelist.txt."""
    os.makedirs(path, exist_ok=True)
    shutil.copy2(program, os.path.join(path, "updater"))
    write_installed_product(path, product, old_version, marker)
    return path


def write_installed_product(path, product, old_version, marker):
    """The older product's executables and its changelist.txt in the application directory path."""
    write_product_exe(os.path.join(path, product.exe), product, old_version, marker)
    if product.detected_by != product.exe:
        write_product_exe(os.path.join(path, product.detected_by), product, old_version, marker)
    with open(os.path.join(path, "changelist.txt"), "w") as f:
        f.write("%s [installed]\n- what the installed version brought\n" % old_version)


def seven_zip(archive, files, cwd, *options):
    """Packs files (names relative to cwd) with the real archiver in 7z format."""
    subprocess.run(["7z", "a", "-t7z", *options, archive, *files], cwd=cwd, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def sign(path, trusted_comment=None, key=None):
    """Signs path as a vendor does, with the default trusted comment (which names
    the file) unless one is given; the signature goes beside it as path + ".minisig".
    key: a minisign secret key file other than the test key."""
    key = key or os.environ.get(SECRET_KEY_VARIABLE)
    if not key:
        raise HarnessError("%s does not name the test secret key" % SECRET_KEY_VARIABLE)
    comment = ["-t", trusted_comment] if trusted_comment is not None else []
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-x", path + ".minisig", *comment], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def backup_key():
    """The test program's second trusted key, beside the test key."""
    return os.path.join(os.path.dirname(os.environ[SECRET_KEY_VARIABLE]), "backup.key")


# How long a changelist signed by the fixtures stays current: the vendor
# tool's default, and the most an install honours after the signing time.
CHANGELIST_VALIDITY_S = 2 * 24 * 3600
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def clock_moved(seconds):
    """The environment that moves the wall clock of the program it starts (not
    its timers: the monotonic clock stays) by seconds, through libfaketime."""
    return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": "%+d" % seconds, "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "FAKETIME_NO_CACHE": "1"}


def changelist_claim(name, product, first_line, signed_at, expires_at, extra=()):
    """The trusted comment of a signed changelist as the vendor tool writes it."""
    fields = ["timestamp:%d" % signed_at, "file:%s" % name, "product:%s" % product,
              "expires:%d" % expires_at, *extra, "line:%s" % first_line, "hashed"]
    return "\t".join(fields)


def sign_changelist(files, product, signed_at=None, expires_at=None, comment=None, name=None, key=None,
                    extra=()):
    """Signs files/<product's changelist> with the real minisign and a trusted
    comment that claims it for product (a Product or a name), its first line, the
    time it was signed (default now) and its expiry (default 2 days on), with
    the further fields extra (e.g. "size:5312840"); comment
    replaces the whole claim; key: a secret key file other than the test key.
    The signature is the changelist's name + ".minisig"."""
    product_name = product if isinstance(product, str) else product.name
    name = name or product_name + "_Changelist.txt"
    path = os.path.join(files, name)
    with open(path, "rb") as f:
        first = f.readline().decode("utf-8").rstrip("\r\n")
    signed_at = int(time.time()) if signed_at is None else signed_at
    expires_at = signed_at + CHANGELIST_VALIDITY_S if expires_at is None else expires_at
    if comment is None:
        comment = changelist_claim(name, product_name, first, signed_at, expires_at, extra)
    sign(path, comment, key)
    return path + ".minisig"


def block_index(data, block=64 * 1024):
    """The block index of data as the vendor tool writes it: a header, then
    each block's weak checksum and the first 16 bytes of its BLAKE2b-512."""
    out = [block_index_header(block, len(data), hashlib.blake2b(data).digest())]
    for at in range(0, len(data), block):
        piece = data[at:at + block]
        a = sum(piece) & 0xFFFFFFFF
        b = sum(itertools.accumulate(piece)) & 0xFFFFFFFF
        out.append(struct.pack("<Q", b << 32 | a) + hashlib.blake2b(piece).digest()[:16])
    return b"".join(out)


def block_index_header(block, length, archive_hash):
    return b"UPDBLOCK" + struct.pack("<IIQ", 1, block, length) + archive_hash


# What the installer archive holds or how it is broken.
ARCHIVE_GOOD = "good"
ARCHIVE_CORRUPT = "corrupt"            # the product unpacks, the payload fails its CRC
ARCHIVE_ENCRYPTED = "encrypted"        # the archiver would ask for a password
ARCHIVE_NO_PRODUCT = "no-product"      # product only in a subdirectory
ARCHIVE_GZIP = "gzip"                  # no installer archive at all: 64 MiB of zeros, gzip-compressed
ARCHIVE_SLOW = "slow"                  # a few KiB whose unpack takes seconds: 128 MiB of zeros packed with PPMd


def make_update_dir(root, product, new_version, marker, archive=ARCHIVE_GOOD, payload_bytes=64 * 1024):
    """Server root whose files/ holds the changelist and its signature (current
    for 30 days), the installer archive and its signature.

    The installer archive is stored uncompressed next to payload_bytes of
    random data, so its size (and the download time under a rate limit) is
    known. A broken archive is signed all the same: the signature vouches for
    the bytes served, not for their content. Returns the path of the archive on
    the server.
    """
    files = os.path.join(root, "files")
    build = os.path.join(root, "archive-build")
    os.makedirs(files)
    os.makedirs(build)
    with open(os.path.join(files, product.changelist), "w") as f:
        f.write("%s [new]\n- what the new version brings\n" % new_version)
    sign_changelist(files, product)

    payload = os.urandom(payload_bytes)
    with open(os.path.join(build, "payload.bin"), "wb") as f:
        if archive == ARCHIVE_SLOW:
            for _ in range(128):
                f.write(bytes(1024 * 1024))
        else:
            f.write(payload)
    if archive == ARCHIVE_NO_PRODUCT:
        os.makedirs(os.path.join(build, "bin"))
        write_product_exe(os.path.join(build, "bin", product.exe), product, new_version, marker)
        members = ["bin", "payload.bin"]
    else:
        write_product_exe(os.path.join(build, product.exe), product, new_version, marker)
        members = [product.exe, "payload.bin"]

    packed = os.path.join(build, "installer.7z")
    options = ["-mx0", "-ms=off"]
    if archive == ARCHIVE_ENCRYPTED:
        options.append("-pnot-known-to-the-updater")
    if archive == ARCHIVE_SLOW:
        options = ["-m0=PPMd"]
    if archive == ARCHIVE_GZIP:
        with gzip.open(packed, "wb") as f:
            for _ in range(64):
                f.write(bytes(1024 * 1024))
    else:
        seven_zip(packed, members, build, *options)
    if archive == ARCHIVE_CORRUPT:
        with open(packed, "r+b") as f:
            data = f.read()
            at = data.find(payload[1024:1088])
            assert at > 0, "payload not found stored in the archive"
            f.seek(at)
            f.write(bytes(b ^ 0xFF for b in payload[1024:1040]))

    installer = os.path.join(files, product.installer_base(new_version) + ".exe")
    shutil.move(packed, installer)
    shutil.rmtree(build)
    sign(installer)
    return installer


def catalogue(language):
    """source text -> translation, of the program's catalogue for language
    (translations/updater_<language>.ts of this source tree)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "translations",
                        "updater_%s.ts" % language)
    root = ElementTree.parse(path).getroot()
    return {m.findtext("source"): m.findtext("translation") for m in root.iter("message")}


# ---------------------------------------------------------------- harness

# What the program logs for a window that the display did not make.
REFUSED_WINDOW = "Could not show the window"

class HarnessError(AssertionError):
    pass


@dataclass
class Run:
    process: subprocess.Popen
    log_path: str
    cwd: str
    download_dir: str
    data_home: str = None

    def log(self):
        """What the run wrote to stderr (its debug stream)."""
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def steps(self, pattern=""):
        """The run's step lines in order, each without its prefix; pattern is what
        QT_MESSAGE_PATTERN puts before a message, when the run was given one."""
        start = pattern + STEP_PREFIX
        return [line[len(start):] for line in self.log().splitlines() if line.startswith(start)]

    def support_log_path(self):
        return os.path.join(self.data_home, SUPPORT_LOG)

    def support_log(self):
        """The support log file the program keeps, all runs in it."""
        return _read(self.support_log_path())


@dataclass
class Harness:
    """Context manager that starts the display, the server and the updater."""
    program: str
    support_dir: str
    work_dir: str = None
    _processes: list = field(default_factory=list)
    _own_work_dir: bool = False
    display: str = None
    display_process: subprocess.Popen = None
    display_log: str = None
    access_log: str = None
    kept: str = None

    def __enter__(self):
        if self.work_dir is None:
            self.work_dir = tempfile.mkdtemp(prefix="updater-e2e-")
            self._own_work_dir = True
        os.makedirs(self.work_dir, exist_ok=True)
        # ctest ends a test that runs too long with a signal: stop what we started first.
        self._previous_term = signal.signal(signal.SIGTERM, _raise_exit)
        return self

    def __exit__(self, *exc):
        self.stop_all()
        signal.signal(signal.SIGTERM, self._previous_term)
        if exc[0] is not None:
            self.keep_logs()
        if self._own_work_dir:
            shutil.rmtree(self.work_dir, ignore_errors=True)
        return False

    def path(self, *parts):
        return os.path.join(self.work_dir, *parts)

    # -- processes

    def _spawn(self, argv, log_path, **kwargs):
        # A session (and process group) of its own, so that whatever it starts
        # in turn is stopped together with it. Output goes to log_path.
        with open(log_path, "w") as log:
            process = subprocess.Popen(argv, start_new_session=True, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, **kwargs)
        self._processes.append(process)
        return process

    def start_process(self, argv, name, env=None):
        """A helper process of the caller's, its output in name.log, stopped with the rest;
        env: its whole environment (else this process's)."""
        return self._spawn(argv, self.path(name + ".log"), env=env)

    def stop_all(self):
        for process in reversed(self._processes):
            _stop_group(process)
        self._processes.clear()

    # -- display

    def start_display(self, size="1024x768x24", dpi=None):
        read_end, write_end = os.pipe()
        try:
            # -noreset: else the server resets each time its last client
            # leaves (an xdotool search, the run before), and a program that
            # connects during the reset is refused ("could not connect to
            # display"; the toolkit then aborts); and what is set on the root
            # window (the accessibility bus's name) would not stay.
            argv = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp", "-noreset"]
            if dpi:
                argv += ["-dpi", str(dpi)]
            self.display_log = self.path("xvfb-%s.log" % (dpi or "default"))
            self.display_process = self._spawn(argv, self.display_log, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise HarnessError("Xvfb gave no display number")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise HarnessError("Xvfb ended before it gave its display number")
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        return self.display

    def display_state(self):
        """Whether the run's X server still runs, or what ended it, and the end
        of its log."""
        process = self.display_process
        if process is None:
            return "the display %s is not the harness's" % self.display
        code = process.poll()
        state = "still runs" if code is None else "ended (%s)" % describe_exit(code)
        return "the X server of %s (pid %d) %s; its log ends:\n%s" % (self.display, process.pid, state,
                                                                      _tail(self.display_log))

    def ended(self, run):
        """Why the updater is no longer running, with the state of its display:
        for a message of a test that failed."""
        refused = "; the display refused to make a window" if REFUSED_WINDOW in _read(run.log_path) else ""
        return "the updater ended (%s)%s; %s" % (describe_exit(run.process.returncode), refused,
                                                 self.display_state())

    def keep_logs(self):
        """Copies the logs of a work directory of the harness's own (the
        updater's, the X server's, the server's, the support log) to a folder
        that stays: UPDATER_KEPT_LOGS/<work directory's name>, by default
        below the system's temporary directory. Returns that folder."""
        if self.kept:
            return self.kept
        if not self._own_work_dir:
            # A work directory of the caller's stays as it is.
            self.kept = self.work_dir
            sys.stderr.write("the logs of the run are in %s\n" % self.work_dir)
            return self.kept
        root = os.environ.get("UPDATER_KEPT_LOGS") or os.path.join(tempfile.gettempdir(), "updater-kept-logs")
        self.kept = os.path.join(root, os.path.basename(self.work_dir.rstrip("/")))
        for dirpath, _, filenames in os.walk(self.work_dir):
            for name in filenames:
                if not name.endswith(".log"):
                    continue
                source = os.path.join(dirpath, name)
                target = os.path.join(self.kept, os.path.relpath(source, self.work_dir))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                try:
                    shutil.copyfile(source, target)
                except OSError:
                    pass  # a socket or a file that went meanwhile
        sys.stderr.write("kept the logs of %s in %s\n" % (self.work_dir, self.kept))
        return self.kept

    def use_display(self, display):
        """Runs on an existing display (a user's desktop) instead of Xvfb."""
        self.display = display

    def _x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    # -- server

    def start_server(self, root, rate_limit=None, server_extra="", port=TEST_PORT, http_extra=""):
        """nginx on port (the test port unless told) over root; rate_limit slows
        installer downloads, server_extra holds more directives for the server
        block (auth, locations), http_extra for the http block (log formats)."""
        self.wait_port_free(port)
        self.server_port = port
        work = self.path("nginx")
        os.makedirs(work, exist_ok=True)
        self.access_log = os.path.join(work, "access.log")
        extra = os.path.join(work, "server-extra.conf")
        with open(extra, "w") as f:
            f.write("access_log %s;\n" % self.access_log)
            if rate_limit:
                f.write("location ~ _Installer_Ver_ { limit_rate %s; }\n" % rate_limit)
            f.write(server_extra)
        extra_http = os.path.join(work, "http-extra.conf")
        with open(extra_http, "w") as f:
            f.write(http_extra)
        self._serve([os.path.join(self.support_dir, "run-nginx"), root, str(port), work, extra, extra_http],
                    os.path.join(work, "run-nginx.log"), os.path.join(work, "error.log"), port)

    def start_tls_redirect(self, root, tls_port):
        """nginx on the test port whose listing redirects to HTTPS on tls_port,
        served from root with a self-signed certificate. Returns the HTTPS
        server's access log."""
        self.wait_port_free()
        work = self.path("nginx")
        os.makedirs(work, exist_ok=True)
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert], check=True, capture_output=True)
        self.access_log = os.path.join(work, "access.log")
        tls_access_log = os.path.join(work, "tls-access.log")
        server_extra = os.path.join(work, "server-extra.conf")
        with open(server_extra, "w") as f:
            f.write("access_log %s;\n" % self.access_log)
            f.write("location = /files/ { return 302 https://127.0.0.1:%d/files/; }\n" % tls_port)
        http_extra = os.path.join(work, "http-extra.conf")
        with open(http_extra, "w") as f:
            f.write("server { listen 127.0.0.1:%d ssl; ssl_certificate %s; ssl_certificate_key %s; "
                    "root %s; autoindex on; access_log %s; }\n"
                    % (tls_port, cert, key, os.path.realpath(root), tls_access_log))
        self._serve([os.path.join(self.support_dir, "run-nginx"), root, str(TEST_PORT), work, server_extra,
                     http_extra], os.path.join(work, "run-nginx.log"), os.path.join(work, "error.log"))
        return tls_access_log

    def start_own_server(self, argv, access_log):
        """A server of the test's own that listens on the test port; it writes
        its requests to access_log in the form requested_paths reads."""
        self.wait_port_free()
        self.access_log = access_log
        log = self.path("own-server.log")
        return self._serve(argv, log, log)

    def start_proxy(self, port, hosts, auth=None):
        """squid on 127.0.0.1:port, resolving the names in hosts (name -> address)
        from a hosts file of its own and no name anywhere else. auth, a tuple
        (realm, user, password), makes it ask for credentials (Basic)."""
        work = self.path("squid")
        os.makedirs(work, exist_ok=True)
        self.proxy_access_log = os.path.join(work, "access.log")
        with open(os.path.join(work, "hosts"), "w") as f:
            for name, address in hosts.items():
                f.write("%s %s\n" % (address, name))
        config = [
            "http_port 127.0.0.1:%d" % port,
            "pid_filename %s" % os.path.join(work, "squid.pid"),
            "access_log stdio:%s" % self.proxy_access_log,
            "cache_log %s" % os.path.join(work, "cache.log"),
            "cache_store_log none",
            "cache deny all",
            "coredump_dir %s" % work,
            "hosts_file %s" % os.path.join(work, "hosts"),
            # Names outside the hosts file find no server: no query leaves the machine.
            "dns_nameservers 127.0.0.1",
            "shutdown_lifetime 0 seconds",
            "visible_hostname updater-test-proxy",
            "acl loopback src 127.0.0.1",
        ]
        if auth:
            realm, user, password = auth
            hashed = subprocess.run(["openssl", "passwd", "-apr1", password], check=True, capture_output=True,
                                    text=True).stdout.strip()
            with open(os.path.join(work, "passwd"), "w") as f:
                f.write("%s:%s\n" % (user, hashed))
            config += ["auth_param basic program %s %s" % (SQUID_BASIC_AUTH, os.path.join(work, "passwd")),
                       "auth_param basic realm %s" % realm,
                       "acl authenticated proxy_auth REQUIRED",
                       "http_access allow loopback authenticated"]
        else:
            config.append("http_access allow loopback")
        config.append("http_access deny all")
        conf = os.path.join(work, "squid.conf")
        with open(conf, "w") as f:
            f.write("\n".join(config) + "\n")
        argv = ["squid", "-N", "-f", conf]
        if os.geteuid() == 0:
            # squid will not run as root; it gets a directory it may write to.
            os.chmod(self.work_dir, 0o755)
            for path in [work] + [os.path.join(work, n) for n in os.listdir(work)]:
                os.chown(path, NOBODY_UID, NOBODY_UID)
            argv = ["setpriv", "--reuid=%d" % NOBODY_UID, "--regid=%d" % NOBODY_UID, "--clear-groups"] + argv
        self.proxy = self._spawn(argv, os.path.join(work, "squid.out"))
        deadline = time.monotonic() + 30
        while not _port_accepts(port):
            if self.proxy.poll() is not None:
                raise HarnessError("squid ended with %s:\n%s%s" % (self.proxy.returncode,
                                   _read(os.path.join(work, "squid.out")), _read(os.path.join(work, "cache.log"))))
            if time.monotonic() > deadline:
                raise HarnessError("squid did not start listening")
            time.sleep(0.1)

    def start_edge(self, port, origin_port, ttl_s=600):
        """Varnish on 127.0.0.1:port, a caching edge in front of the origin
        server on origin_port (objects kept ttl_s unless the origin says
        otherwise), and varnishncsa writing each client request it answered to
        edge_log in EDGE_LOG_FORMAT."""
        work = self.path("varnish")
        os.makedirs(work, exist_ok=True)
        self.wait_port_free(port)
        argv = ["varnishd", "-F", "-n", work, "-a", "127.0.0.1:%d" % port, "-b", "127.0.0.1:%d" % origin_port,
                "-s", "malloc,64m", "-t", str(ttl_s), "-T", "none",
                "-p", "thread_pools=1", "-p", "thread_pool_min=10"]
        if os.geteuid() == 0:
            # varnishd will not run as root unless told which jail: none, it owns nothing outside work.
            argv[1:1] = ["-j", "none"]
        edge = self._spawn(argv, os.path.join(work, "varnishd.out"))
        deadline = time.monotonic() + 60
        while not _port_accepts(port):
            if edge.poll() is not None:
                raise HarnessError("varnishd ended with %s:\n%s" % (edge.returncode,
                                   _read(os.path.join(work, "varnishd.out"))))
            if time.monotonic() > deadline:
                raise HarnessError("varnishd did not start listening")
            time.sleep(0.1)
        self.edge_log = os.path.join(work, "edge.log")
        self._spawn(["varnishncsa", "-n", work, "-w", self.edge_log, "-F", EDGE_LOG_FORMAT],
                    os.path.join(work, "varnishncsa.out"))
        deadline = time.monotonic() + 20
        while not os.path.exists(self.edge_log):
            if time.monotonic() > deadline:
                raise HarnessError("varnishncsa did not start")
            time.sleep(0.05)

    def edge_requests(self):
        """(status, path, Range, If-None-Match) of each request the edge answered."""
        found = []
        for line in _read(getattr(self, "edge_log", "")).splitlines():
            pieces = line.split('"')
            if len(pieces) >= 6:
                path = pieces[1].split()[1] if len(pieces[1].split()) > 1 else ""
                found.append((int(pieces[0].split()[0]), re.sub(r"^https?://[^/]*", "", path),
                              pieces[3], pieces[5]))
        return found

    def stop_proxy(self):
        _stop_group(self.proxy)

    def proxy_requests(self):
        """(method, URL, user) of every request the proxy logged, in order."""
        requests = []
        for line in _read(getattr(self, "proxy_access_log", "")).splitlines():
            fields = line.split()
            if len(fields) >= 8:
                requests.append((fields[5], fields[6], fields[7]))
        return requests

    def wait_port_free(self, port=TEST_PORT):
        # Another run on this machine may still hold the port for a moment.
        deadline = time.monotonic() + 60
        while not _port_free(port):
            if time.monotonic() > deadline:
                raise HarnessError("port %d on 127.0.0.1 is still taken after 60 s, by: %s"
                                   % (port, port_holders(port) or "nothing now"))
            time.sleep(0.2)

    def _serve(self, argv, log_path, error_log, port=TEST_PORT):
        process = self._spawn(argv, log_path)
        deadline = time.monotonic() + 20
        while not _port_accepts(port):
            if process.poll() is not None:
                raise HarnessError("the server ended with %s:\n%s" % (process.returncode, _read(error_log)))
            if time.monotonic() > deadline:
                raise HarnessError("the server did not start listening")
            time.sleep(0.05)
        return process

    def stop_process(self, process, port=None):
        """Stops a process the harness started (and its group), then waits for
        port to be free, if given."""
        _stop_group(process)
        self._processes.remove(process)
        if port is not None:
            self.wait_port_free(port)

    def requested_paths(self):
        """Paths the server was asked for, in order (complete requests only)."""
        return [path for path, _ in self.requests()]

    def requests(self):
        """(path, status) of each request the server logged, in order."""
        found = []
        if self.access_log and os.path.exists(self.access_log):
            for line in _read(self.access_log).splitlines():
                pieces = line.split('"')
                if len(pieces) < 3:
                    continue
                parts = pieces[1].split()
                status = pieces[2].split()[:1]
                if len(parts) >= 2:
                    found.append((parts[1], status[0] if status else ""))
        return found

    # -- the updater

    def start_updater(self, app_dir, download_dir, cwd=None, uid=None, home=None, preexec_fn=None,
                      data_home=None, language=None, proxy=None, extra_env=None, cache_home=None,
                      log_name="updater"):
        """Starts the updater; uid runs it as that user (root may write anywhere),
        home is its HOME, preexec_fn runs in the child before it (limits),
        data_home its XDG_DATA_HOME (where the support log goes; by default a
        directory of the harness), language a locale such as "de_DE" (else
        English), proxy its http_proxy (else none), cache_home its
        XDG_CACHE_HOME (where it keeps the last check's listing and changelist;
        by default a fresh one, so no run meets what another kept), log_name
        the name of its stderr log in the work directory (runs at the same
        time need one each)."""
        os.makedirs(download_dir, exist_ok=True)
        cwd = cwd or app_dir
        data_home = data_home or self.path("data")
        os.makedirs(data_home, exist_ok=True)
        if cache_home is None:
            cache_home = tempfile.mkdtemp(prefix="cache-", dir=self.work_dir)
        os.makedirs(cache_home, exist_ok=True)
        env = self._x_env()
        env["TMPDIR"] = download_dir
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("QT_QPA_PLATFORMTHEME", None)
        for name in LOCALE_VARIABLES + PROXY_VARIABLES + SCALING_VARIABLES:
            env.pop(name, None)
        env["XDG_DATA_HOME"] = data_home
        env["XDG_CACHE_HOME"] = cache_home
        if language:
            env["LANG"] = language + ".UTF-8"
            # As a desktop session sets it: the language, then its base.
            env["LANGUAGE"] = "%s:%s" % (language, language.split("_")[0])
        else:
            env["LANG"] = "C.UTF-8"
        if proxy:
            env["http_proxy"] = proxy
        # No run meets the machine's own NetworkManager: its cost comes from a
        # stand-in on a bus of the test's (extra_env), else from no bus at all.
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + self.path("no-system-bus")
        # No session bus unless the test gives one: else, with dbus-x11 on the
        # machine, the toolkit's D-Bus autolaunch starts a bus daemon for the
        # run and writes its address below HOME.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + self.path("no-session-bus")
        env.update(extra_env or {})
        if home:
            env["HOME"] = home
        # Else the toolkit makes its runtime directory in TMPDIR, among the downloads.
        runtime = self.path("runtime" if uid is None else "runtime-%d" % uid)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        argv = [os.path.join(app_dir, "updater")]
        if uid is not None:
            gid = pwd.getpwuid(uid).pw_gid
            os.chown(runtime, uid, gid)
            for home_dir in (data_home, cache_home):
                if not os.listdir(home_dir):
                    os.chown(home_dir, uid, gid)
            # The program, the runtime directory and the logs lie below the work directory.
            os.chmod(self.work_dir, 0o755)
            argv = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups"] + argv
        log_path = self.path(log_name + ".log")
        process = self._spawn(argv, log_path, cwd=cwd, env=env, preexec_fn=preexec_fn)
        return Run(process, log_path, cwd, download_dir, data_home)

    def wait_exit(self, run, timeout):
        """Exit code of the updater; fails when it has not ended by itself in time."""
        try:
            return run.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("the updater still runs after %ss; %s; its log:\n%s"
                               % (timeout, self.display_state(), run.log()))

    # -- dialogs

    def find_window(self, title, run, timeout=30):
        """Id of the visible window named exactly title; fails early if the updater ends."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", _title_pattern(title)],
                                       env=self._x_env(), capture_output=True, text=True, timeout=1)
                ids = found.stdout.split()
                if ids:
                    return ids[0]
            except subprocess.TimeoutExpired:
                pass
            if run.process.poll() is not None:
                raise HarnessError("%s before a window %r showed; its log:\n%s" % (self.ended(run), title, run.log()))
            if time.monotonic() > deadline:
                raise HarnessError("no window %r within %ss; %s; the updater's log:\n%s"
                                   % (title, timeout, self.display_state(), run.log()))

    def visible_windows(self):
        """(id, title) of every visible window with a title, at this moment."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self._x_env(),
                               capture_output=True, text=True, timeout=10)
        windows = []
        for window in found.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], env=self._x_env(), capture_output=True,
                                  text=True, timeout=10)
            if name.returncode == 0:
                windows.append((window, name.stdout.rstrip("\n")))
        return windows

    def is_viewable(self, window):
        info = subprocess.run(["xwininfo", "-id", window], env=self._x_env(), capture_output=True, text=True)
        return "Map State: IsViewable" in info.stdout

    def press(self, window, *keys):
        """Focuses window and types keys into it, one after the other."""
        self._xdotool("windowfocus", "--sync", window)
        for key in keys:
            self._xdotool("key", key)

    def answer_prompt(self, run, yes):
        """The prompt's buttons are "Visit website" (focused), "Yes", "No", then "Show Details..."
        when the changelist has notes; Escape is No."""
        window = self.find_window(PROMPT_TITLE, run)
        if yes:
            self.press(window, "Tab", "space")
        else:
            self.press(window, "Escape")
        return window

    def geometry(self, window):
        """(width, height) of window, frame excluded, in pixels of the display."""
        info = subprocess.run(["xwininfo", "-id", window], env=self._x_env(), capture_output=True, text=True,
                              check=True, timeout=10).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def show_details(self, box):
        """Opens the details of a message box: its button after OK (focused).
        That button keeps the focus, so Escape (which answers OK) closes the box."""
        self.press(box, "Tab", "space")
        time.sleep(0.5)  # the box grows to show them

    def close_error_box(self, box, picture):
        """Saves picture (a .png path) of the error box and one with its details
        open (the same name ending in -details.png), then closes the box: with
        the details button focused, Return would hide them again."""
        self.screenshot(picture)
        self.show_details(box)
        self.screenshot(picture[:-len(".png")] + "-details.png")
        self.press(box, "Escape")

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], env=self._x_env(), check=True, timeout=30,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        return path

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self._x_env(), check=True, timeout=10,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


class RunCase(unittest.TestCase):
    """Tests of whole-program runs. Each test enters a harness of its own
    (self.h), which stops all it started however the test ends; the product
    stand-ins record their start in self.marker. A subclass provides start(),
    which keeps the updater's run in self.run_, assert_nothing_started() and
    assert_run_dir_removed(), and sets self.product when it prepares a run."""

    exit_bound_s = EXIT_BOUND_S

    def use_harness(self, harness):
        self.h = self.enterContext(harness)
        self.marker = self.h.path("product-started.txt")
        # Runs before the harness's exit, which removes the work directory.
        self.addCleanup(self._keep_logs_of_failure)

    def _keep_logs_of_failure(self):
        result = self._outcome.result
        if any(test is self for test, _ in result.failures + result.errors):
            self.h.keep_logs()

    def assert_ended_cleanly(self):
        code = self.h.wait_exit(self.run_, self.exit_bound_s)
        self.assertEqual(code, 0, "%s; its log:\n%s" % (self.h.ended(self.run_), self.run_.log()))

    def declined_run(self):
        """No at the prompt: the run ends by itself, having fetched only the
        listing, the changelist and its signature, starts nothing and leaves
        nothing behind."""
        self.start()
        self.h.answer_prompt(self.run_, yes=False)
        self.assert_ended_cleanly()
        self.assert_nothing_started()
        self.assert_run_dir_removed()
        self.assertEqual(self.h.requested_paths(), self.product.check_paths())


def wait_for_marker(marker, timeout=10):
    """The product is started detached, so its record may come after the updater ended."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        record = read_marker(marker)
        if record is not None:
            return record
        time.sleep(0.05)
    return None


RUN_DIR_PREFIX = "updater-"


def run_dirs(download_dir):
    """The private directories that runs made in download_dir."""
    if not os.path.isdir(download_dir):
        return []
    return sorted(os.path.join(download_dir, name) for name in os.listdir(download_dir)
                  if name.startswith(RUN_DIR_PREFIX))


def wait_for_run_dir(download_dir, run, timeout=30):
    """The run's private directory in download_dir, once it is there."""
    deadline = time.monotonic() + timeout
    while True:
        found = run_dirs(download_dir)
        if len(found) == 1:
            return found[0]
        if len(found) > 1:
            raise HarnessError("more than one run directory in %s: %s" % (download_dir, found))
        if run.process.poll() is not None:
            raise HarnessError("the updater ended before it made its run directory")
        if time.monotonic() > deadline:
            raise HarnessError("no run directory appeared in %s within %ss" % (download_dir, timeout))
        time.sleep(0.02)


def wait_for_size(path, size, run, timeout=30):
    """Waits until the file at path holds at least size bytes while the updater runs."""
    deadline = time.monotonic() + timeout
    while not (os.path.exists(path) and os.path.getsize(path) >= size):
        if run.process.poll() is not None:
            raise HarnessError("the updater ended before %s reached %d bytes" % (path, size))
        if time.monotonic() > deadline:
            raise HarnessError("%s did not reach %d bytes within %ss" % (path, size, timeout))
        time.sleep(0.05)


def _title_pattern(title):
    """xdotool regex for exactly title. A letter outside ASCII matches a few
    bytes of anything: xdotool matches the title as the X server holds it
    (WM_NAME, in an encoding of its own)."""
    return "^%s$" % "".join(re.escape(c) if c.isascii() else ".{1,8}" for c in title)


def describe_exit(code):
    """A process's return code as words: "exit 3", "killed by SIGABRT"."""
    if code is None:
        return "still running"
    if code < 0:
        return "killed by %s" % signal.Signals(-code).name
    return "exit %d" % code


def _tail(path, lines=20):
    return "\n".join(_read(path).splitlines()[-lines:])


def _raise_exit(signum, frame):
    raise SystemExit(128 + signum)


def _exited_unreaped(pid, timeout):
    """Waits up to timeout s for pid to end, leaving it unreaped (a zombie
    keeps its id, and so its group's id, ours). True once it has ended."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            if os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is not None:
                return True
        except ChildProcessError:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)


def _stop_group(process):
    # A group is signalled only while its leader is unreaped: the id of a
    # reaped one may already lead another program's group (ids wrap at
    # pid_max, soon on a busy machine), and a stray signal there can end
    # another test's X server. SIGKILL follows even when the leader ended:
    # what it started in its group goes too.
    if process.returncode is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        _exited_unreaped(process.pid, 5)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass


def port_holders(port):
    """What listens on the TCP port, as "pid N: command line" joined by "; ",
    or "" when nothing does."""
    found = subprocess.run(["ss", "-Hltnp", "sport = :%d" % port], capture_output=True, text=True)
    if not found.stdout.strip():
        return ""
    pids = sorted({int(p) for p in re.findall(r"pid=(\d+)", found.stdout)})
    if not pids:
        return "a process of another user (ss -ltnp as root names it)"
    holders = []
    for pid in pids:
        args = subprocess.run(["ps", "-o", "args=", "-p", str(pid)], capture_output=True, text=True).stdout
        holders.append("pid %d: %s" % (pid, args.strip() or "(gone)"))
    return "; ".join(holders)


def _port_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def _port_accepts(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""
