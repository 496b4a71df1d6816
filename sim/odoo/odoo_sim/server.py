"""The HTTP side of the test server: JSON-RPC, XML-RPC, the web session route, and the control
route through which tests read the request log and change how the server answers.

The server is started by other users' programs beside this one on a shared machine (the README's
server for the tray), so it keeps to what a server on a network owes its users:
- the control route answers only a caller that sends the token the server made when it started
  (the "X-Control-Token" header; odoo_server.py prints it after the port): the request log, the
  users, the rules and the shutdown are the caller's who started it;
- the log keeps no password: the login's, the one every model call carries and a web login's form
  are written as PASSWORD_MASK, in the call's values and in its body;
- a request body larger than Odoo's bound (werkzeug's max content length, 128 MiB in Odoo) is not
  read: it is answered 413 as werkzeug answers it, and the connection closed;
- a client that sends nothing for `client_timeout` seconds, in the middle of a request or
  between two, has its connection closed;
- a JSON-RPC request nested deeper than Python's parser follows is answered with Odoo's JSON-RPC
  error for it, an XML-RPC one with a fault, not a closed connection."""

import base64
import hmac
import os
import email.utils
import json
import re
import secrets
import ssl
import threading
import time
import urllib.parse
import xmlrpc.client
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import load  # noqa: F401  (registers the import method)
from . import modules  # noqa: F401  (registers the modules' methods)
from . import orm  # noqa: F401  (registers the generic methods)
from . import user_groups  # noqa: F401  (the groups as records and user fields)
from . import web_methods  # noqa: F401  (the web client's methods the client calls too)
from . import web_routes, wording
from .exceptions import AccessDenied, AccessError, InternalError, ServerError, UserError, make_fault, no_database
from .registry import REGISTRY
from .store import Store
from .tracebacks import traceback_text

# Odoo's bound of a request's body (odoo.http's DEFAULT_MAX_CONTENT_LENGTH), and werkzeug's
# answer to a body above it.
MAX_CONTENT_LENGTH = 128 * 1024 * 1024
TOO_LARGE_PAGE = ("<!doctype html>\n<html lang=en>\n<title>413 Request Entity Too Large</title>\n"
                  "<h1>Request Entity Too Large</h1>\n<p>The data value transmitted exceeds the capacity limit.</p>\n")
# How long a client may send nothing before its connection is closed (seconds).
CLIENT_TIMEOUT = 60.0
# What the log keeps of a password.
PASSWORD_MASK = "********"
# The header a control request carries the server's token in.
CONTROL_TOKEN_HEADER = "X-Control-Token"

# The models whose records a create's cost ("create_cost") and a picture's ("picture_cost") are
# paid for, and the field of the picture.
COSTLY_MODELS = ("product.product", "product.template")
PICTURE = "image_1920"

VERSIONS = {
    v: {
        "server_version": f"{v}.0",
        "server_version_info": [v, 0, 0, "final", 0, ""],
        "server_serie": f"{v}.0",
        "protocol_version": 1,
    }
    for v in (14, 16, 17, 18, 19, 20)
}


class Env:
    """What a model method sees of its call."""

    def __init__(self, state, uid, context, snapshot=None):
        self.state = state
        # The last commit the call's transaction sees (it began after it): what other calls
        # committed later is not visible to it, as under PostgreSQL's REPEATABLE READ.
        self.snapshot = snapshot
        self.store = state.store
        self.uid = uid
        self.user = state.store.user_by_id(uid) or {}
        self.version = state.version
        self.context = context or {}
        self.modules = state.store.modules
        # The time the call takes the server beyond its work, paid before it answers (an
        # import's rows tried one by one).
        self.delay = 0.0


