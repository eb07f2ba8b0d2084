#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Serves the built page (tools/web.sh serve): each file as its .br or .gz
# beside it when the browser takes that encoding, with its type; nothing is
# kept in the browser's cache without asking again, so a new build is seen
# at the next start.
# Usage: web_serve.py DIR PORT [LOG]   (PORT 0: any free one; the URL is
# printed; LOG, for the tests: a file that takes the path of each request
# and what the browser asked it for, its Sec-Fetch-Dest)
import http.server
import os
import sys

TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
         '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
         '.png': 'image/png', '.json': 'application/json'}
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


class Handler(http.server.BaseHTTPRequestHandler):
    root = '.'
    log = None

    def do_HEAD(self):
        self.send(False)

    def do_GET(self):
        self.send(True)

    def send(self, body):
        path = self.path.split('?', 1)[0].split('#', 1)[0]
        if self.log:
            with open(self.log, 'a', encoding='utf-8') as log:
                log.write(f"{path} {self.headers.get('Sec-Fetch-Dest', '-')}\n")
        if path.endswith('/'):
            path += 'index.html'
        parts = [p for p in path.split('/') if p]
        if any(p in ('.', '..') or p.startswith('.') for p in parts):
            self.send_error(404)
            return
        file = os.path.join(self.root, *parts)
        kind = TYPES.get(os.path.splitext(file)[1])
        if kind is None or not os.path.isfile(file):
            self.send_error(404)
            return
        accepted = [e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')]
        encoding = None
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(file + suffix):
                encoding, file = name, file + suffix
                break
        with open(file, 'rb') as f:
            data = f.read()
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Cache-Control', 'no-cache')
        self.send_header('Vary', 'Accept-Encoding')
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.end_headers()
        if body:
            self.wfile.write(data)

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # A browser that closes a page while a file is on its way is no fault of
    # ours: no traceback for it.
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    if len(sys.argv) not in (3, 4):
        print('usage: web_serve.py DIR PORT [LOG]', file=sys.stderr)
        return 2
    Handler.root = sys.argv[1]
    Handler.log = sys.argv[3] if len(sys.argv) == 4 else None
    server = Server(('127.0.0.1', int(sys.argv[2])), Handler)
    print(f'Playing at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
