#!/usr/bin/env python3
"""The benchmark's server: answers JSON-RPC ("/jsonrpc") and XML-RPC ("/xmlrpc/...") posts from
bytes made once at start, so that the server costs next to nothing per call. A request whose
body holds the word "large" gets 5,000 product.product records of 10 fields; any other gets
one; one whose body holds "numbers" gets, over JSON-RPC, a list of 31,000,000 zeros written
without blanks (about 62 MB, below the transport's 64 MB cap). Prints "PORT <n>" and serves until
its standard input closes."""
import json
import sys
import threading
import xmlrpc.client
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def records(count):
    rows = []
    for i in range(1, count + 1):
        rows.append({
            "id": i,
            "name": f"Bracket {i:05d} steel, zinc plated",
            "default_code": f"BR-{i:06d}",
            "list_price": round(12.5 + i * 0.37, 2),
            "active": True,
            "categ_id": [7, "All / Saleable / Brackets"],
            "uom_id": [1, "Units"],
            "description": ("Bent steel bracket for the frame assembly, drawn in the 2024 revision; "
                            "see the drawing for tolerances. ") * 10 if i % 5 else False,
            "weight": 0.125 * (i % 17),
            "barcode": False if i % 3 else f"5901234{i:06d}",
        })
    return rows


ANSWERS = {}
for size, count in (("small", 1), ("large", 5000)):
    rows = records(count)
    ANSWERS[("json", size)] = json.dumps({"jsonrpc": "2.0", "id": 1, "result": rows}).encode()
    ANSWERS[("xml", size)] = xmlrpc.client.dumps((rows,), methodresponse=True, allow_none=True).encode()
NUMBERS = 31_000_000
ANSWERS[("json", "numbers")] = b'{"jsonrpc": "2.0", "id": 1, "result": [' + b"0," * (NUMBERS - 1) + b"0]}"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The status line, headers and body leave in one write: two small writes on a kept-alive
    # connection wait out the client's delayed acknowledgement (some 40 ms a call).
    wbufsize = 1 << 16

    def log_message(self, *args):
        pass

    def do_POST(self):  # noqa: N802
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        size = "numbers" if b"numbers" in body else "large" if b"large" in body else "small"
        kind = "json" if self.path.startswith("/jsonrpc") else "xml"
        data = ANSWERS[(kind, size)]
        self.send_response(200)
        self.send_header("Content-Type", "application/json" if kind == "json" else "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT", server.server_address[1], flush=True)
    for key, data in sorted(ANSWERS.items()):
        print("SIZE", key[0], key[1], len(data), flush=True)
    print("READY", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
