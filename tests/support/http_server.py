#!/usr/bin/env python3
r"""Small HTTP test server for the test suites (C++ and Ruby end-to-end tests).

Run it with Python 3:

    python3 tests/support/http_server.py [options]

It listens on 127.0.0.1, prints the port it listens on as the first line of its standard output
("PORT <number>") and flushes, then serves until it is terminated (SIGTERM or SIGINT).

Every request is recorded as one line, flushed at once, to the record file (--record FILE) or,
without it, to standard output after the PORT line. A record is written when the request head has
been read, before the server answers, so a test may wait for it while the answer is still held back.
Record forms (--record-form):
    line   the request line as received, without its line end (default), e.g.
           GET /log.php?et=init HTTP/1.0
    head   the whole request head as received, up to and including the empty line that ends it,
           with backslash, carriage return and line feed written as \\, \r and \n, so that it
           stays on one line, e.g.
           GET / HTTP/1.0\r\nHost: 127.0.0.1:4711\r\n\r\n

Options:
    --port N           port to listen on (default 0: any free port)
    --record FILE      append the records to FILE instead of standard output
    --record-form F    "line" or "head" (see above)
    --mode M           what every path outside /_/ answers (default "ok"):
                         ok        200 with the --body text
                         status    the --status code with the --body text
                         slow      waits --delay seconds, then answers as "ok"
                         silent    reads the request and never answers (holds the connection
                                   open until --delay seconds have passed, then closes it)
                         close     closes the connection without answering
                         redirect  302 with "Location: " and the --location text as it is
    --status N         status code of --mode status (default 500)
    --delay S          seconds of --mode slow and --mode silent (default 30)
    --body TEXT        body of "ok" answers (default "ok")
    --location TEXT    Location of --mode redirect; "{port}" is replaced by the server's port

Paths under /_/ choose the answer themselves, whatever the mode:
    /_/ok                    200 with the --body text
    /_/status/N              status N with the body "status N"
    /_/slow/S                waits S seconds (a decimal number), then 200 "slow"
    /_/silent/S              never answers; closes the connection after S seconds
    /_/close                 closes the connection without answering
    /_/redirect/abs/N        N > 0: 302 to http://127.0.0.1:<port>/_/redirect/abs/N-1;
                             N = 0: 200 with the body "redirected"
    /_/redirect/path/N       the same with the absolute path /_/redirect/path/N-1 as Location
    /_/redirect/rel/N        the same with the relative reference N-1 as Location
    /_/raw?TEXT              sends TEXT, percent-decoded, as the whole answer and closes; a test
                             builds any answer with it (odd status lines, header spellings, ...)
    /_/body/N                200 with a body of N bytes
    /_/endless/PART          sends without end until the client closes: PART "status" is a
                             status line that never ends, "headers" header lines after a status
                             line, "body" a body after a complete head

Every answer is HTTP/1.0 with "Connection: close" and ends by closing the connection.
"""

import argparse
import os
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

MAX_HEAD = 64 * 1024

REASONS = {
    200: "OK", 301: "Moved Permanently", 302: "Found", 400: "Bad Request",
    403: "Forbidden", 404: "Not Found", 500: "Internal Server Error",
    503: "Service Unavailable",
}


