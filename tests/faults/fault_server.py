"""An HTTP server that serves a directory like any other, except for one path,
where it misbehaves in a chosen way.

Usage: fault_server.py ROOT PORT ACCESS_LOG FAULT PATH
Listens on 127.0.0.1:PORT and serves ROOT (directory listings as Python's
http.server writes them). Requests are written to ACCESS_LOG, one line each, as
'"GET /path HTTP/1.1" status'. FAULT applies to requests for PATH only:

  cut    the status line, the headers and half the body, then a reset (RST)
  short  the headers with the full Content-Length, half the body, then a
         clean close: the body ends short of its announced length
  stall  the headers and half the body, then nothing for STALL_S seconds
"""

import http.server
import io
import socket
import struct
import sys
import time
from functools import partial

FAULTS = ("cut", "short", "stall")
# Far beyond any idle limit the program is built with.
STALL_S = 120


class FaultHandler(http.server.SimpleHTTPRequestHandler):
    fault = None
    fault_path = None
    access_log = None

    def do_GET(self):
        if self.path != self.fault_path:
            return super().do_GET()
        # The response the path would get, held back, then sent broken.
        real, self.wfile = self.wfile, io.BytesIO()
        try:
            super().do_GET()
            response = self.wfile.getvalue()
        finally:
            self.wfile = real
        head_end = response.index(b"\r\n\r\n") + 4
        body = response[head_end:]
        self.wfile.write(response[:head_end] + body[:len(body) // 2])
        self.wfile.flush()
        self.close_connection = True
        if self.fault == "cut":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif self.fault == "short":
            self.connection.shutdown(socket.SHUT_WR)
        elif self.fault == "stall":
            time.sleep(STALL_S)

    def log_request(self, code="-", size="-"):
        with open(self.access_log, "a") as log:
            log.write('"%s" %s\n' % (self.requestline, code))

    def log_message(self, format, *args):
        sys.stderr.write(format % args + "\n")


def main(root, port, access_log, fault, path):
    if fault not in FAULTS:
        sys.exit("unknown fault %r; one of %s" % (fault, ", ".join(FAULTS)))
    FaultHandler.fault, FaultHandler.fault_path, FaultHandler.access_log = fault, path, access_log
    # HTTP/1.1 so that Content-Length, not the end of the connection, ends a body.
    FaultHandler.protocol_version = "HTTP/1.1"
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), partial(FaultHandler, directory=root))
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
