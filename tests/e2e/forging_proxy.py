"""Someone on the line between the updater and the server: forwards every
request to the upstream server as it came and hands back its answer, except
that the body of one path gets one byte changed while its status and headers
(ETag, Last-Modified, length) stay the genuine file's.

Usage: forging_proxy.py PORT UPSTREAM_PORT PATH ACCESS_LOG
Listens on 127.0.0.1:PORT; requests are logged to ACCESS_LOG as
'"GET /path HTTP/1.1" status', the form the harness reads.
"""

import http.client
import http.server
import sys

PORT, UPSTREAM, FORGED, LOG = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
HOP_HEADERS = {"connection", "keep-alive", "transfer-encoding"}


class Forwarder(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_HEADERS}
        upstream.request("GET", self.path, headers=headers)
        answer = upstream.getresponse()
        body = answer.read()
        if self.path == FORGED and answer.status == 200 and body:
            body = body[:-2] + bytes([body[-2] ^ 1]) + body[-1:]
        self.send_response_only(answer.status, answer.reason)
        for name, value in answer.getheaders():
            if name.lower() not in HOP_HEADERS | {"content-length"}:
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        upstream.close()
        with open(LOG, "a") as log:
            log.write('127.0.0.1 "GET %s HTTP/1.1" %d %d\n' % (self.path, answer.status, len(body)))

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Forwarder).serve_forever()
