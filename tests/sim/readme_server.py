"""The README's server (an Odoo 19 with the PLM module, sim/odoo's plm_server seed) run in the
test's own process on a free loopback port, and its model calls as the administrator."""

import json
import os
import sys
import threading
import urllib.request

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "sim", "odoo"))

from odoo_sim.server import make_server  # noqa: E402
from odoo_sim.store import load_seed  # noqa: E402

SEED = load_seed(os.path.join(SOURCE, "sim", "odoo", "seeds", "plm_server.json"))


class Server:
    def __init__(self, seed):
        self.server, self.state = make_server(seed)
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/jsonrpc"

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def call(self, model, method, *args, **kwargs):
        body = json.dumps({"jsonrpc": "2.0", "method": "call", "id": 1, "params": {
            "service": "object", "method": "execute_kw",
            "args": ["plm", 2, "admin", model, method, list(args), kwargs]}}).encode()
        request = urllib.request.Request(self.url, body, {"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            reply = json.loads(answer.read())
        if "error" in reply:
            raise AssertionError(f"{model}.{method}: {reply['error']['data']['message']}")
        return reply["result"]