class ServerState:
    def __init__(self, seed):
        self.seed = seed
        self.store = Store(seed)
        self.lock = threading.RLock()
        # The token a control request must carry: made here, told only to whoever started the
        # server (it survives a reset, which a control request asks).
        self.control_token = secrets.token_hex(32)
        self.reset()

    def reset(self):
        with self.lock:
            self.store.reset()
            self.store.clock = lambda: time.time() + self.clock_offset
            self.log = []
            self.server_lines = []
            self.create_cost = 0.0
            # The time a write of a picture takes per record, and an import's row tried alone
            # after its batch failed (real Odoo: 21-24 ms a picture, 40 ms a row): off until a
            # test or a benchmark asks for them.
            self.picture_cost = 0.0
            self.retry_cost = 0.0
            # How much dearer each costly call makes the next one's records (1: not at all).
            self.cost_growth = 1.0
            # The language the database answers in: its own refusals are in it.
            self.lc_messages = self.seed.get("lc_messages", "en_US")
            self.rules = []
            self.version = self.seed.get("version", 18)
            self.store.version = self.version
            # A seed may say how its server names its version ("19.0+e-20251227", say).
            self.version_override = dict(self.seed.get("version_info", {}))
            self.clock_offset = 0.0
            self.db_list = True
            self.date_header = "normal"
            self.refused_products = {}
            self.down = False  # a "down" rule met: every call is dropped until the reset
            self.sessions = {}
            self.web = None  # the web routes' files, packages and uploads (web_routes.py)

    def version_info(self):
        info = dict(VERSIONS.get(self.version) or {
            "server_version": f"{self.version}.0",
            "server_version_info": [self.version, 0, 0, "final", 0, ""],
            "server_serie": f"{self.version}.0",
            "protocol_version": 1,
        })
        info.update(self.version_override)
        return {k: v for k, v in info.items() if v is not None}

    def configure(self, config):
        with self.lock:
            if "version" in config:
                self.version = int(config["version"])
                self.store.version = self.version
                self.version_override = {}
            if "version_info" in config:
                self.version_override.update(config["version_info"])
            if "clock_offset" in config:
                self.clock_offset = float(config["clock_offset"])
            if "create_cost" in config:
                self.create_cost = float(config["create_cost"])
            if "picture_cost" in config:
                self.picture_cost = float(config["picture_cost"])
            if "retry_cost" in config:
                self.retry_cost = float(config["retry_cost"])
            if "cost_growth" in config:
                self.cost_growth = float(config["cost_growth"])
            if "lc_messages" in config:
                self.lc_messages = str(config["lc_messages"])
            if "fields" in config:
                self.store.configure_fields(config["fields"])
            if "db_list" in config:
                self.db_list = bool(config["db_list"])
            if "date_header" in config:
                self.date_header = config["date_header"]
            if "modules" in config:
                self.store.modules = set(config["modules"])
            if "databases" in config:
                # The databases the server holds from now on, as after an administrator dropped or
                # renamed one while clients work; a reset gives the seed's again.
                self.store.databases = list(config["databases"])
            if "refuse_products" in config:
                # Internal reference -> the message of the ValidationError a constraint of the
                # company's raises when a product with it is created.
                self.refused_products = dict(config["refuse_products"])

    def server_log(self, level, logger, text):
        """A line of the server's own log, as Odoo writes it (read through "server_log")."""
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(time.time() + self.clock_offset))
        with self.lock:
            self.server_lines.append(f"{stamp},000 {os.getpid()} {level} {self.store.databases[0] if self.store.databases else '?'} "
                                     f"{logger}: {text}")

    def record(self, entry):
        _mask_credentials(entry)
        with self.lock:
            entry["seq"] = len(self.log) + 1
            self.log.append(entry)

    def take_rules(self, call):
        """The rules matching a call, in the order they were given; counted ones are used up."""
        chosen = []
        with self.lock:
            for rule in list(self.rules):
                if _matches(rule.get("match", {}), call):
                    if rule.get("skip", 0) > 0:  # lets that many matching calls through first
                        rule["skip"] -= 1
                        continue
                    chosen.append(rule)
                    if "times" in rule:
                        rule["times"] -= 1
                        if rule["times"] <= 0:
                            self.rules.remove(rule)
        return chosen

    # ---- services ----
    def dispatch(self, service, method, args, stall=None):
        if service == "common":
            if method == "version":
                return self.version_info()
            if method in ("login", "authenticate"):
                db, login, password = (list(args) + [None, None, None])[:3]
                if db not in self.store.databases:
                    raise no_database(db, "common")
                return self.store.authenticate(db, login, password)
            raise InternalError(f"The method 'common.{method}' does not exist", "builtins.AttributeError")
        if service == "db":
            if method == "list":
                if not self.db_list:
                    raise AccessDenied()
                return list(self.store.databases)
            raise InternalError(f"The method 'db.{method}' does not exist", "builtins.AttributeError")
        if service == "object":
            if method == "execute_kw":
                db, uid, password, model, name = args[:5]
                call_args = args[5] if len(args) > 5 else []
                call_kwargs = dict(args[6]) if len(args) > 6 and args[6] else {}
            elif method == "execute":
                db, uid, password, model, name = args[:5]
                call_args, call_kwargs = list(args[5:]), {}
            else:
                raise InternalError(f"The method 'object.{method}' does not exist", "builtins.AttributeError")
            # The call's transaction begins: it sees what was committed before it.
            snapshot = self.store.commit_seq
            # In Odoo's order: the database, the credentials, the method's name, the model.
            if db not in self.store.databases:
                raise no_database(db, "object")
            self.check_user(db, uid, password)
            if isinstance(name, str) and name.startswith("_"):
                raise AccessError(wording.private_method(model, name, self.version), site="private")
            if not self.store.exists(model):
                raise UserError(f"Object {model} doesn't exist", site="model")
            context = call_kwargs.pop("context", None) or {}
            call = (model, name, list(call_args or []), call_kwargs)
            self.pay_costs(*call)
            return self.execute(uid, context, call, stall, snapshot)
        raise InternalError(f"No service {service!r}", "builtins.KeyError")

    def pay_costs(self, model, name, args, kwargs):
        """A create of products takes the configured time per record before it is done, as
        Odoo's takes its time (the records appear when it is done); an import ("load") as
        much per row; a write of a picture to products or templates its time per record."""
        if model not in COSTLY_MODELS:
            return
        if name == "write" and self.picture_cost:
            ids = kwargs.get("ids", args[0] if args else [])
            vals = kwargs.get("vals", args[1] if len(args) > 1 else {})
            if isinstance(vals, dict) and vals.get(PICTURE):
                time.sleep(self.picture_cost * (len(ids) if isinstance(ids, list) else 1))
                self.picture_cost *= self.cost_growth
            return
        if name not in ("create", "load") or not self.create_cost:
            return
        if name == "load":
            vals = kwargs.get("data", args[1] if len(args) > 1 else [])
        else:
            vals = kwargs.get("vals_list", kwargs.get("vals", args[0] if args else {}))
        time.sleep(self.create_cost * (len(vals) if isinstance(vals, list) else 1))
        self.create_cost *= self.cost_growth

    def execute(self, uid, context, call, stall=None, snapshot=None):
        """Runs one model method as one transaction, as Odoo does: a call that fails leaves no
        record it created behind (ids are not given out again, as a sequence's are not).

        A "stall" rule holds the call `seconds` long and then, by its "commit": "late" (the
        default) carries it out and answers; "at_once" carries it out first, then holds the
        answer; "none" writes nothing and closes the connection; a number writes that many of a
        create's (or an import's) first records at once and closes the connection after the
        wait. The call's transaction began at `snapshot` (the last commit it sees)."""
        commit = (stall or {}).get("commit", "late")
        seconds = float((stall or {}).get("seconds", 0))
        model, name, args, kwargs = call
        if stall and commit == "late":
            time.sleep(seconds)
        if stall and (commit == "none" or isinstance(commit, int)):
            if isinstance(commit, int) and commit > 0 and name == "create":
                vals = kwargs.get("vals_list", kwargs.get("vals", args[0] if args else {}))
                if isinstance(vals, list):
                    self._run(uid, context, (model, name, [vals[:commit]], {}), snapshot)
            if isinstance(commit, int) and commit > 0 and name == "load":
                rows = kwargs.get("data", args[1] if len(args) > 1 else [])
                fields = kwargs.get("fields", args[0] if args else [])
                self._run(uid, context, (model, name, [fields, list(rows)[:commit]], {}), snapshot)
            time.sleep(seconds)
            raise Dropped()
        answer = self._run(uid, context, call, snapshot)
        if stall and commit == "at_once":
            time.sleep(seconds)
        return answer

    def _run(self, uid, context, call, snapshot=None):
        model, name, args, kwargs = call
        with self.store.lock:
            env = Env(self, uid, context, snapshot)
            handler = REGISTRY.find(model, name, env)
            self.store.begin(uid)
            try:
                if self.store.company_ruled(model) and name != "fields_get":
                    # The model's record rules ask the call's companies, whatever the method: a
                    # company the user is not in is refused.
                    self.store.allowed_companies(context)
                answer = handler(env, model, list(args), kwargs)
            except BaseException:
                self.store.rollback()
                raise
            self.store.commit()
        if env.delay:
            time.sleep(env.delay)  # other calls go on meanwhile, as on a threaded server
        return answer

    def check_user(self, db, uid, password):
        user = self.store.user_by_id(uid)
        if db not in self.store.databases or user is None or user.get("password") != password \
                or user.get("active") is False:
            raise AccessDenied(site="credentials")


