#!/usr/bin/python3
"""Loopback servers that catch the program's notices: an SMTP server (aiosmtpd) and an HTTP
server. Every mail and every web call lands as a file in the given folder (its User-Agent in a ".ua" file beside it), but those to
/recusa... (answered 500) and to /gotejando... (answered 200 with a body that trickles in one
byte every half second, for ever). Beside them, SMTP servers that misbehave: one trickles an
endless greeting a byte every half second, one closes inside a multi-line greeting, one sends
multi-line greeting lines without end. The ports go to <folder>/ports once all answer: the
SMTP and HTTP ports on the first line, then one "name port" line per misbehaving server. Runs
until it is sent SIGTERM."""
import email
import email.policy
import os
import signal
import socket
import sys
import threading
import time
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
        if self.path.startswith("/gotejando"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                while True:  # until the client gives up and the write fails
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                return
        if self.path.startswith("/recusa"):
            self.send_response(500, "Erro interno")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        save("web", {".json": (self.path + "\n" + self.headers.get("Content-Type", "") + "\n")
                     .encode() + body, ".ua": self.user_agent()})
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    # Health-check pings: the path of each GET, in order.
    def do_GET(self):
        if self.path.startswith("/recusa"):
            self.send_response(500, "Erro interno")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        save("web", {".get": ("GET " + self.path + "\n").encode(), ".ua": self.user_agent()})
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def user_agent(self):
        return (self.headers.get("User-Agent", "") + "\n").encode()

    def log_message(self, *args):
        pass


def trickled_greeting(conn):
    while True:
        for byte in b"220-devagar\r\n":
            conn.sendall(bytes([byte]))
            time.sleep(0.5)


def greeting_cut_short(conn):
    conn.sendall(b"220-ola\r\n")


def endless_greeting(conn):
    line = b"220-" + b"x" * 1000 + b"\r\n"
    while True:
        conn.sendall(line)


def misbehaving_server(behaviour):
    """Serves every connection with behaviour until the client goes; gives the port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def serve(conn):
        with conn:
            try:
                behaviour(conn)
            except OSError:
                pass

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# A free port may be taken by another test between the look and the bind: a few tries, and time
# for a loaded machine (aiosmtpd's own five seconds are too short under the sanitizers).
for attempt in range(5):
    smtp_port = free_port()
    controller = Controller(MailCatcher(), hostname="127.0.0.1", port=smtp_port,
                            authenticator=accept_any, auth_require_tls=False, ready_timeout=30)
    try:
        controller.start()
        break
    except OSError:
        if attempt == 4:
            raise
web = ThreadingHTTPServer(("127.0.0.1", 0), WebCatcher)
threading.Thread(target=web.serve_forever, daemon=True).start()

misbehaving = {
    "smtp-gotejando": misbehaving_server(trickled_greeting),
    "smtp-interrompido": misbehaving_server(greeting_cut_short),
    "smtp-sem-fim": misbehaving_server(endless_greeting),
}

with open(os.path.join(folder, "ports.tmp"), "w") as f:
    f.write("%d %d\n" % (smtp_port, web.server_address[1]))
    for name, port in misbehaving.items():
        f.write("%s %d\n" % (name, port))
os.rename(os.path.join(folder, "ports.tmp"), os.path.join(folder, "ports"))

stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
web.shutdown()
controller.stop()
