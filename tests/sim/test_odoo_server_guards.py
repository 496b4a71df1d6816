"""The Odoo-protocol test server as a server other local users reach (the README's server for the
tray): its controls answer only the caller holding the token it printed, its log keeps no
password, a body above Odoo's bound is refused unread, a silent client is let go, and a request
nested too deep is answered with an error, not a closed connection."""

import json
import os
import select
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.error
import urllib.request
import xmlrpc.client

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "sim", "odoo"))

from odoo_sim.server import MAX_CONTENT_LENGTH, PASSWORD_MASK, make_server  # noqa: E402
from odoo_sim.store import load_seed  # noqa: E402

# A seed whose users' passwords are not their logins: a password in the log is told apart.
SEED = os.path.join(SOURCE, "tests", "fixtures", "kestro_erp_odoo", "plm_seed.json")
USER, PASSWORD = "stockman", "stockman-pw"


def post(url, body, headers=None, timeout=5):
    request = urllib.request.Request(url, body, dict({"Content-Type": "application/json"}, **(headers or {})))
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def jsonrpc(base, service, method, args):
    body = json.dumps({"jsonrpc": "2.0", "method": "call", "id": 7,
                       "params": {"service": service, "method": method, "args": args}}).encode()
    status, answer = post(base + "/jsonrpc", body)
    return status, json.loads(answer)


