"""Load run of the checks that find nothing new: bytes on the wire and origin
requests per check, for a listing of 1, 100 and 1,000 releases, with and
without conditional requests, straight against nginx and through a Varnish
edge in front of it. Run by hand, not part of the tests:

    PYTHONPATH=tests/support UPDATER_TEST_SECRET_KEY=build/tests/support/signing/test.key \
        python3 bench/check_load.py build/tests/support/updater-test tests/support [CHECKS]

PROGRAM is the updater-test build (its base URL is 127.0.0.1 on the test port
it was built with, UPDATER_TEST_PORT in the environment when that is not 48213).
Each cell runs CHECKS checks (default 10) one after the other on the offscreen
platform. "Without" gives every check an empty cache, as the program was
before it kept anything; "with" gives all checks one cache, filled by one check
before the counted ones. nginx counts the bytes ($request_length + $bytes_sent,
requests and answers with their headers); through the edge, the bytes are the
edge's (varnishncsa %I + %O) and the origin's requests are nginx's. Prints a
Markdown table; exits 1 when a repeat check (the listing, the changelist and
its signature) costs more than 1.5 KiB or the origin
sees more than 2 requests per file in a run through the edge.
"""

import collections
import os
import sys
import tempfile

import updater_harness as e2e

PRODUCT = e2e.KELVANTIR
RELEASES = (1, 100, 1000)
REPEAT_CHECK_LIMIT = 1536
ORIGIN_REQUESTS_PER_FILE = 2


def make_server(root, releases):
    """files/ with index.html naming every release's installer and signature,
    and a signed changelist with a block of notes per release, newest first."""
    files = os.path.join(root, "files")
    os.makedirs(files)
    versions = ["1.%d.0" % i for i in range(releases, 0, -1)]
    changelist = "".join("%s [release %s]\n- what %s brings: fixes and improvements in several places\n\n"
                         % (v, v, v) for v in versions)
    with open(os.path.join(files, PRODUCT.changelist), "w") as f:
        f.write(changelist)
    e2e.sign_changelist(files, PRODUCT)
    signature = PRODUCT.changelist + ".minisig"
    lines = ['<a href="%s">%s</a>' % (name, name) for name in (PRODUCT.changelist, signature)]
    for v in versions:
        name = PRODUCT.installer_base(v) + ".exe"
        lines += ['<a href="%s">%s</a>' % (name, name), '<a href="%s.minisig">%s.minisig</a>' % (name, name)]
    with open(os.path.join(files, "index.html"), "w") as f:
        f.write("<html><body>\n%s\n</body></html>\n" % "\n".join(lines))
    return changelist


def run_checks(h, app, count, cache_home, name):
    for i in range(count):
        home = cache_home or tempfile.mkdtemp(prefix="cache-", dir=h.work_dir)
        run = h.start_updater(app, h.path("tmp"), cache_home=home, extra_env={"QT_QPA_PLATFORM": "offscreen"},
                              log_name="%s-%d" % (name, i))
        if h.wait_exit(run, 60) != 0:
            raise e2e.HarnessError("a check failed:\n" + run.log())


def origin_log(path):
    """(request path, request length + bytes sent) of each request nginx logged."""
    found = []
    with open(path) as f:
        for line in f:
            uri, length, sent = line.split()
            found.append((uri, int(length) + int(sent)))
    return found


def cell(program, support_dir, releases, conditional, edge, checks):
    with e2e.Harness(program, support_dir) as h:
        changelist = make_server(h.path("server"), releases)
        app = e2e.make_app_dir(h.path("app"), program, PRODUCT, "1.0.0", h.path("marker"))
        with open(os.path.join(app, "changelist.txt"), "w") as f:
            f.write(changelist)
        log = h.path("origin.log")
        origin_port = e2e.free_port() if edge else e2e.TEST_PORT
        h.start_server(h.path("server"), port=origin_port, server_extra="access_log %s bytes;\n" % log,
                       http_extra="log_format bytes '$request_uri $request_length $bytes_sent';\n")
        if edge:
            h.start_edge(e2e.TEST_PORT, origin_port)
        # The runs are offscreen; the harness gives every run a display all the same.
        h.start_display()
        cache_home = h.path("cache") if conditional else None
        if conditional:
            run_checks(h, app, 1, cache_home, "fill")
        origin_before = len(origin_log(log))
        edge_before = len(h.edge_requests()) if edge else 0
        run_checks(h, app, checks, cache_home, "check")
        origin = origin_log(log)[origin_before:]
        if edge:
            wire = sum(sent + received for sent, received in edge_bytes(h)[edge_before:])
        else:
            wire = sum(n for _, n in origin)
        all_origin = collections.Counter(uri for uri, _ in origin_log(log))
        return {
            "listing": os.path.getsize(h.path("server", "files", "index.html")),
            "wire": wire / checks,
            "origin": len(origin) / checks,
            "most_per_file": max(all_origin.values()) if all_origin else 0,
        }


def edge_bytes(h):
    """(bytes sent, bytes received) of each request the edge answered."""
    found = []
    with open(h.edge_log) as f:
        for line in f:
            fields = line.split()
            found.append((int(fields[1]), int(fields[2])))
    return found


def main():
    program, support_dir = sys.argv[1:3]
    checks = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    rows, missed = [], []
    for edge in (False, True):
        for releases in RELEASES:
            without = cell(program, support_dir, releases, False, edge, checks)
            with_ = cell(program, support_dir, releases, True, edge, checks)
            where = "through the edge" if edge else "nginx"
            rows.append("| %s | %d | %d | %.0f | %.0f | %.2f | %.2f | %d |" % (
                where, releases, without["listing"], without["wire"], with_["wire"], without["origin"],
                with_["origin"], max(without["most_per_file"], with_["most_per_file"])))
            if with_["wire"] > REPEAT_CHECK_LIMIT:
                missed.append("%s, %d releases: a repeat check costs %.0f bytes" % (where, releases, with_["wire"]))
            if edge and max(without["most_per_file"], with_["most_per_file"]) > ORIGIN_REQUESTS_PER_FILE:
                missed.append("%d releases: the origin served a file more than %d times through the edge"
                              % (releases, ORIGIN_REQUESTS_PER_FILE))
    print("%d checks per cell\n" % checks)
    print("| server | releases | listing bytes | bytes/check without | bytes/check with | "
          "origin requests/check without | with | most origin requests for one file in a run |")
    print("|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    for line in missed:
        print("target missed:", line)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
