#!/usr/bin/env python3
"""How much of an installer an update from blocks fetches, by archive layout.

Usage: bench/pack_reuse.py UPDATER_PUBLISH [WORK_DIR] [--updater PROGRAM SUPPORT_DIR]

Two corpora of the system's own files, each in two releases:
  libraries  40 shared libraries from /usr/lib/x86_64-linux-gnu (every n-th
             of those of 200 KiB to 3 MiB, by name) and a stand-in
             KELVANTIR.exe; release 2 rebuilds 2 of them (4 bytes changed in
             four places of each).
  with data  the same and a 64 MiB data file concatenated from /usr/share's
             files (by name); release 2 also rewrites 1 MiB in its middle
             with other real bytes (from the system's libraries).
Each release is archived as a solid 7z (README's old step), a non-solid 7z,
a default zip, a stored zip and with `updater-publish pack` (its default
blocks and 16 MiB ones), published with
`updater-publish release --unsigned` into a files directory of its own, and
the share an update from release 1 fetches is release's own preview (the
updater's block search over release 1's installer, the block index
included). Prints a Markdown table and the machine's load before and after.
With --updater, the pack path is also updated by the real program (the
updater-test build, SUPPORT_DIR its tests/support) against nginx on the
build's test port: release 1 installed whole, then release 2 from blocks,
its share the bytes nginx sent of the installer and its index. Run it as
ctest runs the whole-program tests: PYTHONPATH=tests/support,
UPDATER_TEST_PORT and UPDATER_TEST_SECRET_KEY set.
Not a test: run it by hand (it takes minutes and some 600 MB in WORK_DIR).
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

LIBRARIES = 40
DATA_BYTES = 64 << 20
REWRITTEN = 1 << 20
SEVEN_ZIP = "/usr/lib/p7zip/7z"


def system_libraries():
    """40 real libraries, the same on every run on this system."""
    found = []
    for path in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/lib*.so.*")):
        if os.path.isfile(path) and not os.path.islink(path) and 200 << 10 <= os.path.getsize(path) <= 3 << 20:
            found.append(path)
    step = len(found) // LIBRARIES
    return [found[n * step] for n in range(LIBRARIES)]


def concatenated(root, size):
    """size bytes of root's regular files, by name."""
    out = bytearray()
    for path in sorted(glob.glob(os.path.join(root, "**", "*"), recursive=True)):
        if len(out) >= size:
            break
        if os.path.isfile(path) and not os.path.islink(path):
            try:
                with open(path, "rb") as f:
                    out += f.read()
            except OSError:
                pass
    return out[:size]


def rebuilt(data):
    """A rebuild that changed a few bytes in four places."""
    data = bytearray(data)
    for fifth in range(1, 5):
        at = len(data) * fifth // 5
        data[at:at + 4] = bytes(b ^ 0x5A for b in data[at:at + 4])
    return bytes(data)


def write_tree(tree, libraries, changed, data=None):
    os.makedirs(os.path.join(tree, "lib"))
    shutil.copyfile(SEVEN_ZIP, os.path.join(tree, "KELVANTIR.exe"))
    os.chmod(os.path.join(tree, "KELVANTIR.exe"), 0o755)
    for n, path in enumerate(libraries):
        with open(path, "rb") as f:
            content = f.read()
        with open(os.path.join(tree, "lib", os.path.basename(path)), "wb") as f:
            f.write(rebuilt(content) if n in changed else content)
    if data is not None:
        with open(os.path.join(tree, "data.bin"), "wb") as f:
            f.write(data)