def _matches(match, call):
    for key, wanted in match.items():
        if key.endswith("__in"):  # the logged value is one of those given
            if call.get(key[: -len("__in")]) not in wanted:
                return False
            continue
        if key.endswith("__contains"):
            # The logged value, as JSON text, holds the wanted text (one item of a list call).
            if wanted not in json.dumps(call.get(key[: -len("__contains")]), default=str):
                return False
            continue
        have = call.get(key)
        if key == "path":
            if not (have or "").startswith(wanted):
                return False
        elif have != wanted:
            return False
    return True


def _jsonable(value):
    if isinstance(value, xmlrpc.client.Binary):
        return {"base64": base64.b64encode(value.data).decode()}
    if isinstance(value, xmlrpc.client.DateTime):
        return value.value
    if isinstance(value, (list, tuple)):
        return [_jsonable(v) for v in value]
    if isinstance(value, dict):
        return {k: _jsonable(v) for k, v in value.items()}
    return value


class Dropped(Exception):
    """The rule asked to close the connection without an answer."""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Werkzeug/3.0"
    disable_nagle_algorithm = True  # headers and body go out at once, not 40 ms apart
    state: ServerState = None  # set by make_server
    # A silent client's connection is closed after this long (StreamRequestHandler sets it on
    # the socket): a request half sent holds its thread no longer.
    timeout = CLIENT_TIMEOUT

    def log_message(self, format, *args):  # noqa: A002 - quiet: tests read the request log
        pass

    def setup(self):
        if hasattr(self.request, "do_handshake"):
            # TLS: shake hands on this request's own thread, so a client that never does
            # cannot hold up the others.
            self.request.settimeout(10)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def handle(self):
        try:
            super().handle()
        except (OSError, ValueError):  # a client that broke off or went silent, or spoke plain HTTP to TLS
            self.close_connection = True

    # ---- the Date header, moved by the configured clock offset ----
    def send_response(self, code, message=None):
        self.log_request(code)
        self.send_response_only(code, message)
        self.send_header("Server", self.version_string())
        mode = self.state.date_header
        if mode == "normal":
            self.send_header("Date", email.utils.formatdate(time.time() + self.state.clock_offset, usegmt=True))
        elif mode == "garbage":
            self.send_header("Date", "not a date")

    def reply(self, status, body, content_type="application/json", headers=()):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do_GET(self):  # noqa: N802
        if self.state.down and not self.path.startswith("/__control/"):
            self.close_connection = True
            return
        if web_routes.handles(self.path):
            return web_routes.dispatch(self, b"")
        if self.path.startswith("/__control/"):
            if self.controls_refused():
                return None
            return self.control(self.path[len("/__control/"):], {})
        self.reply(404, json.dumps({"error": "not found"}))

    def controls_refused(self):
        """Refuses (answers 403) a control request without the server's token; the request's
        body, if any, is not read."""
        given = self.headers.get(CONTROL_TOKEN_HEADER, "")
        if hmac.compare_digest(given.encode("utf-8", "replace"), self.state.control_token.encode()):
            return False
        self.close_connection = True
        self.reply(403, json.dumps({"error": "control requests need the server's token (the " + CONTROL_TOKEN_HEADER +
                                             " header; the server printed it when it started)"}))
        return True

    def body(self):
        """The request's body, or None when it was answered instead: one above Odoo's bound is
        refused with werkzeug's 413 before it is read, a Content-Length that is no count with a
        400."""
        text = self.headers.get("Content-Length") or "0"
        try:
            length = int(text)
        except ValueError:
            length = -1
        if length < 0:
            self.close_connection = True
            self.reply(400, "<html>Bad Request</html>", "text/html")
            return None
        if length > MAX_CONTENT_LENGTH:
            self.close_connection = True
            self.state.record({"path": self.path, "http_method": self.command, "status": 413, "length": length})
            self.reply(413, TOO_LARGE_PAGE, "text/html; charset=utf-8")
            return None
        return self.rfile.read(length) if length else b""

    def do_POST(self):  # noqa: N802
        path = self.path.split("?", 1)[0]
        if path.startswith("/__control/") and self.controls_refused():
            return None
        raw = self.body()
        if raw is None:
            return None
        try:
            if path.startswith("/__control/"):
                return self.control(path[len("/__control/"):], json.loads(raw or b"{}"))
            if self.state.down:  # the server is gone: no answer
                raise Dropped()
            if path == "/jsonrpc":
                return self.jsonrpc(raw)
            if path.startswith("/xmlrpc/"):
                return self.xmlrpc(path, raw)
            if path == "/web/session/authenticate":
                return self.web_authenticate(raw)
            if path == "/__echo":
                return self.echo(raw)
            if web_routes.handles(path):
                return web_routes.dispatch(self, raw)
            self.reply(404, json.dumps({"error": "not found"}))
        except Dropped:
            self.close_connection = True

    # ---- the log and the rules ----
    def entry(self, raw, **call):
        entry = {
            "path": self.path,
            "http_method": self.command,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": raw.decode("utf-8", "replace"),
        }
        entry.update(call)
        self.state.record(entry)
        return entry

    def apply_rules(self, call, fault_reply):
        """Runs the matching rules; answers (handled, result) where handled means replied."""
        for rule in self.state.take_rules(call):
            action = rule.get("action")
            if action == "stall":  # held inside the call (ServerState.execute)
                return False, ("stall", rule)
            if action == "user":  # an administrator changes the user just before the call
                with self.state.store.lock:
                    self.state.store.change_user(rule.get("login", ""), rule.get("set", {}))
                continue
            if rule.get("seconds"):
                time.sleep(float(rule["seconds"]))
            if action == "drop":
                raise Dropped()
            if action == "down":  # the server goes away: this call and every one after it unanswered
                self.state.down = True
                raise Dropped()
            if action == "http_status":
                self.reply(int(rule.get("status", 500)), rule.get("body", ""), rule.get("content_type", "text/html"),
                           [tuple(header) for header in rule.get("headers", [])])
                return True, None
            if action == "garbage":
                self.reply(200, rule.get("body", "<html><body>Bad Gateway</body></html>"), "text/html")
                return True, None
            if action == "fault":
                if "raw" in rule:  # the fault exactly as given: {"json": error member} or {"code", "string"}
                    fault_reply(rule["raw"])
                else:
                    fault_reply(make_fault(rule.get("kind", "user_error"), rule.get("message", "Boom"), rule.get("name")))
                return True, None
            if action == "result":
                return False, ("result", rule.get("result"))
        return False, None

    # ---- JSON-RPC ----
    def jsonrpc(self, raw):
        try:
            request = json.loads(raw)
        except RecursionError as error:
            # Nested past what Python's parser follows: Odoo's request fails in its parse, and
            # answers its JSON-RPC error.
            self.entry(raw, protocol="jsonrpc")
            failure = InternalError(str(error), "builtins.RecursionError")
            return self.reply(200, json.dumps({"jsonrpc": "2.0", "id": None,
                                               "error": _json_error(failure, self.state.version)}))
        except ValueError:
            self.entry(raw, protocol="jsonrpc")
            return self.reply(400, "<html>Bad Request</html>", "text/html")
        params = request.get("params") or {}
        service, method, args = params.get("service"), params.get("method"), params.get("args") or []
        call = {"protocol": "jsonrpc", "service": service, "method": method, "args": args, "rpc_id": request.get("id")}
        call.update(_model_call(service, method, args))
        self.entry(raw, **call)
        call["path"] = self.path
        self.deprecated_route()

        def fault(error):
            member = error.get("json") if isinstance(error, dict) else _json_error(error, self.state.version)
            if isinstance(error, AccessError):  # Odoo's web layer logs what it refused on this route
                self.state.server_log("WARNING", "odoo.http", error.message)
            self.reply(200, json.dumps({"jsonrpc": "2.0", "id": request.get("id"), "error": member}))

        handled, override = self.apply_rules(call, fault)
        if handled:
            return
        try:
            result = self.answer(service, method, args, override)
        except Dropped:
            raise
        except ServerError as error:
            return fault(error)
        except Exception as error:  # a bug of the server: a traceback like Odoo's
            return fault(InternalError(str(error), f"builtins.{type(error).__name__}"))
        self.reply(200, json.dumps({"jsonrpc": "2.0", "id": request.get("id"), "result": result}))

    # ---- XML-RPC ----
    def xmlrpc(self, path, raw):
        rest = path[len("/xmlrpc/"):]
        integer_codes = rest.startswith("2/")
        service = rest[2:] if integer_codes else rest
        try:
            params, method = xmlrpc.client.loads(raw)
        except Exception:  # not XML-RPC
            self.entry(raw, protocol="xmlrpc", service=service)
            return self.reply(400, "<html>Bad Request</html>", "text/html")
        try:
            args = _jsonable(list(params))
        except RecursionError as error:
            # Nested past what the server's code follows: a fault, as Odoo's error in its code.
            self.entry(raw, protocol="xmlrpc", service=service, method=method)
            fault = _xml_fault(InternalError(str(error), "builtins.RecursionError"), integer_codes)
            return self.reply(200, xmlrpc.client.dumps(fault, methodresponse=True, allow_none=True), "text/xml")
        call = {"protocol": "xmlrpc", "service": service, "method": method, "args": args}
        call.update(_model_call(service, method, args))
        self.entry(raw, **call)
        call["path"] = path
        self.deprecated_route()

        def fault(error):
            if isinstance(error, dict):
                made = xmlrpc.client.Fault(error.get("code", 1), error.get("string", ""))
            else:
                made = _xml_fault(error, integer_codes)
            self.reply(200, xmlrpc.client.dumps(made, methodresponse=True, allow_none=True), "text/xml")

        handled, override = self.apply_rules(call, fault)
        if handled:
            return
        try:
            result = self.answer(service, method, list(params), override)
            # Odoo marshals its answers without None: a method that answers None (or a value
            # holding one) faults, as a TypeError inside the server.
            body = xmlrpc.client.dumps((result,), methodresponse=True, allow_none=False)
        except Dropped:
            raise
        except ServerError as error:
            return fault(error)
        except Exception as error:
            return fault(InternalError(str(error), f"builtins.{type(error).__name__}"))
        self.reply(200, body, "text/xml")

    def answer(self, service, method, args, override):
        """The call's result: a rule's, or the server's (held by a "stall" rule)."""
        if override and override[0] == "stall":
            return self.state.dispatch(service, method, args, stall=override[1])
        if override:
            return override[1]
        return self.state.dispatch(service, method, args)

    def deprecated_route(self):
        """Odoo 19 warns in its log at every call of its old external API routes."""
        if self.state.version >= 19:
            logger = ("odoo.addons.rpc.controllers.jsonrpc" if self.path.startswith("/jsonrpc")
                      else "odoo.addons.rpc.controllers.xmlrpc")
            self.state.server_log("WARNING", logger, wording.DEPRECATED_ROUTES.format(logger=logger))

    # ---- web ----
    def web_authenticate(self, raw):
        request = json.loads(raw or b"{}")
        params = request.get("params") or {}
        call = {"protocol": "web", "route": "/web/session/authenticate", "db": params.get("db"),
                "login": params.get("login")}
        self.entry(raw, **call)
        call["path"] = self.path

        def fault(error):
            self.reply(200, json.dumps({"jsonrpc": "2.0", "id": request.get("id"),
                                        "error": _json_error(error, self.state.version)}))

        handled, override = self.apply_rules(call, fault)
        if handled:
            return
        sid = secrets.token_hex(20)
        cookie = ("Set-Cookie", f"session_id={sid}; Expires=Wed, 01 Jan 2099 00:00:00 GMT; Max-Age=604800; "
                                "HttpOnly; Path=/")
        uid = self.state.store.authenticate(params.get("db"), params.get("login"), params.get("password"))
        with self.state.lock:
            self.state.sessions[sid] = uid or None
        if not uid:
            # Odoo answers a refused login with an error, and a new anonymous session all the same.
            body = {"jsonrpc": "2.0", "id": request.get("id"), "error": _json_error(AccessDenied(), self.state.version)}
            return self.reply(200, json.dumps(body), headers=[cookie])
        if override:
            body = {"jsonrpc": "2.0", "id": request.get("id"), "result": override[1]}
        else:
            user = self.state.store.user_by_id(uid)
            body = {"jsonrpc": "2.0", "id": request.get("id"), "result": {
                "uid": uid, "db": params.get("db"), "username": user["login"], "name": user.get("name", ""),
                "user_context": user.get("context", {}), "server_version": self.state.version_info()["server_version"],
            }}
        self.reply(200, json.dumps(body), headers=[cookie])

    def echo(self, raw):
        cookie = self.headers.get("Cookie", "")
        sid = cookie.split("session_id=", 1)[1].split(";", 1)[0] if "session_id=" in cookie else None
        with self.state.lock:
            uid = self.state.sessions.get(sid)
        call = {"protocol": "web", "route": "/__echo", "session_uid": uid}
        self.entry(raw, **call)
        self.reply(200, json.dumps({"method": self.command, "path": self.path, "session_uid": uid,
                                    "content_type": self.headers.get("Content-Type", ""), "length": len(raw)}))

    # ---- control ----
    def control(self, command, body):
        state = self.state
        if command == "reset":
            state.reset()
            return self.reply(200, json.dumps({"ok": True}))
        if command == "config":
            state.configure(body)
            return self.reply(200, json.dumps({"ok": True, "version": state.version_info()}))
        if command == "rules":
            with state.lock:
                state.rules.extend(body.get("rules", []))
            return self.reply(200, json.dumps({"ok": True}))
        if command == "clear_rules":
            with state.lock:
                state.rules = []
            return self.reply(200, json.dumps({"ok": True}))
        if command == "log":
            with state.lock:
                return self.reply(200, json.dumps({"requests": state.log}))
        if command == "server_log":
            with state.lock:
                return self.reply(200, json.dumps({"lines": list(state.server_lines)}))
        if command == "clear_log":
            with state.lock:
                state.log = []
            return self.reply(200, json.dumps({"ok": True}))
        if command == "user":
            with state.store.lock:
                state.store.change_user(body.get("login", ""), body.get("set", {}))
            return self.reply(200, json.dumps({"ok": True}))
        if command == "records":
            with state.store.lock:
                rows = list(state.store.records.get(body.get("model", ""), {}).values())
            return self.reply(200, json.dumps({"records": rows}))
        if command.startswith("web_") and web_routes.control(self, command, body):
            return None
        if command == "shutdown":
            self.reply(200, json.dumps({"ok": True}))
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return None
        return self.reply(404, json.dumps({"error": f"no control {command!r}"}))


