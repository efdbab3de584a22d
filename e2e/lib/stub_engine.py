# A stand-in for the engine: serves a page and its script at the engine's port, takes any login,
# answers every other request with nothing, and notes the POSTs in a log file.
#   python3 stub_engine.py [--page HTML] [--script JS] [--log FILE] [--end-on-shutdown] [--ignore-term]
import argparse
import http.server
import os
import signal
import time

parser = argparse.ArgumentParser()
parser.add_argument("--page", default="<!doctype html><title>stub</title><p>stub engine</p>")
parser.add_argument("--script", default="")
parser.add_argument("--log")
parser.add_argument("--end-on-shutdown", action="store_true", help="end once the shutdown request is answered")
parser.add_argument("--ignore-term", action="store_true", help="ignore SIGTERM")
options = parser.parse_args()
PAGE = options.page.encode()
SCRIPT = options.script.encode()
if options.ignore_term:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)


def note(line):
    if options.log:
        with open(options.log, "a") as f:
            f.write(line + " " + str(time.time()) + "\n")


class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body, kind = (SCRIPT, "text/javascript") if self.path == "/stub.js" else (PAGE, "text/html")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        note("POST " + self.path)
        login = self.path == "/api/v2/auth/login"
        self.send_response(200)
        if login:
            self.send_header("Set-Cookie", "SID=stub; HttpOnly; path=/")
        self.send_header("Content-Length", "3" if login else "0")
        self.end_headers()
        if login:
            self.wfile.write(b"Ok.")
        if options.end_on_shutdown and self.path == "/api/v2/app/shutdown":
            self.wfile.flush()
            os._exit(0)

    def log_message(self, *a):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", 8384), H).serve_forever()
