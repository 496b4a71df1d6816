"""The in-memory database: records per model, field definitions, users, defaults and views,
seeded from a JSON file, with the domain evaluation and the ordering the ORM methods need.

Field definitions are the seed's, laid over Odoo's own (odoo_models.FIELDS). A model whose seed
declares fields has those and Odoo's magic ones (id, display_name, create_uid, create_date,
write_uid, write_date) and no other: a read or a domain naming another field is refused as Odoo
refuses it. A model the seed declares no fields of takes any field its records hold."""

import copy
import fnmatch
import json
import threading
import time
import uuid

from . import odoo_models, wording
from .exceptions import AccessError, MissingError, UserError, value_error

# Odoo 18's domain operators.
OPERATORS = {"=", "!=", "<=", "<", ">", ">=", "=?", "=like", "=ilike", "like", "not like", "ilike",
             "not ilike", "in", "not in", "child_of", "parent_of", "any", "not any"}

SYSTEM_USER = {"id": 1, "login": "__system__", "name": "OdooBot", "active": False, "share": False}

# When a seed's record says nothing of when it was made: it was there before the tests began.
SEED_DATE = "2026-01-01 00:00:00"


class Store:
    def __init__(self, seed):
        self.seed = seed
        self.lock = threading.RLock()
        self.clock = time.time  # the server's clock (moved by its configured offset)
        self.version = seed.get("version", 18)  # the server version answered (kept by the server state)
        self.uid = 1  # the user of the call being served (begin)
        self._created = None
        # The database's identity, which Odoo makes once when it makes the database: the same
        # whatever address the server is reached by, and kept by a reset (the same database).
        self.database_uuid = str(seed.get("database_uuid") or uuid.uuid4())
        self.reset()

    @property
    def fields(self):
        """The models' field definitions, those of the version the server answers as."""
        return self.version_fields.get(str(self.version), self.seed_fields)

    @property
    def views(self):
        """The views the database holds, per model and kind. A seed recorded from several Odoo
        versions holds each one's (`version_views`, by version): a server told to answer as Odoo
        18 serves 18's arches, not those of the version the seed's `views` were recorded from."""
        return self.version_views.get(str(self.version), self.seed_views)

    def reset(self):
        seed = copy.deepcopy(self.seed)
        self.databases = seed.get("databases", ["odoo"])
        self.users = {u["login"]: u for u in seed.get("users", [])}
        for user in self.users.values():
            if "groups" not in user:
                user["groups"] = list(odoo_models.ADMIN_GROUPS if user["id"] == 2 else odoo_models.INTERNAL_USER)
        self.seed_fields = _declared_fields({}, seed.get("fields", {}))
        # A seed recorded from several Odoo versions holds each one's own definitions of the
        # models it recorded (`version_fields`), laid over its `fields` while the server answers
        # as that version: 18's views name fields 19 no longer has (a bill's unit category).
        self.version_fields = {version: _declared_fields(copy.deepcopy(self.seed_fields), models)
                               for version, models in seed.get("version_fields", {}).items()}
        self.defaults = seed.get("defaults", {})
        self.seed_views = seed.get("views", {})
        self.version_views = seed.get("version_views", {})
        self.onchanges = seed.get("onchanges", {})
        self.modules = set(seed.get("modules", []))
        self.records = {}
        # Per model, how many ORM writes it took: the PLM module's indexes of rows by key are
        # made again after one (a write may change a row's key in place).
        self.writes = {}
        for model, rows in seed.get("records", {}).items():
            self.records[model] = {row["id"]: row for row in rows}
        users = self.records.setdefault("res.users", {})
        for user in seed.get("users", []):
            row = {k: v for k, v in user.items() if k not in ("password", "context", "groups", "readonly_models")}
            users[user["id"]] = row
        users.setdefault(SYSTEM_USER["id"], dict(SYSTEM_USER))
        for rows in self.records.values():
            for row in rows.values():
                _seed_stamps(row)
        # The users' partners first: a record made later must not take the id of one.
        self._user_partners()
        self.next_id = 1 + max(
            [rid for rows in self.records.values() for rid in rows] or [0]
        )
        self._created = None
        # External ids ("module.name" -> {"model", "res_id", "noupdate", "data_id", "seq"}); those
        # a call made are kept aside until it commits, and "seq" is the commit that made them
        # visible. Each is also a row of ir.model.data ("data_id"), as Odoo keeps them.
        self.xmlids = {}
        self._pending_xmlids = {}
        self._undo = []  # (row, its values before) of the rows the call changed in place
        self.commit_seq = 0
        # Odoo's groups and their external ids, beside the seed's records (their ids given out
        # apart from the seed's).
        from . import user_groups
        user_groups.ensure_records(self)
        self._base_records()

    def _base_records(self):
        """What every Odoo database holds beside the seed: a record of ir.model for each model
        the server knows (its label the model's description, as Odoo names it to users), and the
        database's identity among its system parameters."""
        models = self.records.setdefault("ir.model", {})
        known = sorted(set(odoo_models.MODELS) | set(self.fields) | set(self.records) | odoo_models.BASE_MODELS)
        for index, model in enumerate(known, 1):
            models.setdefault(index, {"id": index, "model": model, "name": odoo_models.description(model)})
        parameters = self.records.setdefault("ir.config_parameter", {})
        if not any(row.get("key") == "database.uuid" for row in parameters.values()):
            rid = 1 + max(parameters or [0])
            parameters[rid] = {"id": rid, "key": "database.uuid", "value": self.database_uuid}

    def _user_partners(self):
        """Every user is also a partner (res.users.partner_id), as in Odoo: a user the seed gives
        none gets a partner of its own name, at the lowest partner id free from 2 on (OdooBot's
        is 2 and the administrator's 3 in a new database); OdooBot's is archived."""
        for fields in [self.seed_fields, *self.version_fields.values()]:
            if "res.users" in fields:
                fields["res.users"].setdefault("partner_id", dict(odoo_models.USER_PARTNER_FIELD))
        partners = self.records.setdefault("res.partner", {})
        free = 2
        for uid in sorted(self.records["res.users"]):
            user = self.records["res.users"][uid]
            if user.get("partner_id"):
                continue
            while free in partners:
                free += 1
            row = {"id": free, "name": user.get("name") or user.get("login"), "active": uid != SYSTEM_USER["id"]}
            if self.strict("res.partner"):
                row = {k: v for k, v in row.items() if k == "id" or self.has_field("res.partner", k)}
            _seed_stamps(row)
            partners[free] = row
            user["partner_id"] = free
            seeded = self.user_by_id(uid)
            if seeded is not None:
                seeded["partner_id"] = free

    def partner_of(self, uid):
        """The partner id of a user, or None."""
        partner = (self.records.get("res.users", {}).get(uid) or {}).get("partner_id")
        return partner[0] if isinstance(partner, list) else partner

    def followers(self, model, rid):
        """The mail.followers records of one record, by id."""
        rows = self.records.get("mail.followers", {}).values()
        return [r for r in sorted(rows, key=lambda r: r["id"]) if r.get("res_model") == model and r.get("res_id") == rid]

    def _follower_value(self, model, row, name):
        followers = self.followers(model, row["id"])
        partners = []
        for follower in followers:
            partner = follower.get("partner_id")
            partners.append(partner[0] if isinstance(partner, list) else partner)
        if name == "message_follower_ids":
            return [f["id"] for f in followers]
        if name == "message_partner_ids":
            return partners
        return self.partner_of(self.uid) in partners

    def configure_fields(self, changes):
        """Lays field definitions over the models' ({model: {field: definition}}); a field given
        none is removed (a server without the PLM module's fields, say)."""
        for model, fields in changes.items():
            declared = self.fields.setdefault(model, {})
            known = odoo_models.FIELDS.get(model, {})
            for name, definition in fields.items():
                if definition is None:
                    declared.pop(name, None)
                else:
                    declared[name] = dict(known.get(name, {}), **definition)

    def now(self):
        return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(self.clock()))

    # ---- users ----
    def authenticate(self, db, login, password):
        if db not in self.databases:
            return False
        user = self.users.get(login)
        if user is None or user.get("password") != password or user.get("active") is False:
            return False
        return user["id"]

    def change_user(self, login, changes):
        """Changes a user as an administrator would while clients work: a new password, the
        user archived ("active": false), other companies or groups."""
        user = self.users.get(login)
        if user is None:
            raise UserError(f"No user {login!r}")
        user.update(changes)
        row = self.records.get("res.users", {}).get(user["id"])
        if row is not None:
            row.update({k: v for k, v in changes.items() if k not in ("password", "context", "groups", "readonly_models")})

    def user_by_id(self, uid):
        for user in self.users.values():
            if user["id"] == uid:
                return user
        return None

    def groups_of(self, uid):
        """The user's groups with the groups they imply; every user but a portal one ("share")
        is an internal user."""
        user = self.user_by_id(uid) or {}
        groups = list(user.get("groups", []))
        if user and not user.get("share"):
            groups += odoo_models.INTERNAL_USER
        return odoo_models.closure(groups)

    # ---- models and fields ----
    def exists(self, model):
        return model in self.records or model in self.fields or model in odoo_models.BASE_MODELS

    def table(self, model):
        if not self.exists(model):
            raise UserError(f"Object {model} doesn't exist", site="model")
        return self.records.setdefault(model, {})

    def field_def(self, model, name):
        declared = self.fields.get(model, {})
        if name in declared:
            return declared[name]
        return odoo_models.MAGIC_FIELDS.get(name, {})

    def model_fields(self, model):
        """The model's fields and their definitions, the magic ones included."""
        out = dict(self.fields.get(model, {}))
        for name, definition in odoo_models.MAGIC_FIELDS.items():
            out.setdefault(name, definition)
        return out

    def strict(self, model):
        """Whether the seed says which fields the model has."""
        return bool(self.fields.get(model))

    def has_field(self, model, name):
        return not self.strict(model) or name in self.fields[model] or name in odoo_models.MAGIC_FIELDS

    def kept_on_write(self, model, name):
        """Whether a value given for the field is kept: Odoo computes a field it does not store
        and cannot set (fields_get's "store": false with "readonly": true, a computed field
        without an inverse or a read-only related one) at every read, and drops what a create, a
        write or a copy gives for it."""
        definition = self.field_def(model, name)
        return not (definition.get("store") is False and definition.get("readonly"))

    def stored_values(self, model, vals):
        """The values of a create or a write that the record keeps."""
        return {name: value for name, value in vals.items() if self.kept_on_write(model, name)}

    def check_fields(self, model, names):
        """Refuses, as Odoo does, a field the model does not have in a list of fields to read."""
        for name in names or []:
            if not isinstance(name, str) or not self.has_field(model, name.split(".")[0]):
                raise value_error(wording.invalid_field(model, name, self.version), site="fields")

    def display_name(self, model, rid):
        """A record's name as Odoo shows it: a product's with its internal reference in
        brackets, a bill of materials' as its product's."""
        row = self.records.get(model, {}).get(rid)
        if row is None:
            return str(rid)
        if row.get("display_name"):
            return row["display_name"]
        if model in ("product.product", "product.template") and row.get("default_code") and row.get("name"):
            return f"[{row['default_code']}] {row['name']}"
        if model == "mail.followers":
            partner = row.get("partner_id")
            partner = partner[0] if isinstance(partner, list) else partner
            return self.display_name("res.partner", partner) if partner else ""
        if model == "mrp.bom" and "name" not in row:
            template = row.get("product_tmpl_id")
            template = template[0] if isinstance(template, list) and template else template
            shown = self.display_name("product.template", template) if template else f"{model},{rid}"
            return f"{row['code']}: {shown}" if row.get("code") else shown
        return row.get("name") or f"{model},{rid}"

    def browse(self, model, ids):
        table = self.table(model)
        missing = [i for i in ids if i not in table]
        if missing:
            raise MissingError(
                "Record does not exist or has been deleted.\n"
                f"(Record: {model}({', '.join(str(i) for i in missing)},), User: {self.uid})",
                site="missing")
        return [table[i] for i in ids]

    def existing(self, model, ids):
        """The records of those ids that exist, in the order asked, once each."""
        table = self.table(model)
        seen, out = set(), []
        for rid in ids:
            if rid in table and rid not in seen:
                seen.add(rid)
                out.append(table[rid])
        return out

    # ---- the records one call created, removed again when the call fails ----
    def begin(self, uid=1):
        self._created = []
        self._pending_xmlids = {}
        self._undo = []
        self.uid = uid

    def rollback(self):
        self.rollback_to(0)
        self._created = None

    def savepoint(self):
        """A point the call's own records can be taken back to (Odoo's cr.savepoint())."""
        return (len(self._created or []), dict(self._pending_xmlids), len(self._undo))

    def rollback_to(self, point):
        created, xmlids, undo = point if isinstance(point, tuple) else (point, {}, 0)
        while self._created and len(self._created) > created:
            model, rid = self._created.pop()
            self.records.get(model, {}).pop(rid, None)
        while len(self._undo) > undo:
            row, before = self._undo.pop()
            row.clear()
            row.update(before)
        self._pending_xmlids = dict(xmlids)

    def commit(self):
        self.commit_seq += 1
        for name, entry in self._pending_xmlids.items():
            self.xmlids[name] = dict(entry, seq=self.commit_seq)
        self._pending_xmlids = {}
        self._created = None
        self._undo = []

    # ---- external ids ----
    def xmlid(self, name, snapshot=None):
        """The entry of an external id as the calling transaction sees it: its own, or one
        committed before it began (`snapshot`: the commit it began after; None sees every
        commit). An id whose record is gone counts as none. Answers (entry, newer), newer
        being an entry committed after the transaction began, which it cannot see."""
        entry = self._pending_xmlids.get(name) or self.xmlids.get(name)
        if entry is None or entry["res_id"] not in self.records.get(entry["model"], {}):
            return None, None
        if snapshot is not None and entry.get("seq") is not None and entry["seq"] > snapshot:
            return None, entry
        return entry, None

    def add_xmlid(self, name, model, res_id, noupdate=False):
        """Points an external id at a record: its ir.model.data row is made, or changed when the
        name has one already (whose record is gone); answers the entry."""
        known = self._pending_xmlids.get(name) or self.xmlids.get(name)
        data = self.records.setdefault("ir.model.data", {})
        values = {"model": model, "res_id": res_id, "noupdate": bool(noupdate)}
        row = data.get(known["data_id"]) if known and known.get("data_id") is not None else None
        if row is not None:
            self._undo.append((row, dict(row)))
            self.write_row(row, values)
            data_id = row["id"]
        else:
            module, _, short = name.partition(".")
            data_id = self.create("ir.model.data", dict(values, module=module, name=short, complete_name=name))
        entry = dict(values, data_id=data_id)
        self._pending_xmlids[name] = entry
        return entry

    def drop_xmlids(self, model, ids):
        """Odoo removes the external ids of the records it deletes."""
        ids = set(ids)
        for table in (self.xmlids, self._pending_xmlids):
            for name in [n for n, e in table.items() if e["model"] == model and e["res_id"] in ids]:
                entry = table.pop(name)
                self.records.get("ir.model.data", {}).pop(entry.get("data_id"), None)

    def forget_xmlid_rows(self, data_ids):
        """The external ids whose ir.model.data rows were removed."""
        data_ids = set(data_ids)
        for table in (self.xmlids, self._pending_xmlids):
            for name in [n for n, e in table.items() if e.get("data_id") in data_ids]:
                table.pop(name)

    def create(self, model, vals):
        table = self.table(model)
        rid = self.next_id
        self.next_id += 1
        if self._created is not None:
            self._created.append((model, rid))
        row = {}
        declared = self.fields.get(model, {})
        for name, value in odoo_models.DEFAULTS.get(model, {}).items():
            if name in declared:
                row[name] = value
        row.update(self.defaults.get(model, {}))
        row.update(self.stored_values(model, vals))
        now = self.now()
        row.update({"id": rid, "create_uid": self.uid, "create_date": now, "write_uid": self.uid, "write_date": now})
        table[rid] = row
        return rid

    def write_row(self, row, vals):
        """Writes values on a record, as the calling user, now."""
        row.update(vals)
        row["write_uid"] = self.uid
        row["write_date"] = self.now()

    # ---- domains ----
    def check_domain(self, model, domain):
        """Refuses a domain Odoo refuses: a leaf on a field the model does not have, or with an
        operator Odoo does not know."""
        leaves = [leaf for leaf in domain or [] if leaf not in ("&", "|", "!")]
        for leaf in leaves:
            if not isinstance(leaf, (list, tuple)) or len(leaf) != 3:
                raise value_error(f"Invalid leaf {_leaf_text(leaf)}", site="domain_leaf")
            name = leaf[0]
            if name in (0, 1, "0", "1") or not isinstance(name, str):
                continue
            if not self.has_field(model, name.split(".")[0]):
                raise value_error(wording.invalid_domain_field(model, name.split(".")[0], _leaf_text(leaf), self.version),
                                  site="domain_field")
        for leaf in leaves:
            if _operator(leaf[1]) not in OPERATORS:
                raise value_error(wording.invalid_operator(_leaf_text(leaf), self.version), site="domain_leaf")
        if self.version >= 19:
            for leaf in leaves:
                name = leaf[0]
                if not isinstance(name, str) or name in ("0", "1"):
                    continue
                definition = self.field_def(model, name.split(".")[0])
                if definition.get("store") is False and definition.get("searchable") is False:
                    raise value_error(wording.not_stored(model, name.split(".")[0]), site="not_stored")

    def search(self, model, domain, offset=0, limit=None, order=None, context=None):
        table = self.table(model)
        self.check_domain(model, domain)
        rows = list(table.values())
        context = context or {}
        has_active = any("active" in r for r in rows) or "active" in self.fields.get(model, {})
        mentions_active = any(
            isinstance(leaf, (list, tuple)) and leaf and leaf[0] == "active" for leaf in domain or []
        )
        if has_active and not mentions_active and context.get("active_test", True):
            rows = [r for r in rows if r.get("active", True)]
        rows = self.company_rule(model, rows, context)
        prepared = [self._prepared(model, leaf) for leaf in domain or []]
        rows = [r for r in rows if self.matches(model, r, prepared)]
        rows = self.sort(model, rows, order)
        offset = offset or 0
        rows = rows[offset:]
        if limit:
            rows = rows[:limit]
        return [r["id"] for r in rows]

    # ---- companies ----
    def company_ruled(self, model):
        """Whether Odoo's multi-company record rules keep the model's records to their company (a
        record of no company is seen in every company)."""
        return model in odoo_models.COMPANY_RULES

    def allowed_companies(self, context):
        """The companies a call's records may belong to, as the record rules of multi-company
        models take them: the context's allowed companies, or all the user's companies when the
        context names none; a company the user does not belong to is refused. None for a user the
        seed gives no companies (every record is seen)."""
        user = self.records.get("res.users", {}).get(self.uid) or {}
        if "company_ids" not in user or self.uid == SYSTEM_USER["id"]:
            return None
        mine = {_company_of({"company_id": c}) for c in user.get("company_ids") or []}
        asked = (context or {}).get("allowed_company_ids")
        if not asked:
            return mine
        if any(company not in mine for company in asked):
            raise AccessError(wording.UNAUTHORIZED_COMPANIES, site="companies")
        return set(asked)

    def current_company(self, context):
        """The company a new record of a multi-company model takes: the first of the context's
        allowed companies, else the user's current one."""
        asked = (context or {}).get("allowed_company_ids")
        if asked:
            return asked[0]
        return _company_of(self.records.get("res.users", {}).get(self.uid) or {})

    def company_rule(self, model, rows, context):
        """The rows a call may see of a multi-company model: those of its allowed companies and
        those of no company."""
        if not self.company_ruled(model):
            return rows
        allowed = self.allowed_companies(context)
        if allowed is None:
            return rows
        return [r for r in rows if not _company_of(r) or _company_of(r) in allowed]

    def sort(self, model, rows, order=None):
        """Rows in the order asked, or in the model's own order (Odoo's _order) when none is;
        empty values last ascending and first descending, as PostgreSQL sorts them."""
        rows = sorted(rows, key=lambda r: r["id"])
        spec = order or odoo_models.default_order(model)
        for part in reversed([p.strip() for p in spec.split(",") if p.strip()]):
            bits = part.split()
            name = bits[0]
            desc = len(bits) > 1 and bits[1].lower() == "desc"
            fallback = odoo_models.COMPUTED_SORT.get((model, name))
            definition = self.field_def(model, name)

            def key(row, name=name, fallback=fallback, definition=definition):
                value = row.get(name, None)
                if value in (None, False) and fallback and name not in row:
                    value = row.get(fallback)
                if definition.get("type") == "boolean":
                    return (0, bool(value))
                return _sort_key(self, definition, value, desc)
            rows = sorted(rows, key=key, reverse=desc)
        return rows

    def _prepared(self, model, leaf):
        """A leaf made ready for many rows: the values of "in" as a set (a search of thousands
        of codes stays linear)."""
        if not isinstance(leaf, (list, tuple)) or len(leaf) != 3 or _operator(leaf[1]) not in ("in", "not in"):
            return leaf
        name, op, value = leaf
        if not isinstance(name, str) or "." in name or not isinstance(value, (list, tuple)):
            return leaf
        values = _coerce(self.field_def(model, name), value)
        try:
            return [name, op, _Values(values)]
        except TypeError:  # values that cannot be hashed are looked through one by one
            return leaf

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
            raise value_error(f"Invalid leaf {_leaf_text(leaf)}", site="domain_leaf")
        name, op, value = leaf
        op = _operator(op)
        # Odoo reads "=" and "!=" given a list as "in" and "not in" (with a warning in its log):
        # a client that sends a record's id list under "=" finds those records there, and would
        # find nothing here otherwise.
        if op in ("=", "!=") and isinstance(value, (list, tuple)):
            op = "in" if op == "=" else "not in"
        if name in (1, "1"):
            return True
        if name in (0, "0"):
            return False
        field = name.split(".")[0]
        # A one-to-many or related field Odoo computes is searched on what it computes (a
        # variant's bills, product_tmpl_id.bom_ids), not on a column the record does not keep.
        current = self.field_value(model, row, field)
        if isinstance(current, list) and len(current) == 2 and isinstance(current[1], str):
            current = current[0]  # a many2one kept as (id, name)
        definition = self.field_def(model, field)
        if "." in name or op in ("any", "not any"):
            return self._related_leaf(definition, current, name, op, value)
        if not isinstance(value, _Values):
            value = _coerce(definition, value)
        if op == "=?":
            if value in (None, False):
                return True
            op = "="
        if op == "=":
            return _same(current, value)
        if op == "!=":
            return not _same(current, value)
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
        if op in ("child_of", "parent_of"):
            return _in(current, value if isinstance(value, list) else [value])
        raise value_error(f"Invalid leaf {_leaf_text(leaf)}", site="domain_leaf")

    def _related_leaf(self, definition, current, name, op, value):
        """A leaf through a relation: "partner_id.name" or ("partner_id", "any", domain)."""
        relation = definition.get("relation")
        ids = current if isinstance(current, list) else ([current] if current else [])
        related = [self.records.get(relation, {}).get(i) for i in ids]
        related = [r for r in related if r is not None]
        if op in ("any", "not any"):
            found = any(self.matches(relation, r, value or []) for r in related)
            return found if op == "any" else not found
        rest = name.split(".", 1)[1]
        return any(self.leaf(relation, r, [rest, op, value]) for r in related)

    # ---- reading ----
    def related_value(self, model, row, path, otherwise):
        """A related field's value as Odoo computes it, through the many-to-ones of its path
        (a variant's category is its template's)."""
        *through, last = path.split(".")
        for step in through:
            target = _m2o_id(row.get(step))
            relation = self.field_def(model, step).get("relation")
            row = self.records.get(relation, {}).get(target) if relation and target else None
            if row is None:
                return otherwise
            model = relation
        return self.field_value(model, row, last, otherwise)

    def field_value(self, model, row, name, otherwise=False):
        """A record's value of a field, kept or computed as Odoo computes it: a one-to-many by
        its inverse, a related field that is not stored through its path."""
        if name in row:
            return row[name]
        definition = self.field_def(model, name)
        if definition.get("type") == "one2many" and definition.get("relation_field"):
            return self.inverse_ids(definition, row["id"])
        if definition.get("related") and not definition.get("store", True):
            return self.related_value(model, row, definition["related"], otherwise)
        return otherwise

    def inverse_ids(self, definition, rid):
        """A one-to-many's value as Odoo computes it: the records of its model whose inverse
        many-to-one names the record (a bill of materials' lines, by their bom_id)."""
        inverse = definition["relation_field"]
        rows = self.records.get(definition.get("relation", ""), {}).values()
        return sorted(r["id"] for r in rows if _m2o_id(r.get(inverse)) == rid)

    def read_row(self, model, row, fields, load="_classic_read"):
        if fields:
            names = fields
        elif self.strict(model):
            names = list(self.model_fields(model))
        else:
            names = [k for k in row.keys() if not k.startswith("__")] + [
                f for f in self.model_fields(model) if f not in row
            ]
        out = {"id": row["id"]}
        for name in names:
            if name == "id":
                continue
            if name == "display_name" and name not in row:
                out[name] = self.display_name(model, row["id"])
                continue
            if name in odoo_models.FOLLOWER_FIELDS and model != "mail.followers":
                out[name] = self._follower_value(model, row, name)
                continue
            definition = self.field_def(model, name)
            computed = odoo_models.COMPUTED.get((model, name))
            if computed is not None and name not in row and name in self.fields.get(model, {}):
                out[name] = computed(self, row)
                continue
            if name not in row and definition.get("type") == "one2many" and definition.get("relation_field"):
                out[name] = self.inverse_ids(definition, row["id"])
                continue
            value = row.get(name, _empty(definition))
            if name not in row and definition.get("related") and not definition.get("store", True):
                value = self.related_value(model, row, definition["related"], value)
            if definition.get("type") == "many2one" and value and load == "_classic_read":
                if isinstance(value, int):
                    value = [value, self.display_name(definition.get("relation", ""), value)]
            elif definition.get("type") == "many2one" and isinstance(value, list) and load != "_classic_read":
                value = value[0]
            out[name] = copy.deepcopy(value)
        return out


