#!/usr/bin/env python3
"""A JSON-RPC stand-in for the recorded Odoo 18 server, for the tests of its stock views.

It answers what the real server answered, from the recorded files of the shared folder: the
version and the login (01_login), the user's context, companies and read (02_user), and for
product.template, product.product, res.partner, mrp.bom and res.users the answers of get_views
and fields_get (views/). Record values and field defaults were not recorded: they come from a
fixture of our own (--records), in the shapes Odoo answers them (a many-to-one as [id, name], an
unset char as false, an unset number as 0), every field the recorded catalogue names and the
fixture does not set answered empty, as Odoo answers an unset field. A field the catalogue does
not know, a model without records and a method this stand-in does not serve are refused in
Odoo's own error shape (ValueError "Invalid field ...", AttributeError "The method ... does not
exist ...").

Prints "PORT <n>" once it listens, then serves until its standard input closes (the test that
started it ended). Standard library only.
"""
import argparse
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

VIEW_FILES = ("product_template", "product_product", "res_partner", "mrp_bom", "res_users")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class Store:
    def __init__(self, recorded, records_path):
        self.recorded = recorded
        self.views = {}      # model: the recorded get_views answer
        self.catalogue = {}  # model: field name: definition (fields_get first, then the views' models)
        for name in VIEW_FILES:
            data = load(os.path.join(recorded, "views", name + ".json"))
            self.views[data["model"]] = data["get_views"]
            self.catalogue.setdefault(data["model"], {}).update(data["fields_get"])
        for data in self.views.values():
            for model, entry in data.get("models", {}).items():
                known = self.catalogue.setdefault(model, {})
                for field, definition in entry.get("fields", {}).items():
                    known.setdefault(field, definition)
        # The models the recorded fields relate to without a catalogue of their own are known
        # by their display names only.
        related = {d.get("relation") for fields in self.catalogue.values() for d in fields.values() if d.get("relation")}
        for model in related - set(self.catalogue):
            self.catalogue[model] = {"display_name": {"type": "char", "string": "Display Name", "name": "display_name"}}
        fixture = load(records_path)
        self.records = {model: list(entry.get("records", [])) for model, entry in fixture.items()}
        self.defaults = {model: dict(entry.get("defaults", {})) for model, entry in fixture.items()}
        for model, entry in fixture.items():
            known = self.catalogue.setdefault(model, {})
            for field, definition in entry.get("fields", {}).items():
                known.setdefault(field, definition)
        self.version = self.answer("01_login/version.jsonrpc.json")
        self.context = self.answer("02_user/context_get_admin.jsonrpc.json")

    def answer(self, name):
        return load(os.path.join(self.recorded, name))["answer"]["result"]


class OdooError(Exception):
    def __init__(self, name, message):
        super().__init__(message)
        self.name = name
        self.message = message


def empty_value(definition):
    kind = definition.get("type")
    if kind in ("one2many", "many2many"):
        return []
    if kind == "integer":
        return 0
    if kind in ("float", "monetary"):
        return 0.0
    return False


def display_name(record):
    for key in ("display_name", "name"):
        if isinstance(record.get(key), str):
            return record[key]
    return "%s,%s" % (record.get("_model", ""), record.get("id"))


def leaf_holds(record, leaf, fields):
    name, op, value = leaf
    current = record.get(name, empty_value(fields.get(name, {})))
    if isinstance(current, list) and len(current) == 2 and isinstance(current[0], int) and \
            fields.get(name, {}).get("type") == "many2one":
        current = current[0]
    if op == "=":
        return current == value or (value is False and not current)
    if op == "!=":
        return not (current == value or (value is False and not current))
    if op == "in":
        return current in value or (isinstance(current, list) and any(v in value for v in current))
    if op == "not in":
        return current not in value
    if op in ("ilike", "like", "=ilike"):
        text = current if isinstance(current, str) else (display_name(record) if name == "display_name" else "")
        return str(value).lower() in text.lower()
    if op in ("<", ">", "<=", ">="):
        if current is False:
            return False
        return {"<": current < value, ">": current > value, "<=": current <= value, ">=": current >= value}[op]
    raise OdooError("builtins.ValueError", "Invalid leaf %r" % (tuple(leaf),))


