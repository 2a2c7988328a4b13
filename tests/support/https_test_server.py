#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for the network tests.

usage: https_test_server.py FOLDER [CERT KEY]

Without CERT and KEY it speaks plain HTTP. It prints its port on the first line of
standard output once it listens. For every request it reads FOLDER/replies.json
({"generation": g, "replies": [...]}; the n-th request since generation g appeared
gets entry min(n, last)), waits the entry's "delay" seconds, then
either closes the connection without a reply ("drop") or answers with its "status",
"headers" and "body_hex". Each accepted TCP connection bumps FOLDER/connections, FOLDER/max_active holds the
most requests handled at once, and each
request is appended to FOLDER/requests.log as

  REQUEST <method> <path>
  HEADER <name>: <value>        (one per header)
  BODY <hex of exactly Content-Length bytes>
  END
"""
import ctypes
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time

# Ends with the test that started it, even when that test crashes.
ctypes.CDLL(None).prctl(1, 15)  # PR_SET_PDEATHSIG, SIGTERM

folder = sys.argv[1]
tls = None
if len(sys.argv) >= 4:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[2], sys.argv[3])

lock = threading.Lock()
counters = {"connections": 0, "requests": 0, "generation": None, "index": 0, "active": 0, "max_active": 0}


def write_atomically(name, text):
    path = os.path.join(folder, name)
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        with lock:
            counters["active"] += 1
            counters["max_active"] = max(counters["max_active"], counters["active"])
            write_atomically("max_active", str(counters["max_active"]))
        self.exchanging = True
        try:
            self.answer()
        finally:
            self.end_exchange()

    def end_exchange(self):
        # Before the reply's bytes go out: once they are out, a client that waits for them
        # may start its next request before this thread runs again, which would count as
        # two exchanges at once.
        if self.exchanging:
            self.exchanging = False
            with lock:
                counters["active"] -= 1

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        with lock:
            counters["requests"] += 1
            lines = ["REQUEST %s %s" % (self.command, self.path)]
            lines += ["HEADER %s: %s" % (k, v) for k, v in self.headers.items()]
            lines += ["BODY " + body.hex(), "END"]
            with open(os.path.join(folder, "requests.log"), "a") as log:
                log.write("\n".join(lines) + "\n")
            with open(os.path.join(folder, "replies.json")) as f:
                script = json.load(f)
            if script["generation"] != counters["generation"]:
                counters["generation"] = script["generation"]
                counters["index"] = 0
            index = counters["index"]
            counters["index"] += 1
            replies = script["replies"]
        reply = replies[min(index, len(replies) - 1)] if replies else {}
        time.sleep(float(reply.get("delay", 0)))
        if reply.get("drop"):
            self.close_connection = True
            return
        payload = bytes.fromhex(reply.get("body_hex", ""))
        self.end_exchange()
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        with lock:
            counters["connections"] += 1
            write_atomically("connections", str(counters["connections"]))
        return sock, address

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that never
        # completes it does not hold up the others.
        if tls is not None:
            try:
                request = tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
write_atomically("connections", "0")
print(server.server_address[1], flush=True)
server.serve_forever()
