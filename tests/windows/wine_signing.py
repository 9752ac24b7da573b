"""What a vendor ships: the program's version resource as Windows reads it, and
an Authenticode signature made by windows/sign-program (the script that
`scripts/windows --sign` runs) with a certificate of a test CA made here with
openssl, timestamped by a timestamp authority of the same CA (openssl ts behind
a small HTTP server on loopback), checked with `osslsigncode verify`. The
signed copy of the test program (BUILD/signed/updater-test.exe) is the one
every later run installs.
"""

import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading

import updater_harness as e2e
import wine_harness as wh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIGN_PROGRAM = os.path.join(ROOT, "windows", "sign-program")
PASSWORD = "test pfx password"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_test_ca(work):
    """A CA and a code-signing certificate it issued, packed with its key in
    sign.pfx (password in password.txt), as a vendor gets one. Returns the CA's
    certificate file."""
    os.makedirs(work)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Updater Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", "ca.key", "-out", "ca.pem", cwd=work)
    issue(work, "sign", "Updater Test Vendor", "codeSigning")
    with open(os.path.join(work, "password.txt"), "w") as f:
        f.write(PASSWORD + "\n")
    openssl("pkcs12", "-export", "-inkey", "sign.key", "-in", "sign.pem", "-certfile", "ca.pem",
            "-passout", "file:password.txt", "-out", "sign.pfx", cwd=work)
    return os.path.join(work, "ca.pem")


def issue(work, name, subject, usage):
    """name.key and name.pem, a certificate the CA in work issued for usage (extendedKeyUsage)."""
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + subject, "-keyout", name + ".key",
            "-out", name + ".csr", cwd=work)
    with open(os.path.join(work, name + ".ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n" % usage)
    openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem", cwd=work)


TSA_CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {work}/tsa-serial
crypto_device = builtin
signer_cert = {work}/tsa.pem
certs = {work}/ca.pem
signer_key = {work}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimestampHandler(http.server.BaseHTTPRequestHandler):
    """Answers an RFC 3161 query (POST) with openssl ts -reply."""
    config = None

    def do_POST(self):
        with tempfile.TemporaryDirectory() as scratch:
            query, reply = os.path.join(scratch, "query.tsq"), os.path.join(scratch, "reply.tsr")
            with open(query, "wb") as f:
                f.write(self.rfile.read(int(self.headers["Content-Length"])))
            subprocess.run(["openssl", "ts", "-reply", "-config", self.config, "-queryfile", query, "-out", reply],
                           check=True, capture_output=True)
            with open(reply, "rb") as f:
                body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass


def start_timestamp_authority(test, work, port):
    """A timestamp authority of the CA in work on 127.0.0.1:port, stopped when test ends. Returns its URL."""
    issue(work, "tsa", "Updater Test Timestamps", "critical,timeStamping")
    with open(os.path.join(work, "tsa-serial"), "w") as f:
        f.write("01\n")
    config = os.path.join(work, "tsa.cnf")
    with open(config, "w") as f:
        f.write(TSA_CONFIG.format(work=work))
    handler = type("Handler", (TimestampHandler,), {"config": config})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return "http://127.0.0.1:%d/" % port


def verify(program, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile", ca, "-in", program],
                          capture_output=True, text=True)


def cmake_cache(name):
    with open(os.path.join(wh.BUILD, "CMakeCache.txt")) as f:
        found = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(name), f.read(), re.M)
    return found.group(1) if found else ""


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(updater VERSION ([0-9.]+)", f.read()).group(1)


class Signing(wh.WineRun):
    def test_signed_and_timestamped_with_a_test_ca_verifies_and_a_changed_byte_does_not(self):
        work = self.h.path("ca")
        ca = make_test_ca(work)
        timestamps = start_timestamp_authority(self, work, e2e.TEST_PORT + 2)
        signed_dir = os.path.join(wh.BUILD, "signed")
        shutil.rmtree(signed_dir, ignore_errors=True)
        os.makedirs(signed_dir)
        program = os.path.join(signed_dir, "updater-test.exe")
        shutil.copy2(wh.windows_build("updater-test.exe"), program)
        # Unsigned, it does not verify.
        self.assertNotEqual(verify(program, ca).returncode, 0)

        subprocess.run([SIGN_PROGRAM, program, os.path.join(work, "sign.pfx"), "--password-file",
                        os.path.join(work, "password.txt"), "--timestamp", timestamps], check=True, capture_output=True)
        checked = verify(program, ca)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("Updater Test Vendor", checked.stdout)
        self.assertIn("Timestamp Server Signature verification: ok", checked.stdout)
        self.assertEqual(os.listdir(signed_dir), ["updater-test.exe"])
        # Not against the system's CAs, which never issued it.
        self.assertNotEqual(verify(program, "/etc/ssl/certs/ca-certificates.crt").returncode, 0)
        # One byte changed in the code after signing.
        tampered = self.h.path("tampered.exe")
        shutil.copy2(program, tampered)
        with open(tampered, "r+b") as f:
            f.seek(4096)
            byte = f.read(1)
            f.seek(4096)
            f.write(bytes([byte[0] ^ 0xFF]))
        self.assertNotEqual(verify(tampered, ca).returncode, 0)

        # The signed program is the one that updates.
        self.prepare()
        self.yes_run()

    def test_wrong_password_leaves_the_program_as_it_was(self):
        work = self.h.path("ca")
        make_test_ca(work)
        program = self.h.path("updater.exe")
        shutil.copy2(os.path.join(wh.DIST, "updater.exe"), program)
        with open(program, "rb") as f:
            before = f.read()
        wrong = self.h.path("wrong.txt")
        with open(wrong, "w") as f:
            f.write("not the password\n")
        done = subprocess.run([SIGN_PROGRAM, program, os.path.join(work, "sign.pfx"), "--password-file", wrong],
                              capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        with open(program, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(self.h.work_dir)), ["ca", "updater.exe", "wrong.txt"])


class VersionResource(wh.WineRun):
    def version_info(self, program):
        """Name -> value of program's version resource, read under Wine."""
        out = self.h.path("version-%s.txt" % os.path.basename(os.path.dirname(program)))
        self.h.wine(wh.windows_build("version-info.exe"), wh.windows_path(program), wh.windows_path(out))
        with open(out, encoding="utf-8") as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())

    def test_shipped_and_test_programs_carry_version_and_names(self):
        self.h.start_wine()
        version = project_version()
        numeric = ".".join((version.split(".") + ["0"] * 4)[:4])
        # The test program fills the icon slot as a vendor does; the shipped one
        # carries the vendor's icon when UPDATER_ICON names one.
        # clang-format off
        cases = [
            (os.path.join(wh.DIST, "updater.exe"),  "updater.exe",      bool(cmake_cache("UPDATER_ICON"))),
            (wh.windows_build("updater-test.exe"), "updater-test.exe", True),
        ]
        # clang-format on
        for program, original_name, icon in cases:
            with self.subTest(original_name):
                info = self.version_info(program)
                expected = {"FixedFileVersion": numeric, "FixedProductVersion": numeric, "FileVersion": version,
                            "ProductVersion": version, "OriginalFilename": original_name,
                            "InternalName": original_name[:-len(".exe")],
                            "ProductName": cmake_cache("UPDATER_PRODUCT_NAME"),
                            "CompanyName": cmake_cache("UPDATER_COMPANY_NAME"),
                            "FileDescription": cmake_cache("UPDATER_FILE_DESCRIPTION")}
                if icon:
                    expected["Icon"] = "IDI_ICON1"
                self.assertEqual(info, expected)
