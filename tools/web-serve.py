#!/usr/bin/env python3
"""Serves a folder as any plain static host would, for tools/web.sh and tools/web-test.sh.

Usage: web-serve.py FOLDER PORT [--ready-file FILE] [--plain] [--log FILE]
Listens on the loopback only; every answer is revalidated, so a new build shows at once.
--plain answers as Python's own http.server does, letting browsers cache what they like;
--log appends "STATUS PATH" for every request to FILE.
"""
import argparse
import functools
import http.server


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".data": "application/octet-stream",
    }
    plain = False
    log = None

    def send_head(self):
        # The build's own folders (.build) are not part of the page.
        if any(part.startswith(".") for part in self.path.split("?")[0].split("/")):
            self.send_error(404)
            return None
        return super().send_head()

    def end_headers(self):
        if not self.plain:
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        if self.log:
            with open(self.log, "a") as f:
                f.write(f"{int(code)} {self.path.split('?')[0]}\n")

    def log_message(self, *args):
        pass


def main():
    p = argparse.ArgumentParser(description="Serves FOLDER on 127.0.0.1:PORT (0: any free port).")
    p.add_argument("folder")
    p.add_argument("port", type=int)
    p.add_argument("--ready-file", help="where to write the port once listening")
    p.add_argument("--plain", action="store_true", help="no Cache-Control, as http.server")
    p.add_argument("--log", help="append 'STATUS PATH' per request to this file")
    a = p.parse_args()
    Handler.plain, Handler.log = a.plain, a.log
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", a.port), functools.partial(Handler, directory=a.folder))
    if a.ready_file:
        with open(a.ready_file, "w") as f:
            f.write(str(server.server_address[1]))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
