"""Whole-program updates from blocks: a first update keeps its archive as the
seed, the next one fetches only the blocks that changed and installs; a seed
or index that does not fit, and a server without ranges, end in the whole
download and an install; a signed build refuses an archive put together as a
doctored index says.

Usage: test_block_runs.py PROGRAM SUPPORT_DIR [unittest arguments]
PROGRAM is the updater-test build (signed builds, the test public key);
SUPPORT_DIR holds run-nginx.
"""

import glob
import os
import random
import re
import shutil
import sys
import unittest

import updater_harness as e2e

PROGRAM = SUPPORT_DIR = None
PRODUCT = e2e.KELVANTIR
V0, V1, V2 = "3.0.0", "3.1.0", "3.2.1"
ENTRIES = 100
ENTRY_BYTES = 128 * 1024
BLOCK = 64 * 1024


def nginx_sent(access_log, start_line):
    """(path, status, body bytes) of each request logged after start_line lines."""
    found = []
    with open(access_log) as f:
        for line in f.readlines()[start_line:]:
            pieces = line.split('"')
            status, size = pieces[2].split()[:2]
            found.append((pieces[1].split()[1], status, int(size)))
    return found


class BlockRunCase(e2e.RunCase):
    def setUp(self):
        self.use_harness(e2e.Harness(PROGRAM, SUPPORT_DIR))
        self.product = PRODUCT
        self.root = self.h.path("server")
        self.files = os.path.join(self.root, "files")
        self.cache_home = self.h.path("cache")
        self.payload = [random.Random(n).randbytes(ENTRY_BYTES) for n in range(ENTRIES - 1)]
        os.makedirs(self.files)
        self.h.start_display()

    def build_archive(self, version, changed=()):
        """The release's archive: the product and 99 payload entries, those in
        changed with new bytes; stored, so unchanged entries keep their bytes."""
        build = self.h.path("build-" + version)
        shutil.rmtree(build, ignore_errors=True)
        os.makedirs(build)
        e2e.write_product_exe(os.path.join(build, PRODUCT.exe), PRODUCT, version, self.marker)
        names = [PRODUCT.exe]
        for n, payload in enumerate(self.payload):
            name = "p%03d.bin" % n
            with open(os.path.join(build, name), "wb") as f:
                f.write(random.Random(version).randbytes(ENTRY_BYTES) if n in changed else payload)
            names.append(name)
        archive = os.path.join(build, "installer.7z")
        e2e.seven_zip(archive, names, build, "-mx0", "-ms=off")
        with open(archive, "rb") as f:
            return f.read()

    def publish(self, version, archive, index=None, signed_bytes=None):
        """Serves archive as version's installer, signed (the bytes signed_bytes
        when given), with index beside it when given; earlier releases go."""
        for name in os.listdir(self.files):
            os.remove(os.path.join(self.files, name))
        with open(os.path.join(self.files, PRODUCT.changelist), "w") as f:
            f.write("%s [new]\n- what the new version brings\n" % version)
        e2e.sign_changelist(self.files, PRODUCT)
        installer = os.path.join(self.files, PRODUCT.installer_base(version) + ".exe")
        with open(installer, "wb") as f:
            f.write(signed_bytes or archive)
        e2e.sign(installer)
        if signed_bytes:
            with open(installer, "wb") as f:
                f.write(archive)
        if index is not None:
            with open(installer + ".blocks", "wb") as f:
                f.write(index)
        return installer

    def update(self, installed, expect_version, before_yes=None):
        """A run from installed with Yes; the product expect_version started (None: nothing).
        before_yes gets the run directory while the prompt is up."""
        if os.path.exists(self.marker):
            os.remove(self.marker)
        app = e2e.make_app_dir(self.h.path("app-" + installed), PROGRAM, PRODUCT, installed, self.marker)
        self.log_start = len(nginx_sent(self.h.access_log, 0)) if os.path.exists(self.h.access_log) else 0
        downloads = self.h.path("downloads")
        self.run_ = self.h.start_updater(app, downloads, cache_home=self.cache_home)
        if before_yes:
            self.h.find_window(e2e.PROMPT_TITLE, self.run_)
            before_yes(e2e.wait_for_run_dir(downloads, self.run_))
        self.h.answer_prompt(self.run_, yes=True)
        if expect_version is None:
            return
        self.assert_ended_cleanly()
        record = e2e.wait_for_marker(self.marker)
        self.assertIsNotNone(record, self.run_.log())
        self.assertEqual(record["version"], expect_version)

    def seeded(self, server=None):
        """The first release installed from a whole download, its archive kept
        as the seed; the second release (2 of 100 entries changed) built.
        server starts the server for the second run instead of nginx."""
        self.h.start_server(self.root)
        self.old = self.build_archive(V1)
        self.publish(V1, self.old)
        self.update(V0, V1)
        seeds = glob.glob(os.path.join(self.cache_home, "**", "seed-*"), recursive=True)
        self.assertEqual(len(seeds), 2, seeds)  # the seed and its facts
        self.seed = min(seeds, key=len)
        with open(self.seed, "rb") as f:
            self.assertEqual(f.read(), self.old)
        self.new = self.build_archive(V2, changed={50})
        if server:
            self.h.stop_all()
            self.h.start_display()
            server()

    def whole_download_log(self):
        self.assertIn("Fetching the whole installer instead of its blocks", self.run_.support_log())


