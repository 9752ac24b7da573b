"""One whole update of KELVANTIR against a local server, for people to watch.

Usage: demo.py PROGRAM SUPPORT_DIR OUT_DIR
PROGRAM is the updater-test build, whose compiled-in server is
http://127.0.0.1:48213/files/; the installer is signed with the secret key
named by the environment variable UPDATER_TEST_SECRET_KEY (the build tree's
test key, whose public half the program holds). OUT_DIR (emptied first) receives the
application directory, the server's files, the downloads, logs and, when no
display is usable, screenshots of the prompt and of the progress dialog.
"""

import os
import shutil
import subprocess
import sys

import updater_harness as e2e

OLD, NEW = "3.1.0", "3.2.1"
PRODUCT = e2e.KELVANTIR
# 4 MiB served at 1 MiB/s: the progress dialog stays up for a few seconds.
PAYLOAD_BYTES = 4 * 1024 * 1024
RATE_LIMIT = "1m"


def usable_display():
    display = os.environ.get("DISPLAY")
    if not display:
        return None
    try:
        ok = subprocess.run(["xdpyinfo"], capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        ok = False
    return display if ok else None


def main(program, support_dir, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    marker = os.path.join(out, "product-started.txt")
    app_dir = e2e.make_app_dir(os.path.join(out, "app"), program, PRODUCT, OLD, marker)
    server = os.path.join(out, "server")
    e2e.make_update_dir(server, PRODUCT, NEW, marker, payload_bytes=PAYLOAD_BYTES)
    downloads = os.path.join(out, "downloads")
    display = usable_display()

    print("Application directory: %s (updater, %s %s, changelist.txt)" % (app_dir, PRODUCT.exe, OLD))
    print("Update server:         http://127.0.0.1:%d/files/ (nginx over %s/files)" % (e2e.TEST_PORT, server))
    print("Installer signed with: %s (minisign)" % os.environ[e2e.SECRET_KEY_VARIABLE])
    with e2e.Harness(program, support_dir, work_dir=os.path.join(out, "logs")) as h:
        h.start_server(server, RATE_LIMIT)
        if display:
            h.use_display(display)
            print("Answer the prompt \"%s\" on display %s." % (e2e.PROMPT_TITLE, display))
            run = h.start_updater(app_dir, downloads)
            code = h.wait_exit(run, 1800)
        else:
            print("No usable display: running in Xvfb %s and answering Yes with synthetic keys."
                  % h.start_display())
            run = h.start_updater(app_dir, downloads)
            prompt = h.find_window(e2e.PROMPT_TITLE, run)
            prompt_shot = h.screenshot(os.path.join(out, "prompt.png"))
            h.press(prompt, "Tab", "space")
            h.find_window(e2e.PROGRESS_TITLE, run)
            archive = os.path.join(e2e.wait_for_run_dir(downloads, run), PRODUCT.installer_base(NEW) + ".zip")
            e2e.wait_for_size(archive, PAYLOAD_BYTES // 3, run)
            progress_shot = h.screenshot(os.path.join(out, "progress.png"))
            code = h.wait_exit(run, 120)
            print("Screenshots:           %s" % prompt_shot)
            print("                       %s" % progress_shot)
        started = e2e.wait_for_marker(marker)

    print("Updater exit code:     %d" % code)
    # What the program keeps for support, as on a user's machine; stderr holds the same and every listing line.
    print("Support log:           %s" % run.support_log_path())
    print("Stderr log:            %s" % run.log_path)
    print("Installed version:     %s" % OLD)
    print("Offered version:       %s" % NEW)
    # The run keeps only the unpacked installer the product runs from.
    for run_dir in e2e.run_dirs(downloads):
        unpacked = os.path.join(run_dir, PRODUCT.installer_base(NEW))
        if os.path.isdir(unpacked):
            print("Archive unpacked into: %s" % unpacked)
    if started:
        print("Started:               %s %s (%s)" % (started["product"], started["version"], started["program"]))
        return 0 if started["version"] == NEW else 1
    print("Started:               nothing (the update was declined or failed; see the support log)")
    return 0 if display else 1


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:4])))