def domain_holds(record, domain, fields):
    stack = []
    for term in reversed(domain):
        if term == "&":
            stack.append(stack.pop() and stack.pop())
        elif term == "|":
            a, b = stack.pop(), stack.pop()
            stack.append(a or b)
        elif term == "!":
            stack.append(not stack.pop())
        else:
            stack.append(leaf_holds(record, term, fields))
    return all(stack)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        request = json.loads(self.rfile.read(length) or b"{}")
        params = request.get("params", {})
        try:
            result = self.server.dispatch(params.get("service"), params.get("method"), params.get("args", []))
            body = {"jsonrpc": "2.0", "id": request.get("id"), "result": result}
        except OdooError as error:
            body = {"jsonrpc": "2.0", "id": request.get("id"), "error": {
                "code": 200, "message": "Odoo Server Error",
                "data": {"name": error.name, "debug": "Traceback (most recent call last):\n%s: %s\n" % (
                    error.name.split(".")[-1], error.message), "message": error.message,
                    "arguments": [error.message], "context": {}}}}
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, store):
        super().__init__(address, Handler)
        self.store = store
        self.lock = threading.Lock()

    def dispatch(self, service, method, args):
        store = self.store
        if service == "common" and method == "version":
            return store.version
        if service == "common" and method == "login":
            return 2 if list(args[1:3]) == ["admin", "Lk18-admin"] else False
        if service == "db" and method == "list":
            return store.answer("01_login/db_list.jsonrpc.json")
        if service == "object" and method == "execute_kw":
            if list(args[1:3]) != [2, "Lk18-admin"]:
                raise OdooError("odoo.exceptions.AccessDenied", "Access Denied")
            model, name = args[3], args[4]
            positional = args[5] if len(args) > 5 else []
            keywords = args[6] if len(args) > 6 else {}
            with self.lock:
                return self.call(model, name, positional, keywords)
        raise OdooError("builtins.KeyError", "%r" % method)

    def fields(self, model):
        if model not in self.store.catalogue:
            raise OdooError("odoo.exceptions.UserError", "Object %s doesn't exist" % model)
        return self.store.catalogue[model]

    def rows(self, model):
        return self.store.records.get(model, [])

    def read(self, model, ids, names):
        fields = self.fields(model)
        if not names:
            names = [n for n, d in fields.items() if d.get("type") not in ("binary",)]
        for name in names:
            if name not in fields and name not in ("id", "display_name"):
                raise OdooError("builtins.ValueError", "Invalid field %r on model %r" % (name, model))
        out = []
        by_id = {r["id"]: r for r in self.rows(model)}
        for record_id in ids:
            record = by_id.get(record_id)
            if record is None:
                continue
            row = {"id": record_id}
            for name in names:
                if name == "id":
                    continue
                if name == "display_name":
                    row[name] = display_name(record)
                else:
                    row[name] = record.get(name, empty_value(fields[name]))
            out.append(row)
        return out

    def search(self, model, domain, keywords):
        fields = self.fields(model)
        context = keywords.get("context") or {}
        found = []
        for record in self.rows(model):
            if "active" in fields and context.get("active_test", True) and record.get("active", True) is False and \
                    not any(isinstance(t, list) and t[0] == "active" for t in domain):
                continue
            if domain_holds(record, domain, fields):
                found.append(record["id"])
        offset = keywords.get("offset") or 0
        limit = keywords.get("limit")
        found = found[offset:]
        return found[:limit] if limit else found

    def default_views(self, model, asked):
        # A view that was not recorded (of a model reached through an invisible field of a
        # recorded form, or the users' list): the view Odoo makes for a model that has none of
        # that type.
        fields = self.fields(model)
        shown = "display_name" if "display_name" in fields else "id"
        views = {}
        for kind in asked:
            if kind == "list":
                views[kind] = {"arch": '<list string="%s"><field name="%s"/></list>' % (model, shown), "id": False,
                               "model": model}
            elif kind == "form":
                views[kind] = {"arch": '<form><sheet><group><field name="%s"/></group></sheet></form>' % shown,
                               "id": False, "model": model}
            elif kind == "search":
                views[kind] = {"arch": '<search><field name="%s"/></search>' % shown, "id": False, "model": model,
                               "filters": []}
        definition = dict(fields.get(shown, {"type": "char", "string": "Display Name"}), name=shown)
        return {"models": {model: {"fields": {shown: definition}}}, "views": views}

    def call(self, model, name, positional, keywords):
        store = self.store
        if model == "res.users" and name == "context_get":
            return store.context
        if name == "get_views":
            asked = {kind for _, kind in (positional[0] if positional else keywords.get("views", []))}
            recorded = store.views.get(model)
            if recorded is None:
                return self.default_views(model, asked)
            views = {kind: view for kind, view in recorded["views"].items() if kind in asked}
            missing = asked - set(views)
            if not missing:
                return {"models": recorded["models"], "views": views}
            made = self.default_views(model, missing)
            models = dict(recorded["models"])
            models[model] = {"fields": dict(made["models"][model]["fields"], **recorded["models"][model]["fields"])}
            return {"models": models, "views": dict(views, **made["views"])}
        if name == "fields_get":
            fields = self.fields(model)
            attributes = keywords.get("attributes") or (positional[1] if len(positional) > 1 else None)
            if not attributes:
                return fields
            return {n: {a: d[a] for a in attributes if a in d} for n, d in fields.items()}
        if name == "default_get":
            names = positional[0] if positional else keywords.get("fields_list", [])
            defaults = store.defaults.get(model, {})
            return {n: defaults[n] for n in names if n in defaults}
        if name == "onchange":
            return {"value": {}}
        if name == "read":
            ids = positional[0] if positional else keywords.get("ids", [])
            names = positional[1] if len(positional) > 1 else keywords.get("fields", [])
            return self.read(model, [ids] if isinstance(ids, int) else ids, names)
        if name == "search":
            return self.search(model, positional[0] if positional else keywords.get("domain", []), keywords)
        if name == "search_count":
            return len(self.search(model, positional[0] if positional else keywords.get("domain", []), {}))
        if name == "search_read":
            domain = positional[0] if positional else keywords.get("domain", [])
            names = positional[1] if len(positional) > 1 else keywords.get("fields", [])
            return self.read(model, self.search(model, domain, keywords), names)
        if name == "name_search":
            text = keywords.get("name", positional[0] if positional else "")
            return [[r["id"], display_name(r)] for r in self.rows(model)
                    if str(text).lower() in display_name(r).lower()][:keywords.get("limit") or 8]
        raise OdooError("builtins.AttributeError",
                        "The method '%s' does not exist on the model '%s'" % (name, model))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--recorded", required=True, help="the folder of the recorded Odoo 18 answers")
    parser.add_argument("--records", required=True, help="the record values and defaults of our own")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()
    server = Server((options.host, options.port), Store(options.recorded, options.records))

    def watch():
        while sys.stdin.buffer.read(4096):
            pass
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
