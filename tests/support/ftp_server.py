#!/usr/bin/python3
"""Small FTP test server (Debian's python3-pyftpdlib) for the crash-upload tests.

    /usr/bin/python3 tests/support/ftp_server.py --root DIR --user NAME --password TEXT

It listens on 127.0.0.1, prints the port it listens on as the first line of its standard output
("PORT <number>") and flushes, then serves the one account, rooted at DIR with every permission,
until it is terminated (SIGTERM or SIGINT). Passive data connections use 127.0.0.1 as well.
"""
import argparse
import logging
import os
import signal
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FTPHandler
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
