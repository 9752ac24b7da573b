"""The publishing round trip with the Windows program: a release that the Linux
build of updater-publish (UPDATER_PUBLISH) makes from an archive holding a
Windows stand-in, its installer and changelist signed with the Windows test
build's key and served as the tool wrote it (its index.html the listing), is
checked by the tool and installed by updater.exe under Wine.
"""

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