class ServerInThisProcess(unittest.TestCase):
    """The server's handling, started here with a short time-out for silent clients."""

    CLIENT_TIMEOUT = 0.3

    @classmethod
    def setUpClass(cls):
        cls.server, cls.state = make_server(load_seed(SEED), client_timeout=cls.CLIENT_TIMEOUT)
        threading.Thread(target=cls.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        cls.port = cls.server.server_address[1]
        cls.base = f"http://127.0.0.1:{cls.port}"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        with self.state.lock:
            self.state.log = []

    def control(self, command, body=None, token=True):
        headers = {"X-Control-Token": self.state.control_token} if token else {}
        return post(f"{self.base}/__control/{command}", json.dumps(body or {}).encode(), headers)

    def logged(self):
        status, answer = self.control("log")
        self.assertEqual(status, 200)
        return json.loads(answer)["requests"]

    def test_the_log_keeps_no_password_of_any_login_or_call(self):
        status, answer = jsonrpc(self.base, "common", "login", ["plm", USER, PASSWORD])
        self.assertEqual((status, answer.get("result")), (200, 8))
        status, answer = jsonrpc(self.base, "object", "execute_kw",
                                 ["plm", 8, PASSWORD, "res.users", "read", [[8], ["login"]], {}])
        self.assertEqual(answer["result"][0]["login"], USER)
        with xmlrpc.client.ServerProxy(self.base + "/xmlrpc/2/common") as common:
            self.assertEqual(common.login("plm", USER, PASSWORD), 8)
        with xmlrpc.client.ServerProxy(self.base + "/xmlrpc/2/object") as objects:
            self.assertEqual(objects.execute_kw("plm", 8, PASSWORD, "res.users", "search", [[["id", "=", 8]]]), [8])
        body = json.dumps({"jsonrpc": "2.0", "params": {"db": "plm", "login": USER, "password": PASSWORD}}).encode()
        self.assertEqual(post(self.base + "/web/session/authenticate", body)[0], 200)
        form = f"login={USER}&password={PASSWORD}&db=plm".encode()
        post(self.base + "/plm_document_upload/login", form, {"Content-Type": "application/x-www-form-urlencoded"})

        log = self.logged()
        self.assertEqual(len(log), 6)
        self.assertNotIn(PASSWORD, json.dumps(log))
        # What else each call said is kept: the logins, the model call, a body a test can read.
        self.assertEqual(log[0]["args"], ["plm", USER, PASSWORD_MASK])
        self.assertEqual(json.loads(log[1]["body"])["params"]["args"][:4], ["plm", 8, PASSWORD_MASK, "res.users"])
        self.assertEqual(log[1]["model_method"], "read")
        self.assertEqual(xmlrpc.client.loads(log[2]["body"])[0], ("plm", USER, PASSWORD_MASK))
        self.assertEqual(log[3]["args"][2:4], [PASSWORD_MASK, "res.users"])
        self.assertEqual(log[4]["login"], USER)
        self.assertIn(["password", PASSWORD_MASK], log[5]["fields"])

    def test_a_body_above_odoos_bound_is_refused_unread(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as sock:
            sock.sendall(f"POST /jsonrpc HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         f"Content-Length: {MAX_CONTENT_LENGTH + 1}\r\n\r\n{{".encode())
            answer = b""
            while b"</p>" not in answer:
                chunk = sock.recv(4096)
                if not chunk:
                    break
                answer += chunk
        head, _, page = answer.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 413"), head)
        self.assertIn(b"Content-Type: text/html; charset=utf-8", head)
        self.assertEqual(page.decode(), "<!doctype html>\n<html lang=en>\n<title>413 Request Entity Too Large</title>\n"
                                        "<h1>Request Entity Too Large</h1>\n"
                                        "<p>The data value transmitted exceeds the capacity limit.</p>\n")
        self.assertEqual([entry.get("status") for entry in self.logged()], [413])
        self.assertNotIn("body", self.logged()[0])
        # A body within the bound is read and answered.
        self.assertEqual(jsonrpc(self.base, "common", "version", [])[0], 200)

    def test_a_client_that_goes_silent_is_let_go(self):
        for sent in (b"", b"POST /jsonrpc HTTP/1.1\r\nHost: x\r\n", b"POST /jsonrpc HTTP/1.1\r\nContent-Length: 50\r\n\r\n{"):
            with self.subTest(sent=sent), socket.create_connection(("127.0.0.1", self.port), timeout=5) as sock:
                sock.sendall(sent)
                began = time.monotonic()
                self.assertEqual(sock.recv(4096), b"", "closed without an answer")
                self.assertLess(time.monotonic() - began, 3)

    def test_a_request_nested_too_deep_is_answered_with_an_error(self):
        deep = "[" * 50000 + "]" * 50000
        body = ('{"jsonrpc": "2.0", "method": "call", "id": 3, "params": {"service": "object", "method": "execute_kw", '
                '"args": ["plm", 8, "' + PASSWORD + '", "res.partner", "search", [' + deep + ']]}}').encode()
        status, answer = post(self.base + "/jsonrpc", body)
        self.assertEqual(status, 200)
        error = json.loads(answer)["error"]
        self.assertEqual(error["message"], "Odoo Server Error")
        self.assertEqual(error["data"]["name"], "builtins.RecursionError")
        deep_xml = "<value><array><data>" * 50000 + "</data></array></value>" * 50000
        body = ("<?xml version='1.0'?><methodCall><methodName>execute_kw</methodName><params>"
                "<param><value><string>plm</string></value></param><param><value><int>8</int></value></param>"
                f"<param><value><string>{PASSWORD}</string></value></param><param>{deep_xml}</param>"
                "</params></methodCall>").encode()
        status, answer = post(self.base + "/xmlrpc/2/object", body, {"Content-Type": "text/xml"})
        self.assertEqual(status, 200)
        with self.assertRaises(xmlrpc.client.Fault) as fault:
            xmlrpc.client.loads(answer)
        self.assertIn("maximum recursion depth exceeded", fault.exception.faultString)
        # Answered, and the server goes on answering.
        self.assertEqual(jsonrpc(self.base, "common", "version", [])[0], 200)


class ServerAsTheReadmeStartsIt(unittest.TestCase):
    """odoo_server.py as the README starts it: it prints its token after its port, and its
    controls answer nobody without it."""

    def test_the_controls_answer_only_the_token_it_printed(self):
        server = subprocess.Popen([sys.executable, os.path.join(SOURCE, "sim", "odoo", "odoo_server.py"), "--seed",
                                   os.path.join(SOURCE, "sim", "odoo", "seeds", "plm_server.json"), "--port", "0"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

        def line():
            said = b""
            while not said.endswith(b"\n"):
                ready, _, _ = select.select([server.stdout], [], [], 10)
                self.assertTrue(ready, "the server said nothing more")
                byte = server.stdout.read(1)
                self.assertTrue(byte, "the server ended")
                said += byte
            return said.decode()

        try:
            port = int(line().split()[1])
            label, token = line().split()
            self.assertEqual(label, "CONTROL-TOKEN")
            self.assertEqual(len(token), 64)
            base = f"http://127.0.0.1:{port}/__control/"
            for command in ("log", "server_log", "records", "user", "rules", "config", "clear_log", "reset", "shutdown"):
                for headers in ({}, {"X-Control-Token": token[:-1] + ("x" if token[-1] != "x" else "y")}):
                    with self.subTest(command=command, headers=headers):
                        status, answer = post(base + command, b"{}", headers)
                        self.assertEqual(status, 403)
                        self.assertIn("token", json.loads(answer)["error"])
            request = urllib.request.Request(base + "log")
            with self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(request, timeout=5)
            self.assertEqual(refused.exception.code, 403)
            status, answer = post(base + "log", b"{}", {"X-Control-Token": token})
            self.assertEqual(status, 200)
            self.assertIn("requests", json.loads(answer))
            self.assertIsNone(server.poll(), "a refused shutdown left it serving")
            self.assertEqual(post(base + "shutdown", b"{}", {"X-Control-Token": token})[0], 200)
            self.assertEqual(server.wait(timeout=10), 0)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()
            server.stdin.close()
            server.stdout.close()


if __name__ == "__main__":
    unittest.main()