def _model_call(service, method, args):
    if service == "object" and method in ("execute_kw", "execute") and len(args) >= 5:
        out = {"model": args[3], "model_method": args[4]}
        if method == "execute_kw":
            out["model_args"] = args[5] if len(args) > 5 else []
            out["model_kwargs"] = args[6] if len(args) > 6 else {}
        else:
            out["model_args"] = list(args[5:])
            out["model_kwargs"] = {}
        return out
    return {}


def _json_error(error, version):
    """Odoo's JSON-RPC error member; its code is 200 up to Odoo 18, 0 from Odoo 19, which also
    puts the traceback last and gives an AccessDenied its one line only."""
    if version < 19:
        return {
            "code": 200,
            "message": "Odoo Server Error",
            "data": {
                "name": error.odoo_name,
                "debug": traceback_text(error, "jsonrpc"),
                "message": error.message,
                "arguments": [error.message],
                "context": {},
            },
        }
    debug = (f"{error.odoo_name}: {error.message}\n" if isinstance(error, AccessDenied)
             else traceback_text(error, "jsonrpc"))
    return {
        "code": 0,
        "message": "Odoo Server Error",
        "data": {"name": error.odoo_name, "message": error.message, "arguments": [error.message], "context": {},
                 "debug": debug},
    }