def _seed_stamps(row):
    """A seed's record gets the creation and update stamps every Odoo record has."""
    when = row.get("write_date") or row.get("create_date") or SEED_DATE
    row.setdefault("create_uid", row.get("write_uid") or SYSTEM_USER["id"])
    row.setdefault("write_uid", SYSTEM_USER["id"])
    row.setdefault("create_date", when)
    row.setdefault("write_date", when)


def _is_empty(value):
    """No value, as a NULL column holds none: an integer 0 and a float 0.0 are values."""
    return value is None or value is False or (isinstance(value, list) and not value)


def _same(current, value):
    """A leaf's "=": False asks for no value; otherwise the values are compared as the column
    holds them (0 is not False)."""
    if value is False or value is None:
        return _is_empty(current)
    if _is_empty(current):
        return False
    return current == value


def _m2o_id(value):
    return value[0] if isinstance(value, list) and value else value


def _company_of(row):
    value = row.get("company_id")
    return value[0] if isinstance(value, list) and value else value


def _operator(op):
    op = op.lower() if isinstance(op, str) else op
    return {"<>": "!=", "==": "="}.get(op, op)


def _leaf_text(leaf):
    """A leaf as Odoo writes it in its errors: a Python tuple."""
    if isinstance(leaf, list):
        leaf = tuple(leaf)
    return repr(leaf)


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