class Fetches(BlockRunCase):
    def test_changed_blocks_only(self):
        self.seeded()
        installer = self.publish(V2, self.new, e2e.block_index(self.new))
        self.update(V1, V2)
        sent = nginx_sent(self.h.access_log, self.log_start)
        base = "/files/" + os.path.basename(installer)
        fetched = sum(size for path, _, size in sent if path.startswith(base) and not path.endswith(".minisig"))
        self.assertIn("Installer from blocks: ", self.run_.support_log(), self.run_.log())
        self.assertTrue(all(status == "206" for path, status, _ in sent if path == base), sent)
        self.assertLess(fetched, 0.05 * len(self.new), sent)
        # The new archive is the next seed.
        with open(self.seed, "rb") as f:
            self.assertEqual(f.read(), self.new)


    def test_from_the_cut_transfer_of_an_earlier_run(self):
        # No seed kept: the first half of this very archive, as a killed run
        # leaves it for the next run's directory, is the seed.
        self.h.start_server(self.root)
        self.new = self.build_archive(V2)
        installer = self.publish(V2, self.new, e2e.block_index(self.new))
        half = len(self.new) // 2

        def cut_transfer(run_dir):
            with open(os.path.join(run_dir, os.path.basename(installer)[:-len(".exe")] + ".zip"), "wb") as f:
                f.write(self.new[:half])

        self.update(V1, V2, before_yes=cut_transfer)
        found = re.search(r"Installer from blocks: (\d+) bytes reused from seeds, (\d+) bytes of it fetched",
                          self.run_.support_log())
        self.assertIsNotNone(found, self.run_.log())
        self.assertGreaterEqual(int(found.group(1)), half - BLOCK)
        base = "/files/" + os.path.basename(installer)
        fetched = sum(size for path, _, size in nginx_sent(self.h.access_log, self.log_start) if path == base)
        self.assertLess(fetched, len(self.new) - half + BLOCK)


class FallsBack(BlockRunCase):
    def test_corrupt_seed(self):
        self.seeded()
        # Same length, so the seed's facts still fit: its damaged blocks fail
        # their strong hashes and are fetched instead.
        with open(self.seed, "r+b") as f:
            f.seek(len(self.old) // 2)
            f.write(os.urandom(3 * BLOCK))
        installer = self.publish(V2, self.new, e2e.block_index(self.new))
        self.update(V1, V2)
        self.assertIn("Installer from blocks: ", self.run_.support_log())
        base = "/files/" + os.path.basename(installer)
        fetched = sum(size for path, _, size in nginx_sent(self.h.access_log, self.log_start) if path == base)
        self.assertGreater(fetched, 3 * BLOCK)

    def test_short_seed(self):
        self.seeded()
        with open(self.seed, "r+b") as f:
            f.truncate(len(self.old) // 2)
        self.publish(V2, self.new, e2e.block_index(self.new))
        self.update(V1, V2)
        self.assertIn("Not using the seed", self.run_.support_log())

    def test_lying_index(self):
        self.seeded()
        # Claims the changed entry's blocks are the old ones: the put-together archive fails the hash.
        index = bytearray(e2e.block_index(self.new))
        old_index = e2e.block_index(self.old)
        changed = next(n for n in range(len(self.new) // BLOCK)
                       if self.new[n * BLOCK:(n + 1) * BLOCK] != self.old[n * BLOCK:(n + 1) * BLOCK])
        at = 88 + 24 * changed
        index[at:at + 24] = old_index[at:at + 24]
        self.publish(V2, self.new, bytes(index))
        self.update(V1, V2)
        self.whole_download_log()

    def test_index_that_does_not_parse(self):
        self.seeded()
        self.publish(V2, self.new, e2e.block_index(self.new)[:-5])
        self.update(V1, V2)
        self.whole_download_log()

    def test_server_without_ranges(self):
        log = self.h.path("http-server.log")
        self.seeded(lambda: self.h.start_own_server(
            [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", self.root,
             str(e2e.TEST_PORT)], log))
        self.publish(V2, self.new, e2e.block_index(self.new))
        self.update(V1, V2)
        self.whole_download_log()
        self.assertIn("HTTP status 200", self.run_.support_log())


class Refuses(BlockRunCase):
    def test_spliced_archive_with_matching_index(self):
        self.seeded()
        spliced = bytearray(self.new)
        spliced[len(spliced) // 3:len(spliced) // 3 + 16] = b"spliced in here!"
        self.publish(V2, bytes(spliced), e2e.block_index(bytes(spliced)), signed_bytes=self.new)
        self.update(V1, None)
        error = self.h.find_window(e2e.ERROR_TITLE, self.run_, timeout=e2e.EXIT_BOUND_S)
        self.h.press(error, "Return")
        self.assert_ended_cleanly()
        self.assertIsNone(e2e.read_marker(self.marker))
        log = self.run_.support_log()
        self.assertIn("Installer from blocks: ", log)
        self.assertNotIn("Fetching the whole installer", log)


if __name__ == "__main__":
    PROGRAM, SUPPORT_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
