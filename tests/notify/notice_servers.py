#!/usr/bin/python3
"""Loopback servers that catch the program's notices: an SMTP server (aiosmtpd) and an HTTP
server. Every mail and every web call (but those to /recusa..., answered 500) lands as a file in the given folder; the ports go to
<folder>/ports once both servers answer. Runs until it is sent SIGTERM."""
import email
import email.policy
import os
import signal
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

folder = sys.argv[1]
count = {"n": 0}
lock = threading.Lock()


def save(prefix, files):
    with lock:
        count["n"] += 1
        number = count["n"]
    for suffix, data in files.items():
        path = os.path.join(folder, "%s%03d%s" % (prefix, number, suffix))
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)


class MailCatcher:
    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        text = "From: %s\nTo: %s\nLogin: %s\nSubject: %s\n\n%s" % (
            envelope.mail_from, ",".join(envelope.rcpt_tos), session.authenticated and
            getattr(session, "login_user", ""), message["subject"], message.get_content())
        save("mail", {".raw": raw, ".txt": text.encode("utf-8")})
        return "250 OK"


def accept_any(server, session, envelope, mechanism, auth_data):
    session.login_user = auth_data.login.decode() if hasattr(auth_data, "login") else ""
    return AuthResult(success=True)


class WebCatcher(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path.startswith("/recusa"):
            self.send_response(500, "Erro interno")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        save("web", {".json": (self.path + "\n" + self.headers.get("Content-Type", "") + "\n")
                     .encode() + body})
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


smtp_port = free_port()
controller = Controller(MailCatcher(), hostname="127.0.0.1", port=smtp_port,
                        authenticator=accept_any, auth_require_tls=False)
controller.start()
web = ThreadingHTTPServer(("127.0.0.1", 0), WebCatcher)
threading.Thread(target=web.serve_forever, daemon=True).start()

with open(os.path.join(folder, "ports.tmp"), "w") as f:
    f.write("%d %d\n" % (smtp_port, web.server_address[1]))
os.rename(os.path.join(folder, "ports.tmp"), os.path.join(folder, "ports"))

stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
web.shutdown()
controller.stop()
