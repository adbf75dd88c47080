#!/usr/bin/env python3
"""Serves the demo workspace on 127.0.0.1: every /dashboard path is the one
page, the rest are its files. Prints the address once it listens."""
import http.server
import os
import sys

ROOT = os.path.dirname(os.path.abspath(__file__))
FILES = {"/demo.css": "text/css", "/demo.js": "text/javascript"}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path in FILES:
            name, kind = path[1:], FILES[path]
        elif path == "/" or path == "/dashboard" or path.startswith("/dashboard/"):
            name, kind = "index.html", "text/html; charset=utf-8"
        else:
            self.send_error(404)
            return
        with open(os.path.join(ROOT, name), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print(f"http://127.0.0.1:{server.server_port}/dashboard", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
