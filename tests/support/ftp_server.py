#!/usr/bin/python3
"""Small FTP test server (Debian's python3-pyftpdlib) for the crash-upload tests.

    /usr/bin/python3 tests/support/ftp_server.py --root DIR --user NAME --password TEXT
                     [--hostile MODE]

It listens on 127.0.0.1, prints the port it listens on as the first line of its standard output
("PORT <number>") and flushes, then serves the one account, rooted at DIR with every permission,
until it is terminated (SIGTERM or SIGINT). Passive data connections use 127.0.0.1 as well.

With --hostile the server misbehaves, for the client's bounds:
  endless-line     the greeting is one line that never ends ("220 xxxx..." as fast as it is read)
  endless-reply    the greeting is a multi-line reply that never ends ("220-..." lines)
  silent-banner    the greeting never comes; the connection stays open
  stall            once the transfer of a file has started, the data connection is no longer read
                   and no reply comes any more
  trickle          the reply that ends a transfer trickles, one byte every 50 ms, and never ends
"""
import argparse
import logging
import os
import signal
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

HOSTILE_MODES = ("endless-line", "endless-reply", "silent-banner", "stall", "trickle")


class EndlessProducer:
    """An asynchat producer: `head` once, then `unit` for ever."""

    def __init__(self, head, unit):
        self.head = head
        self.unit = unit

    def more(self):
        if self.head:
            head, self.head = self.head, b""
            return head
        return self.unit


class StallingDTPHandler(DTPHandler):
    """Reads the first chunk of an upload, then never reads the data connection again."""

    def handle_read(self):
        DTPHandler.handle_read(self)
        if not self._closed:
            self.del_channel()

    handle_read_event = handle_read


def hostile_handler(mode):
    class HostileFTPHandler(FTPHandler):
        stalled = False

        def handle(self):
            if mode == "silent-banner":
                self.on_connect()
            elif mode == "endless-line":
                self.on_connect()
                self.push_with_producer(EndlessProducer(b"220 ", b"x" * 65536))
            elif mode == "endless-reply":
                self.on_connect()
                self.push_with_producer(
                    EndlessProducer(b"220-Welcome\r\n", b"220-and welcome again\r\n" * 2048))
            else:
                FTPHandler.handle(self)

        def ftp_STOR(self, file, mode_="w"):
            if mode == "stall":
                self.stalled = True
            return FTPHandler.ftp_STOR(self, file, mode_)

        def respond(self, resp, logfun=logging.debug):
            if mode == "stall" and self.stalled and not resp.startswith("1"):
                return  # silent from the start of the transfer on
            if mode == "trickle" and resp.startswith("226"):
                self.push("226 ")
                self.trickle = self.ioloop.call_every(0.05, self.trickle_one_byte)
                return
            FTPHandler.respond(self, resp, logfun)

        def trickle_one_byte(self):
            if self._closed:
                self.trickle.cancel()
            else:
                self.push(".")

    if mode == "stall":
        HostileFTPHandler.dtp_handler = StallingDTPHandler
    return HostileFTPHandler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--hostile", choices=HOSTILE_MODES)
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = hostile_handler(args.hostile) if args.hostile else FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    # A test that dies without stopping the server takes the server with it.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
