"""An HTTP server that serves a directory like any other, except for one path,
where it misbehaves in a chosen way.

Usage: fault_server.py ROOT PORT ACCESS_LOG FAULT PATH
Listens on 127.0.0.1:PORT and serves ROOT (directory listings as Python's
http.server writes them; no ranges, a Last-Modified date and no ETag, like
Python's own server). Requests are written to ACCESS_LOG, one line each, as
'"GET /path HTTP/1.1" status'; for PATH followed by the body bytes sent, the
Range and the Accept-Encoding asked for ("-" when absent; a trickle is logged
as it starts, its bytes "-"). FAULT applies to
requests for PATH only:

  cut    the status line, the headers and half the body, then a reset (RST)
  short  the headers with the full Content-Length, half the body, then a
         clean close: the body ends short of its announced length
  stall  the headers and half the body, then nothing for STALL_S seconds

or words joined by "+", of which one answer to the first request:

  cut-once[=N]  the first request gets N bytes of the body (half by default),
                then a reset; later ones the whole answer
  trickle       the body one byte every TRICKLE_S seconds

and how the later requests are answered (none: a 200 to a Range, as Python's
own server does):

  ranges        a strong ETag, and a 206 to "Range: bytes=N-" whose If-Range
                matches the ETag or the date
  etag-changes  with ranges: another ETag for every request, as when the file
                changed on the server between them
  416           with ranges: 416 to every Range
  gzip          the body gzip-compressed with Content-Encoding: gzip, whatever
                the request asked for
  no-length     no Content-Length: the body ends when the connection closes
  moved         PATH is "/files/moved/NAME", and "/files/NAME" answers with a
                redirect (302) to it
"""

import gzip
import hashlib
import http.server
import io
import re
import socket
import threading
import struct
import sys
import time
from functools import partial

FAULTS = ("cut", "short", "stall")
WORDS = ("cut-once", "trickle", "ranges", "etag-changes", "416", "gzip", "no-length", "moved")
# Far beyond any idle limit the program is built with.
STALL_S = 120
# Within the idle limit of every build, so only a total limit ends it.
TRICKLE_S = 2


class FaultHandler(http.server.SimpleHTTPRequestHandler):
    fault = None
    fault_path = None
    access_log = None

    words = {}
    requests_seen = 0
    count_lock = threading.Lock()

    def do_GET(self):
        if "moved" in self.words and self.path.replace("/files/", "/files/moved/", 1) == self.fault_path:
            self.send_response(302)
            self.send_header("Location", self.fault_path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path != self.fault_path:
            return super().do_GET()
        # The response the path would get, held back, then sent broken.
        real, self.wfile = self.wfile, io.BytesIO()
        # Words log the request themselves, with the bytes sent.
        self.held = bool(self.words)
        try:
            super().do_GET()
            response = self.wfile.getvalue()
        finally:
            self.wfile = real
            self.held = False
        head_end = response.index(b"\r\n\r\n") + 4
        body = response[head_end:]
        if self.words:
            return self.answer(response[:head_end], body)
        self.wfile.write(response[:head_end] + body[:len(body) // 2])
        self.wfile.flush()
        self.close_connection = True
        if self.fault == "cut":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif self.fault == "short":
            self.connection.shutdown(socket.SHUT_WR)
        elif self.fault == "stall":
            time.sleep(STALL_S)

    def answer(self, head, body):
        with self.count_lock:
            FaultHandler.requests_seen += 1
            number = FaultHandler.requests_seen
        words = self.words
        status_line = head.split(b"\r\n", 1)[0]
        if not status_line.endswith(b" 200 OK"):
            self.wfile.write(head + body)
            return self.log_sent(int(status_line.split()[1]), len(body))
        found = re.search(rb"\r\nLast-Modified: ([^\r]*)\r\n", head)
        modified = found.group(1).decode() if found else None
        etag = '"%s%s"' % (hashlib.sha256(body).hexdigest()[:16],
                           "-%d" % number if "etag-changes" in words else "")
        status, start, headers = 200, 0, []
        asked = self.headers.get("Range")
        if asked and "ranges" in words:
            if "416" in words:
                self.send_head_only(416, [("Content-Range", "bytes */%d" % len(body)), ("Content-Length", "0")])
                return self.log_sent(416, 0)
            match = re.fullmatch(r"bytes=(\d+)-", asked)
            if_range = self.headers.get("If-Range")
            if match and int(match.group(1)) < len(body) and if_range in (None, etag) + ((modified,) if modified else ()):
                status, start = 206, int(match.group(1))
                headers.append(("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body))))
        payload = body[start:]
        if "gzip" in words:
            payload = gzip.compress(payload)
            headers.append(("Content-Encoding", "gzip"))
        if "ranges" in words:
            headers.append(("ETag", etag))
        if modified:
            headers.append(("Last-Modified", modified))
        headers.append(("Content-Type", "application/octet-stream"))
        if "no-length" in words:
            self.close_connection = True
        else:
            headers.append(("Content-Length", str(len(payload))))
        self.send_head_only(status, headers)
        first = number == 1
        if first and "cut-once" in words:
            cut = words["cut-once"] or len(payload) // 2
            self.wfile.write(payload[:cut])
            self.wfile.flush()
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return self.log_sent(status, cut)
        if first and "trickle" in words:
            # Logged as it starts: a client that gives up is not noticed for a while.
            self.log_sent(status, None)
            for n in range(len(payload)):
                try:
                    self.wfile.write(payload[n:n + 1])
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(TRICKLE_S)
            return
        self.wfile.write(payload)
        self.log_sent(status, len(payload))

    def send_head_only(self, status, headers):
        self.held = True  # logged with the bytes sent, by log_sent
        self.send_response(status)
        self.held = False
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()

    def log_sent(self, status, sent):
        with open(self.access_log, "a") as log:
            log.write('"%s" %s %s range=%s accept-encoding=%s\n'
                      % (self.requestline, status, "-" if sent is None else sent, self.headers.get("Range", "-"),
                         self.headers.get("Accept-Encoding", "-")))

    def log_request(self, code="-", size="-"):
        if getattr(self, "held", False):
            return
        with open(self.access_log, "a") as log:
            log.write('"%s" %s\n' % (self.requestline, code))

    def log_message(self, format, *args):
        sys.stderr.write(format % args + "\n")


def parse_words(fault):
    """{word: number or None} of a FAULT made of words, or None for one of FAULTS."""
    if fault in FAULTS:
        return None
    words = {}
    for part in fault.split("+"):
        word, _, number = part.partition("=")
        if word not in WORDS:
            sys.exit("unknown fault %r; one of %s, or words of %s joined by +" % (fault, ", ".join(FAULTS),
                                                                                  ", ".join(WORDS)))
        words[word] = int(number) if number else None
    return words


def main(root, port, access_log, fault, path):
    words = parse_words(fault)
    FaultHandler.fault, FaultHandler.fault_path, FaultHandler.access_log = fault, path, access_log
    FaultHandler.words = words or {}
    # HTTP/1.1 so that Content-Length, not the end of the connection, ends a body.
    FaultHandler.protocol_version = "HTTP/1.1"
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), partial(FaultHandler, directory=root))
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