def _xml_fault(error, integer_codes):
    if integer_codes:
        text = traceback_text(error, "xmlrpc2") if isinstance(error, InternalError) else error.message
        return xmlrpc.client.Fault(error.xmlrpc_code, text)
    # The old route names the kind in the fault code and leaves the fault string empty, as
    # Odoo's string-coded XML-RPC does: "warning -- <Kind>\n\n<message>". Errors that are not
    # Odoo's own have their message for code and the traceback for string.
    if isinstance(error, AccessDenied):
        return xmlrpc.client.Fault("AccessDenied", error.message)
    if isinstance(error, InternalError):
        return xmlrpc.client.Fault(error.message, traceback_text(error, "xmlrpc"))
    return xmlrpc.client.Fault(f"warning -- {error.xmlrpc_kind}\n\n{error.message}", "")


def _mask_credentials(entry):
    """The log entry of a request without its password: the login's (common.login and
    authenticate), the one every model call carries (object.execute_kw and execute), a web
    session login's and a web form's field "password" are PASSWORD_MASK, in the entry's values
    and in its body."""
    args = entry.get("args")
    service, method = entry.get("service"), entry.get("method")
    secret = (service == "common" and method in ("login", "authenticate")) or \
             (service == "object" and method in ("execute_kw", "execute"))
    if secret and isinstance(args, list) and len(args) > 2:
        entry["args"] = args[:2] + [PASSWORD_MASK] + args[3:]
        body = entry.get("body") or ""
        entry["body"] = (_masked_json_arg(body, 2) if entry.get("protocol") == "jsonrpc" else _masked_xml_param(body, 2))
    if entry.get("route") == "/web/session/authenticate":
        try:
            request = json.loads(entry.get("body") or "{}")
            if isinstance(request.get("params"), dict) and "password" in request["params"]:
                request["params"]["password"] = PASSWORD_MASK
                entry["body"] = json.dumps(request, separators=(",", ":"), ensure_ascii=False)
        except (ValueError, AttributeError):
            entry["body"] = ""
    fields = entry.get("fields")
    if isinstance(fields, list) and any(isinstance(f, list) and f and f[0] == "password" for f in fields):
        entry["fields"] = [[f[0], PASSWORD_MASK] if isinstance(f, list) and f and f[0] == "password" else f for f in fields]
        entry["body"] = urllib.parse.urlencode([tuple(f) for f in entry["fields"] if isinstance(f, list) and len(f) == 2])