class Recorder:
    def __init__(self, path, form):
        self.form = form
        self.lock = threading.Lock()
        self.out = open(path, "a", encoding="latin-1", newline="\n") if path else sys.stdout

    def record(self, head):
        if self.form == "head":
            text = (head.decode("latin-1")
                    .replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n"))
        else:
            text = head.split(b"\r\n", 1)[0].split(b"\n", 1)[0].decode("latin-1")
        with self.lock:
            self.out.write(text + "\n")
            self.out.flush()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        head = self.read_head(sock)
        if head is None:
            return
        self.server.recorder.record(head)
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        target = parts[1] if len(parts) > 1 else "/"
        path, _, query = target.partition("?")
        try:
            self.answer(sock, path, query)
        except OSError:
            pass

    def read_head(self, sock):
        data = b""
        while b"\r\n\r\n" not in data and len(data) < MAX_HEAD:
            try:
                chunk = sock.recv(4096)
            except OSError:
                return None
            if not chunk:
                break
            data += chunk
        if not data:
            return None
        end = data.find(b"\r\n\r\n")
        return data[:end + 4] if end >= 0 else data

    def answer(self, sock, path, query):
        opts = self.server.opts
        if path.startswith("/_/"):
            words = path[3:].split("/")
            kind = words[0]
            if kind == "ok":
                return self.send(sock, 200, opts.body)
            if kind == "status" and len(words) > 1:
                code = int(words[1])
                return self.send(sock, code, "status %d" % code)
            if kind == "slow" and len(words) > 1:
                time.sleep(float(words[1]))
                return self.send(sock, 200, "slow")
            if kind == "silent" and len(words) > 1:
                return self.hold(sock, float(words[1]))
            if kind == "close":
                return
            if kind == "redirect" and len(words) > 2:
                return self.redirect(sock, words[1], int(words[2]))
            if kind == "raw":
                sock.sendall(urllib.parse.unquote_to_bytes(query))
                return
            if kind == "body" and len(words) > 1:
                return self.send(sock, 200, "b" * int(words[1]))
            if kind == "endless" and len(words) > 1:
                return self.endless(sock, words[1])
            return self.send(sock, 404, "unknown test path")
        mode = opts.mode
        if mode == "ok":
            return self.send(sock, 200, opts.body)
        if mode == "status":
            return self.send(sock, opts.status, opts.body)
        if mode == "slow":
            time.sleep(opts.delay)
            return self.send(sock, 200, opts.body)
        if mode == "silent":
            return self.hold(sock, opts.delay)
        if mode == "close":
            return
        if mode == "redirect":
            location = opts.location.replace("{port}", str(self.server.server_address[1]))
            return self.send(sock, 302, "", [("Location", location)])

    def redirect(self, sock, form, count):
        if count <= 0:
            return self.send(sock, 200, "redirected")
        port = self.server.server_address[1]
        if form == "abs":
            location = "http://127.0.0.1:%d/_/redirect/abs/%d" % (port, count - 1)
        elif form == "path":
            location = "/_/redirect/path/%d" % (count - 1)
        else:
            location = "%d" % (count - 1)
        return self.send(sock, 302, "", [("Location", location)])

    def endless(self, sock, part):
        starts = {"status": b"HTTP/1.0 200 ",
                  "headers": b"HTTP/1.0 200 OK\r\n",
                  "body": b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"}
        chunks = {"status": b"x" * 65536,
                  "headers": b"X-Filler: " + b"x" * 1000 + b"\r\n",
                  "body": b"x" * 65536}
        if part not in starts:
            return self.send(sock, 404, "unknown test path")
        sock.sendall(starts[part])
        chunk = chunks[part] * (65536 // len(chunks[part]))
        while not self.server.stopping:
            sock.sendall(chunk)  # ends with an OSError once the client has closed

    def hold(self, sock, seconds):
        # Keep the connection open without answering; the client's deadline has to end it.
        deadline = time.monotonic() + seconds
        sock.settimeout(0.2)
        while time.monotonic() < deadline and not self.server.stopping:
            try:
                if not sock.recv(4096):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    def send(self, sock, code, body, headers=()):
        data = body.encode("utf-8")
        lines = ["HTTP/1.0 %d %s" % (code, REASONS.get(code, "Status"))]
        lines += ["%s: %s" % h for h in headers]
        lines += ["Content-Type: text/plain; charset=utf-8",
                  "Content-Length: %d" % len(data), "Connection: close", "", ""]
        sock.sendall("\r\n".join(lines).encode("latin-1") + data)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    stopping = False


def main():
    parser = argparse.ArgumentParser(description="HTTP test server (see the file's docstring)")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--record")
    parser.add_argument("--record-form", choices=["line", "head"], default="line")
    parser.add_argument("--mode", default="ok",
                        choices=["ok", "status", "slow", "silent", "close", "redirect"])
    parser.add_argument("--status", type=int, default=500)
    parser.add_argument("--delay", type=float, default=30.0)
    parser.add_argument("--body", default="ok")
    parser.add_argument("--location", default="/")
    opts = parser.parse_args()

    server = Server(("127.0.0.1", opts.port), Handler)
    server.opts = opts
    server.recorder = Recorder(opts.record, opts.record_form)

    def stop(signum, frame):
        server.stopping = True
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # A test that dies without stopping the server takes the server with it (an orphan would keep
    # the test's output open, and the test runner waiting on it).
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    os._exit(0)


if __name__ == "__main__":
    main()
