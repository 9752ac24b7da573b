"""The publishing round trip with the Windows program: a release that the Linux
build of updater-publish (UPDATER_PUBLISH) makes from an archive holding a
Windows stand-in, its installer and changelist signed with the Windows test
build's key and served as the tool wrote it (its index.html the listing), is
checked by the tool and installed by updater.exe under Wine; and a release
the tool packed, whose next release updater.exe fetches from blocks.
"""

import glob
import os
import subprocess

import updater_harness as e2e
import wine_harness as wh

NO_AUTOINDEX = "location /files/ { autoindex off; }\n"


class PublishRoundTrip(wh.WineRun):
    def tool(self, *args):
        done = subprocess.run([os.environ["UPDATER_PUBLISH"], *args], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=300)
        self.assertEqual(done.returncode, 0, "updater-publish %s:\n%s%s" % (args, done.stdout, done.stderr))
        return done.stdout

    def test_release_made_by_updater_publish_is_installed_by_updater_exe(self):
        self.prepare(server=False)
        stage, files = self.h.path("stage"), self.h.path("site", "files")
        os.makedirs(stage)
        wh.write_standin(os.path.join(stage, self.product.exe), self.product, wh.NEW, self.marker)
        with open(os.path.join(stage, "payload.bin"), "wb") as f:
            f.write(os.urandom(256 * 1024))
        archive = self.h.path("%s-%s.7z" % (self.product.name, wh.NEW))
        e2e.seven_zip(archive, [self.product.exe, "payload.bin"], stage)
        key = os.environ[e2e.SECRET_KEY_VARIABLE]
        self.tool("release", "--product", self.product.name, "--version", wh.NEW, "--archive", archive,
                  "--notes", "Released for Windows", "--key", key, "--dir", files)
        checked = self.tool("check", "--dir", files, "--public-key", os.path.splitext(key)[0] + ".pub",
                            "--installed", wh.OLD)
        self.assertIn("%s: offers %s, which the updater would install" % (self.product.name, wh.NEW), checked)
        # The release signed the changelist too, with the key the Windows build trusts.
        self.assertIn("%s: changelist signed until " % self.product.name, checked)

        self.h.start_server(self.h.path("site"), server_extra=NO_AUTOINDEX)
        self.yes_run()
        self.assertEqual(self.h.requested_paths(), self.product.update_paths(wh.NEW))


class PackedFromBlocks(wh.WineRun):
    tool = PublishRoundTrip.tool
    LATER = "3.3.0"

    def packed(self, version, rebuilt):
        """A release's tree (the stand-in and real libraries, one of them
        changed in four places when rebuilt), packed by the tool."""
        tree = self.h.path("tree-" + version)
        os.makedirs(tree)
        wh.write_standin(os.path.join(tree, self.product.exe), self.product, version, self.marker)
        libraries = sorted(p for p in glob.glob("/usr/lib/x86_64-linux-gnu/lib*.so.*")
                           if os.path.isfile(p) and not os.path.islink(p) and 300 << 10 <= os.path.getsize(p) <= 2 << 20)
        for n, path in enumerate(libraries[::len(libraries) // 6][:6]):
            with open(path, "rb") as f:
                content = bytearray(f.read())
            if rebuilt and n == 2:
                for fifth in range(1, 5):
                    at = len(content) * fifth // 5
                    content[at:at + 4] = b"\xde\xad\xbe\xef"
            with open(os.path.join(tree, os.path.basename(path)), "wb") as f:
                f.write(content)
        archive = self.h.path("%s-%s.7z" % (self.product.name, version))
        self.tool("pack", tree, "--out", archive)
        return archive

    def release(self, version, archive):
        return self.tool("release", "--product", self.product.name, "--version", version, "--archive", archive,
                         "--notes", "Packed", "--key", os.environ[e2e.SECRET_KEY_VARIABLE], "--dir",
                         self.h.path("site", "files"))

    def test_the_next_packed_release_comes_from_blocks(self):
        self.prepare(server=False)
        self.release(wh.NEW, self.packed(wh.NEW, rebuilt=False))
        self.h.start_server(self.h.path("site"), server_extra=NO_AUTOINDEX)
        self.yes_run()
        os.remove(self.marker)
        said = self.release(self.LATER, self.packed(self.LATER, rebuilt=True))
        self.assertIn("An update from %s fetches " % wh.NEW, said)
        self.start()
        self.h.answer_prompt(self.run_, yes=True)
        self.assert_ended_cleanly()
        record = e2e.wait_for_marker(self.marker, timeout=20)
        self.assertIsNotNone(record, "the new product did not start; log:\n" + self.run_.log())
        self.assertEqual(record["version"], self.LATER)
        self.assertIn("Installer from blocks: ", self.run_.support_log())
