"""FTP server for the off-site copy tests (pyftpdlib, loopback only).

    /usr/bin/python3 ftp_server.py --port N --root DIR --password-file FILE [--scripted-listing NAME]

Users, all with the password read from FILE (so it never shows in the
process list):
  vardelo  full rights on DIR
  leitor   list and download only: every STOR is refused
  cheio    a "full disk": writes fail with ENOSPC after the first MiB
  queda    the server "goes away" after the first MiB of an upload: both
           connections are reset, as when the server process is stopped
  curto    the server silently keeps only the first MiB of an upload and
           still confirms it (226)
  mudo     active mode goes unanswered: PORT/EPRT get no reply and no data
           connection, as behind a firewall that drops the server's connect
  fixo     every right but renaming: RNFR is refused
  metade   keeps only the first MiB of an upload, confirms it, and answers SIZE
           in a multi-line form ("213-File size follows", "213 <size>")
  ilegivel answers SIZE with a value that is no number ("213 abc")
  semtroca will not rename onto an existing file (RNTO answered 553), as
           servers whose rename does not replace

With --scripted-listing the server behaves like an older, plainer peer:
LIST of a folder sends the bytes of the file NAME inside that folder (nothing
when there is none) instead of the folder's entries, active mode (PORT/EPRT) is refused, SIZE is unknown, and
uploads are received at 1 MiB/s, slow enough to interrupt one midway.
"""

import argparse
import errno
import logging
import os
import socket
import struct

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, proto_cmds
from pyftpdlib.servers import FTPServer

FAULT_AFTER_BYTES = 1024 * 1024


class FaultyFile:
    """A file opened for an upload whose writes fail after a while."""

    def __init__(self, real, fault):
        self._real = real
        self._fault = fault
        self._written = 0

    def write(self, data):
        room = FAULT_AFTER_BYTES - self._written
        if len(data) > room and self._fault() == "drop":
            if room > 0:
                self._real.write(data[:room])
                self._written += room
            return len(data)
        self._written += len(data)
        return self._real.write(data)

    def __getattr__(self, name):
        return getattr(self._real, name)


def reset(sock):
    if sock is not None:
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass


class TestFS(AbstractedFS):
    def open(self, filename, mode):
        real = super().open(filename, mode)
        if "w" not in mode and "a" not in mode:
            return real
        user = self.cmd_channel.username
        if user == "cheio":
            def disk_full():
                raise OSError(errno.ENOSPC, "No space left on device")
            return FaultyFile(real, disk_full)
        if user == "queda":
            channel = self.cmd_channel

            def server_gone():
                data = channel.data_channel
                reset(channel.socket)
                reset(data.socket if data is not None else None)
                channel.close()
                raise OSError(errno.ECONNRESET, "server stopped")
            return FaultyFile(real, server_gone)
        if user in ("curto", "metade"):
            return FaultyFile(real, lambda: "drop")
        return real


class MainHandler(FTPHandler):
    def ftp_SIZE(self, path):
        if self.username == "metade":
            size = os.path.getsize(path) if os.path.isfile(path) else None
            if size is None:
                self.respond("550 No such file.")
            else:
                self.push("213-File size follows\r\n")
                self.respond("213 %d" % size)
            return
        if self.username == "ilegivel":
            self.respond("213 abc")
            return
        return super().ftp_SIZE(path)

    def ftp_RNTO(self, path):
        if self.username == "semtroca" and os.path.exists(path):
            self.respond("553 Target exists.")
            self._rnfr = None
            return
        return super().ftp_RNTO(path)

    def ftp_PORT(self, line):
        if self.username != "mudo":
            super().ftp_PORT(line)

    def ftp_EPRT(self, line):
        if self.username != "mudo":
            super().ftp_EPRT(line)


def scripted_handler(listing_name):
    commands = dict(proto_cmds)
    del commands["SIZE"]

    class SlowUploads(ThrottledDTPHandler):
        read_limit = 1024 * 1024

    class ScriptedHandler(FTPHandler):
        proto_cmds = commands
        dtp_handler = SlowUploads

        def ftp_LIST(self, path):
            listing = os.path.join(path, listing_name)
            data = b""
            if os.path.isfile(listing):
                with open(listing, "rb") as f:
                    data = f.read()
            self.push_dtp_data(data, cmd="LIST")
            return path

        def ftp_PORT(self, line):
            self.respond("500 Active mode is disabled here.")

        def ftp_EPRT(self, line):
            self.respond("500 Active mode is disabled here.")

    return ScriptedHandler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--scripted-listing")
    args = parser.parse_args()

    with open(args.password_file, encoding="utf-8") as f:
        password = f.read().rstrip("\n")

    authorizer = DummyAuthorizer()
    authorizer.add_user("vardelo", password, args.root, perm="elradfmwMT")
    authorizer.add_user("leitor", password, args.root, perm="elr")
    authorizer.add_user("cheio", password, args.root, perm="elradfmwMT")
    authorizer.add_user("queda", password, args.root, perm="elradfmwMT")
    authorizer.add_user("curto", password, args.root, perm="elradfmwMT")
    authorizer.add_user("mudo", password, args.root, perm="elradfmwMT")
    authorizer.add_user("fixo", password, args.root, perm="elradmwMT")
    for user in ("metade", "ilegivel", "semtroca"):
        authorizer.add_user(user, password, args.root, perm="elradfmwMT")

    handler = scripted_handler(args.scripted_listing) if args.scripted_listing else MainHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = TestFS
    # Listings in the machine's local time, as the program reads them.
    handler.use_gmt_times = False
    handler.banner = "vardelo test server ready."
    # Refused logins are answered at once, not after pyftpdlib's 3 s penalty.
    handler.auth_failed_timeout = 0

    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    server = FTPServer(("127.0.0.1", args.port), handler)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
