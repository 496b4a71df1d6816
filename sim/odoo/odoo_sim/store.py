"""The in-memory database: records per model, field definitions, users, defaults and views,
seeded from a JSON file, with the domain evaluation the ORM methods need."""

import copy
import fnmatch
import json
import threading

from .exceptions import MissingError, UserError


class Store:
    def __init__(self, seed):
        self.seed = seed
        self.lock = threading.RLock()
        self.reset()

    def reset(self):
        seed = copy.deepcopy(self.seed)
        self.databases = seed.get("databases", ["odoo"])
        self.users = {u["login"]: u for u in seed.get("users", [])}
        self.fields = seed.get("fields", {})
        self.defaults = seed.get("defaults", {})
        self.views = seed.get("views", {})
        self.onchanges = seed.get("onchanges", {})
        self.modules = set(seed.get("modules", []))
        self.records = {}
        for model, rows in seed.get("records", {}).items():
            self.records[model] = {row["id"]: row for row in rows}
        users = self.records.setdefault("res.users", {})
        for user in seed.get("users", []):
            row = {k: v for k, v in user.items() if k not in ("password", "context")}
            users[user["id"]] = row
        self.next_id = 1 + max(
            [rid for rows in self.records.values() for rid in rows] or [0]
        )

    # ---- users ----
    def authenticate(self, db, login, password):
        if db not in self.databases:
            return False
        user = self.users.get(login)
        if user is None or user.get("password") != password:
            return False
        return user["id"]

    def user_by_id(self, uid):
        for user in self.users.values():
            if user["id"] == uid:
                return user
        return None

    # ---- records ----
    def table(self, model):
        if model not in self.records and model not in self.fields:
            raise UserError(f"Object {model} doesn't exist")
        return self.records.setdefault(model, {})

    def field_def(self, model, name):
        return self.fields.get(model, {}).get(name, {})

    def display_name(self, model, rid):
        row = self.records.get(model, {}).get(rid)
        if row is None:
            return str(rid)
        return row.get("display_name") or row.get("name") or f"{model},{rid}"

    def browse(self, model, ids):
        table = self.table(model)
        missing = [i for i in ids if i not in table]
        if missing:
            raise MissingError(
                "Record does not exist or has been deleted.\n"
                f"(Record: {model}({', '.join(str(i) for i in missing)},), User: 2)"
            )
        return [table[i] for i in ids]

    # ---- the records one call created, removed again when the call fails ----
    def begin(self):
        self._created = []

    def rollback(self):
        for model, rid in reversed(getattr(self, "_created", None) or []):
            self.records.get(model, {}).pop(rid, None)
        self._created = None

    def commit(self):
        self._created = None

    def create(self, model, vals):
        table = self.table(model)
        rid = self.next_id
        self.next_id += 1
        if getattr(self, "_created", None) is not None:
            self._created.append((model, rid))
        row = dict(self.defaults.get(model, {}))
        row.update(vals)
        row["id"] = rid
        table[rid] = row
        return rid

    # ---- domains ----
    def search(self, model, domain, offset=0, limit=None, order=None, context=None):
        table = self.table(model)
        rows = list(table.values())
        context = context or {}
        has_active = any("active" in r for r in rows) or "active" in self.fields.get(model, {})
        mentions_active = any(
            isinstance(leaf, (list, tuple)) and leaf and leaf[0] == "active" for leaf in domain or []
        )
        if has_active and not mentions_active and context.get("active_test", True):
            rows = [r for r in rows if r.get("active", True)]
        rows = [r for r in rows if self.matches(model, r, domain or [])]
        rows = self.sort(rows, order)
        offset = offset or 0
        rows = rows[offset:]
        if limit:
            rows = rows[:limit]
        return [r["id"] for r in rows]

    def sort(self, rows, order):
        rows = sorted(rows, key=lambda r: r["id"])
        if not order:
            return rows
        for part in reversed([p.strip() for p in order.split(",") if p.strip()]):
            bits = part.split()
            name = bits[0]
            desc = len(bits) > 1 and bits[1].lower() == "desc"
            rows = sorted(rows, key=lambda r: _sort_key(r.get(name)), reverse=desc)
        return rows

    def matches(self, model, row, domain):
        stack = []
        for leaf in reversed(domain):
            if leaf == "&":
                a, b = stack.pop(), stack.pop()
                stack.append(a and b)
            elif leaf == "|":
                a, b = stack.pop(), stack.pop()
                stack.append(a or b)
            elif leaf == "!":
                stack.append(not stack.pop())
            else:
                stack.append(self.leaf(model, row, leaf))
        return all(stack)

    def leaf(self, model, row, leaf):
        if not isinstance(leaf, (list, tuple)) or len(leaf) != 3:
            raise UserError(f"Invalid leaf {leaf!r}")
        name, op, value = leaf
        if name in (1, "1"):
            return True
        if name in (0, "0"):
            return False
        current = row.get(name.split(".")[0], False)
        if isinstance(current, list) and len(current) == 2 and isinstance(current[1], str):
            current = current[0]  # a many2one kept as (id, name)
        value = _coerce(self.field_def(model, name.split(".")[0]), value)
        if op == "=":
            return current == value or (value is False and current in (None, False))
        if op == "!=":
            return current != value
        if op == "in":
            return _in(current, value)
        if op == "not in":
            return not _in(current, value)
        if op in ("like", "ilike", "=like", "=ilike", "not like", "not ilike"):
            text = "" if current in (None, False) else str(current)
            pattern = str(value)
            if op.startswith("="):
                matched = fnmatch.fnmatchcase(
                    text.lower() if "i" in op else text,
                    (pattern.lower() if "i" in op else pattern).replace("%", "*").replace("_", "?"),
                )
            elif "ilike" in op:
                matched = pattern.lower() in text.lower()
            else:
                matched = pattern in text
            return not matched if op.startswith("not") else matched
        if op in ("<", ">", "<=", ">="):
            if current in (None, False):
                return False
            return {"<": current < value, ">": current > value,
                    "<=": current <= value, ">=": current >= value}[op]
        if op == "child_of":
            return _in(current, value if isinstance(value, list) else [value])
        raise UserError(f"Invalid operator {op!r}")

    # ---- reading ----
    def read_row(self, model, row, fields, load="_classic_read"):
        names = fields or [k for k in row.keys()] + [
            f for f in self.fields.get(model, {}) if f not in row
        ]
        out = {"id": row["id"]}
        for name in names:
            if name == "id":
                continue
            if name == "display_name" and name not in row:
                out[name] = self.display_name(model, row["id"])
                continue
            definition = self.field_def(model, name)
            value = row.get(name, _empty(definition))
            if definition.get("type") == "many2one" and value and load == "_classic_read":
                if isinstance(value, int):
                    value = [value, self.display_name(definition.get("relation", ""), value)]
            elif definition.get("type") == "many2one" and isinstance(value, list) and load != "_classic_read":
                value = value[0]
            out[name] = copy.deepcopy(value)
        return out


def _coerce(definition, value):
    """A domain value as the field's column holds it, as the database compares it: the text
    "0" finds the integer 0, the number 5 finds the text "5". Values that do not convert
    stay as they are."""
    if isinstance(value, (list, tuple)):
        return [_coerce(definition, item) for item in value]
    kind = definition.get("type")
    if value is None or isinstance(value, bool):
        return value
    try:
        if kind == "integer" and isinstance(value, str):
            return int(value.strip())
        if kind == "float" and isinstance(value, str):
            return float(value.strip())
    except ValueError:
        return value
    if kind in ("char", "text", "selection", "html") and isinstance(value, (int, float)):
        return str(value)
    return value


def _empty(definition):
    kind = definition.get("type")
    if kind in ("one2many", "many2many"):
        return []
    return False


def _in(current, values):
    values = values if isinstance(values, (list, tuple)) else [values]
    if isinstance(current, list):
        return any(c in values for c in current)
    return current in values


def _sort_key(value):
    if value in (None, False):
        return (0, "")
    if isinstance(value, list):
        value = value[1] if len(value) > 1 else value[0]
    return (1, value if not isinstance(value, str) else value.lower())


def load_seed(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)