def archive(layout, tree, out, publish):
    def run(*command):
        subprocess.run(command, cwd=tree, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    if layout == "solid 7z (7z a)":
        run(SEVEN_ZIP, "a", "-t7z", out, ".")
    elif layout == "non-solid 7z (7z a -ms=off)":
        run(SEVEN_ZIP, "a", "-t7z", "-ms=off", out, ".")
    elif layout == "default zip (zip -r)":
        run("zip", "-qrX", out, ".")
    elif layout == "stored zip (zip -r -0)":
        run("zip", "-qrX0", out, ".")
    elif layout == "updater-publish pack --block-size 16":
        run(publish, "pack", tree, "--out", out, "--block-size", "16")
    else:
        run(publish, "pack", tree, "--out", out)


LAYOUTS = ["solid 7z (7z a)", "non-solid 7z (7z a -ms=off)", "default zip (zip -r)", "stored zip (zip -r -0)",
           "updater-publish pack", "updater-publish pack --block-size 16"]
SHARE = re.compile(r"An update from 1\.0\.0 fetches (.+) of (.+), ([\d.]+) %")


def release(publish, files, version, installer):
    done = subprocess.run([publish, "release", "--product", "KELVANTIR", "--version", version, "--archive",
                           installer, "--notes", "bench", "--unsigned", "--dir", files],
                          check=True, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return done.stdout + done.stderr


def updater_share(publish, program, support, trees, work):
    """The share of release 2's packed installer that the real updater fetched."""
    import updater_harness as e2e

    with e2e.Harness(program, support, work_dir=work) as h:
        files = h.path("server", "files")
        marker = h.path("product-started.txt")
        h.start_server(h.path("server"))
        h.start_display()
        installed = "0.9.0"
        for version, tree in trees:
            e2e.write_product_exe(os.path.join(tree, "KELVANTIR.exe"), e2e.KELVANTIR, version, marker)
            out = h.path("installer-%s.7z" % version)
            archive("updater-publish pack", tree, out, publish)
            subprocess.run([publish, "release", "--product", "KELVANTIR", "--version", version, "--archive", out,
                            "--notes", "bench", "--key", os.environ[e2e.SECRET_KEY_VARIABLE], "--dir", files],
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            if os.path.exists(marker):
                os.remove(marker)
            app = e2e.make_app_dir(h.path("app-" + version), program, e2e.KELVANTIR, installed, marker)
            logged = len(open(h.access_log).readlines()) if os.path.exists(h.access_log) else 0
            run = h.start_updater(app, h.path("downloads"), cache_home=h.path("cache"))
            h.answer_prompt(run, yes=True)
            record = e2e.wait_for_marker(marker, timeout=300)
            if not record or record["version"] != version:
                sys.exit("the updater did not start %s:\n%s" % (version, run.log()))
            installed = version
        installer = "/files/" + e2e.KELVANTIR.installer_base(version) + ".exe"
        fetched = 0
        for line in open(h.access_log).readlines()[logged:]:
            pieces = line.split('"')
            if pieces[1].split()[1] in (installer, installer + ".blocks"):
                fetched += int(pieces[2].split()[1])
        if "Installer from blocks: " not in run.support_log():
            sys.exit("the update was not made from blocks:\n%s" % run.log())
        return 100.0 * fetched / os.path.getsize(out), fetched


def main():
    arguments = sys.argv[1:]
    updater = None
    if "--updater" in arguments:
        at = arguments.index("--updater")
        updater = [os.path.abspath(a) for a in arguments[at + 1:at + 3]]
        del arguments[at:at + 3]
    publish = os.path.abspath(arguments[0])
    work = arguments[1] if len(arguments) > 1 else tempfile.mkdtemp(prefix="pack-reuse-")
    os.makedirs(work, exist_ok=True)
    load_before = open("/proc/loadavg").read().split()[:3]
    libraries = system_libraries()
    data = concatenated("/usr/share", DATA_BYTES)
    other = concatenated("/usr/lib/x86_64-linux-gnu", 2 * REWRITTEN)[REWRITTEN:]
    data2 = bytearray(data)
    middle = len(data) // 2
    data2[middle:middle + REWRITTEN] = other
    corpora = {"libraries": (None, None), "with data": (data, bytes(data2))}
    rows = []
    updated = []
    for corpus, (first_data, second_data) in corpora.items():
        trees = []
        for version, changed, content in (("1.0.0", (), first_data), ("2.0.0", (10, 30), second_data)):
            tree = os.path.join(work, corpus.replace(" ", "-"), version, "tree")
            shutil.rmtree(os.path.dirname(tree), ignore_errors=True)
            write_tree(tree, libraries, changed, content)
            trees.append((version, tree))
        solid_size = None
        for layout in LAYOUTS:
            files = os.path.join(work, corpus.replace(" ", "-"), "files-%d" % LAYOUTS.index(layout))
            shutil.rmtree(files, ignore_errors=True)
            seconds = []
            for version, tree in trees:
                out = os.path.join(os.path.dirname(tree), "installer-%d" % LAYOUTS.index(layout))
                out += ".zip" if "zip" in layout else ".7z"
                if os.path.exists(out):
                    os.remove(out)
                start = time.monotonic()
                archive(layout, tree, out, publish)
                seconds.append(time.monotonic() - start)
                said = release(publish, files, version, out)
            found = SHARE.search(said)
            if not found:
                sys.exit("release said no share for %s, %s:\n%s" % (corpus, layout, said))
            size = os.path.getsize(out)
            solid_size = solid_size or size
            rows.append((corpus, layout, size, size / solid_size, float(found.group(3)), found.group(1),
                         max(seconds), "solid 7z" in said))
            print("%s, %s: %s" % (corpus, layout, said.strip().splitlines()[-1]), file=sys.stderr)
        if updater:
            share, fetched = updater_share(publish, *updater, trees, os.path.join(work, corpus.replace(" ", "-"),
                                                                                  "updater"))
            updated.append("%s: the real updater fetched %d bytes, %.1f %% of release 2's packed installer"
                           % (corpus, fetched, share))
    load_after = open("/proc/loadavg").read().split()[:3]
    print("| corpus | archive | installer 2 (bytes) | size / solid 7z | update fetches (%) | fetched |"
          " packing time (s, the slower release) | release warns |")
    print("|---|---|---|---|---|---|---|---|")
    for corpus, layout, size, ratio, share, fetched, seconds, warned in rows:
        warn = "solid 7z" if warned else ("over half" if share > 50 else "")
        print("| %s | %s | %d | %.2f | %.1f | %s | %.1f | %s |" % (corpus, layout, size, ratio, share, fetched,
                                                                    seconds, warn))
    print()
    for line in updated:
        print(line)
    print("Load average (1, 5, 15 min) before: %s; after: %s" % (" ".join(load_before), " ".join(load_after)))


if __name__ == "__main__":
    main()