class _Values(frozenset):
    """The values of an "in" leaf, already as the field's column holds them."""


def _in(current, values):
    values = values if isinstance(values, (list, tuple, frozenset)) else [values]
    items = current if isinstance(current, list) else [current]
    try:
        return any(item in values for item in items)
    except TypeError:  # a value that cannot be hashed is in no set
        return False


def _sort_key(store, definition, value, desc):
    """Empty values sort after the others ascending (and, reversed, before them descending)."""
    if isinstance(value, list) and value and definition.get("type") == "many2one":
        value = value[0]
    if definition.get("type") == "many2one" and isinstance(value, int) and not isinstance(value, bool):
        value = store.display_name(definition.get("relation", ""), value)
    if value is None or value is False or (isinstance(value, str) and not value):
        return (1, "")  # no value (an integer 0 is a number: 0 == False in Python, not in PostgreSQL)
    if isinstance(value, list):
        value = value[1] if len(value) > 1 else value[0]
    return (0, value if not isinstance(value, str) else value.lower())


def _declared_fields(fields, declared_models):
    """`fields` with the models of `declared_models` declared anew, each definition laid over
    Odoo's own of the same field."""
    for model, declared in declared_models.items():
        known = odoo_models.FIELDS.get(model, {})
        fields[model] = {name: dict(known.get(name, {}), **definition) for name, definition in declared.items()}
    return fields


def load_seed(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)
