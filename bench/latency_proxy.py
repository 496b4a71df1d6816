#!/usr/bin/env python3
"""A loopback HTTP proxy that adds a fixed delay to every request before passing it on, as a
server 20 ms away would: latency_proxy.py UPSTREAM_PORT [DELAY_MS]. It listens on a free
loopback port, prints "PORT <n>" once it listens, counts the requests it passed on (GET
/__proxy/count answers {"requests": n, "longest": s, "longest_call": "model.method", "calls":
[["model.method", s], ...]}: the requests, the longest time one took, from its arrival to its
answer, and each one's time in their order; POST /__proxy/reset sets them back) and ends when its
standard input closes. A request whose connection to the server
breaks is sent once more on a new one."""
import http.client
import http.server
import json
import re
import socket
import sys
import threading
import time

HOP_BY_HOP = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "te", "trailers",
              "transfer-encoding", "upgrade", "content-length"}


class Proxy(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, upstream, delay):
        super().__init__(("127.0.0.1", 0), Handler)
        self.upstream, self.delay = upstream, delay
        self.count, self.lock = 0, threading.Lock()
        self.longest, self.longest_call = 0.0, ""
        self.calls = []
        self.local = threading.local()

    def connection(self):
        conn = getattr(self.local, "conn", None)
        if conn is None:
            conn = self.local.conn = http.client.HTTPConnection("127.0.0.1", self.upstream, timeout=300)
            conn.connect()
            conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return conn


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out at once: the delay is the one added

    def log_message(self, *args):
        pass

    def _own(self):
        if self.path == "/__proxy/count":
            with self.server.lock:
                body = json.dumps({"requests": self.server.count, "longest": self.server.longest,
                                   "longest_call": self.server.longest_call, "calls": self.server.calls}).encode()
        elif self.path == "/__proxy/reset":
            with self.server.lock:
                self.server.count = 0
                self.server.longest, self.server.longest_call = 0.0, ""
                self.server.calls = []
            body = b"{}"
        else:
            return False
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        return True

    def _forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        if self._own():
            return
        with self.server.lock:
            self.server.count += 1
        arrived = time.monotonic()
        time.sleep(self.server.delay)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        for attempt in (0, 1):
            conn = self.server.connection()
            try:
                conn.request(self.command, self.path, body, headers)
                answer = conn.getresponse()
                data = answer.read()
                break
            except (http.client.HTTPException, OSError):
                conn.close()
                self.server.local.conn = None
                if attempt:
                    raise
        self.send_response(answer.status, answer.reason)
        for key, value in answer.getheaders():
            if key.lower() not in HOP_BY_HOP:
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        took = time.monotonic() - arrived
        call = _named_call(body)
        with self.server.lock:
            self.server.calls.append([call, round(took, 4)])
            if took > self.server.longest:
                self.server.longest, self.server.longest_call = took, call

    do_GET = do_POST = do_PUT = do_DELETE = _forward


# The service and method, and an object call's model and method, at the head of a JSON-RPC body.
HEAD = re.compile(rb'"service":\s*"([^"]*)",\s*"method":\s*"([^"]*)",\s*"args":\s*\[(?:[^\],]*,){3}\s*"([^"]*)",\s*"([^"]*)"')


def _named_call(body):
    """_call_of, read from the head of the body where it is there (a large body is not parsed)."""
    found = HEAD.search((body or b"")[:4096])
    if found and found.group(2) == b"execute_kw":
        return "%s.%s" % (found.group(3).decode(), found.group(4).decode())
    return _call_of(body) if body is None or len(body) < 65536 else "?"


def _call_of(body):
    """The model and method of a JSON-RPC object call ("product.product.load"), else its method."""
    try:
        params = json.loads(body or b"{}").get("params", {})
        args = params.get("args", [])
        if params.get("method") == "execute_kw" and len(args) > 4:
            return "%s.%s" % (args[3], args[4])
        return "%s.%s" % (params.get("service", "?"), params.get("method", "?"))
    except (ValueError, AttributeError):
        return "?"


def main():
    upstream = int(sys.argv[1])
    delay = float(sys.argv[2]) / 1000.0 if len(sys.argv) > 2 else 0.020
    proxy = Proxy(upstream, delay)
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    print("PORT %d" % proxy.server_address[1], flush=True)
    sys.stdin.read()  # ends with its parent


if __name__ == "__main__":
    main()
