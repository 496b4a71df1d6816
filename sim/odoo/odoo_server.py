#!/usr/bin/python3
"""Runs the Odoo-protocol test server.

    odoo_server.py --seed seeds/default.json [--host 127.0.0.1] [--port 0] [--tls-cert C --tls-key K]
                   [--client-timeout S]

Prints "PORT <n>" once it listens, then "CONTROL-TOKEN <token>": the token its control requests
("/__control/<command>") carry in the "X-Control-Token" header, which it answers no one else.
Serves until its standard input closes when that is a pipe (the test that started it ended), a
"/__control/shutdown" request, or SIGTERM/SIGINT.
"""

import argparse
import os
import signal
import stat
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from odoo_sim.server import CLIENT_TIMEOUT, make_server  # noqa: E402
from odoo_sim.store import load_seed  # noqa: E402


def _is_pipe(stream):
    try:
        mode = os.fstat(stream.fileno()).st_mode
    except (OSError, ValueError):
        return False
    return stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_seed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "default.json")
    parser.add_argument("--seed", default=default_seed)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-cert", help="serve HTTPS with this certificate (PEM)")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    parser.add_argument("--no-stdin-watch", action="store_true", help="keep serving when stdin closes")
    parser.add_argument("--client-timeout", type=float, default=CLIENT_TIMEOUT,
                        help="seconds a client may send nothing before its connection is closed")
    options = parser.parse_args()

    server, state = make_server(load_seed(options.seed), options.host, options.port, options.tls_cert,
                                options.tls_key, options.client_timeout)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    # Only a pipe is watched (the test that started the server holds its other end): started by
    # hand, the input is a terminal, whose read stops a server in the background, or /dev/null,
    # which ended it at once.
    if not options.no_stdin_watch and _is_pipe(sys.stdin):
        def watch():
            # Unbuffered: a buffered read still waiting when the server ends holds the reader's
            # lock, and the interpreter aborts at its exit on it.
            while os.read(sys.stdin.fileno(), 4096):
                pass
            stop()

        threading.Thread(target=watch, daemon=True).start()

    print(f"PORT {server.server_address[1]}", flush=True)
    print(f"CONTROL-TOKEN {state.control_token}", flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