def _masked_json_arg(body, index):
    """A JSON-RPC body with the value at `index` of its params' "args" written as the mask, the
    rest of its text as it came (its size among it); written again whole where the text is not
    laid out as expected."""
    decoder = json.JSONDecoder()
    found = re.search(r'"args"\s*:\s*\[', body)
    try:
        at = found.end() if found else -1
        for position in range(index + 1):
            if at < 0:
                break
            while body[at] in " \t\r\n":
                at += 1
            start = at
            _value, at = decoder.raw_decode(body, at)
            if position == index:
                return body[:start] + json.dumps(PASSWORD_MASK) + body[at:]
            while body[at] in " \t\r\n":
                at += 1
            if body[at] != ",":
                break
            at += 1
    except (ValueError, IndexError):
        pass
    try:
        request = json.loads(body)
        request["params"]["args"][index] = PASSWORD_MASK
        return json.dumps(request, separators=(",", ":"), ensure_ascii=False)
    except (ValueError, KeyError, IndexError, TypeError):
        return ""


def _masked_xml_param(body, index):
    """An XML-RPC body with its parameter `index` written as the mask; empty where it has none."""
    at = 0
    for _ in range(index + 1):
        at = body.find("<param>", at)
        if at < 0:
            return ""
        at += len("<param>")
    end = body.find("</param>", at)
    if end < 0:
        return ""
    return body[:at] + f"<value><string>{PASSWORD_MASK}</string></value>" + body[end:]


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a broken request concerns its client only


def make_server(seed, host="127.0.0.1", port=0, tls_cert=None, tls_key=None, client_timeout=CLIENT_TIMEOUT):
    state = ServerState(seed)
    handler = type("BoundHandler", (Handler,), {"state": state, "timeout": client_timeout})
    server = Server((host, port), handler)
    if tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        # Any certificate given is presented, a weak key or digest included, as a server whose
        # TLS library is older or looser does: the client is the one to refuse it.
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.load_cert_chain(tls_cert, tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    return server, state
