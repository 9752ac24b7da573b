"""Whole-program update from blocks of an installer that updater-publish
packed and released: the first release installs whole and leaves its archive
as the seed, the second (two files changed) installs from a small share of
it, the share release foretold.

Usage: test_pack_runs.py PROGRAM SUPPORT_DIR UPDATER_PUBLISH [unittest arguments]
PROGRAM is the updater-test build; SUPPORT_DIR holds run-nginx.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_block_runs as blocks  # noqa: E402
import updater_harness as e2e  # noqa: E402

PUBLISH = None
LIBRARIES = 12


def system_libraries():
    """Real shared libraries of the system, the same ones on every run."""
    found = sorted(p for p in glob.glob("/usr/lib/x86_64-linux-gnu/lib*.so.*")
                   if os.path.isfile(p) and not os.path.islink(p) and 200 << 10 <= os.path.getsize(p) <= 2 << 20)
    step = len(found) // LIBRARIES
    return [found[n * step] for n in range(LIBRARIES)]


class Packed(blocks.BlockRunCase):
    def pack(self, version, rebuilt=None):
        """The release's tree, the library rebuilt changed in four places,
        packed by the tool."""
        tree = self.h.path("tree-" + version)
        os.makedirs(os.path.join(tree, "lib"))
        e2e.write_product_exe(os.path.join(tree, blocks.PRODUCT.exe), blocks.PRODUCT, version, self.marker)
        for path in system_libraries():
            with open(path, "rb") as f:
                content = bytearray(f.read())
            if path == rebuilt:
                for fifth in range(1, 5):
                    at = len(content) * fifth // 5
                    content[at:at + 4] = b"\xde\xad\xbe\xef"
            with open(os.path.join(tree, "lib", os.path.basename(path)), "wb") as f:
                f.write(content)
        archive = self.h.path("installer-%s.7z" % version)
        self.tool("pack", tree, "--out", archive)
        return archive

    def tool(self, *args):
        done = subprocess.run([PUBLISH, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=300)
        self.assertEqual(done.returncode, 0, "updater-publish %s:\n%s%s" % (args, done.stdout, done.stderr))
        return done.stdout + done.stderr

    def release(self, version, archive):
        return self.tool("release", "--product", blocks.PRODUCT.name, "--version", version, "--archive", archive,
                         "--notes", "packed", "--key", os.environ[e2e.SECRET_KEY_VARIABLE], "--dir", self.files)

    def test_second_release_fetches_a_small_share(self):
        self.h.start_server(self.root)
        said = self.release(blocks.V1, self.pack(blocks.V1))
        self.assertNotIn("An update from", said)
        self.update(blocks.V0, blocks.V1)
        archive = self.pack(blocks.V2, rebuilt=system_libraries()[5])
        said = self.release(blocks.V2, archive)
        foretold = re.search(r"An update from %s fetches .* ([\d.]+) %%" % re.escape(blocks.V1), said)
        self.assertIsNotNone(foretold, said)
        self.assertNotIn("warning", said)

        self.update(blocks.V1, blocks.V2)
        self.assertIn("Installer from blocks: ", self.run_.support_log(), self.run_.log())
        installer = "/files/" + blocks.PRODUCT.installer_base(blocks.V2) + ".exe"
        sent = blocks.nginx_sent(self.h.access_log, self.log_start)
        fetched = sum(size for path, _, size in sent if path in (installer, installer + ".blocks"))
        share = 100.0 * fetched / os.path.getsize(archive)
        print("fetched %d of %d bytes (%.1f %%), release foretold %s %%"
              % (fetched, os.path.getsize(archive), share, foretold.group(1)), file=sys.stderr)
        # Measured 20.1 %: the rebuilt library's blocks (one of 12, packed
        # alone), the first block (the start header, the product) and the
        # header at the end. A solid 7z of the same trees fetches most of it.
        self.assertLess(share, 25.0, sent)
        self.assertAlmostEqual(share, float(foretold.group(1)), delta=0.1)


if __name__ == "__main__":
    blocks.PROGRAM, blocks.SUPPORT_DIR, PUBLISH = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
