"""The model methods of Odoo's web client that the client calls too, from Odoo 17 on: `web_read`,
a read of records with the records they point to read in the same call, as its second argument
asks (field name -> {"fields": {...}} for the related records' own fields; an empty one for the
field's plain value). As Odoo answers it: a many2one read with "fields" is an object {"id", ...} (false
when empty), without them the id; a one2many or many2many with "fields" is a list of such objects
in the order the field holds them, without them the list of ids. Each record is read through the
model's own read (so that a model's own fields, res.users' groups among them, are answered as
there). And `get_metadata`, what the web client's "View Metadata" shows of records: their stamps
and external ids."""

from . import orm
from .registry import REGISTRY

RELATIONAL = ("many2one", "one2many", "many2many")


def _read_records(env, model, ids, names):
    handler = REGISTRY.find(model, "read", env)
    return handler(env, model, [ids, names or ["id"]], {"load": None})


def _web_read(env, model, ids, wanted_fields):
    names = [name for name in wanted_fields if name != "id"]
    rows = [{"id": rid} for rid in ids] if not names else _read_records(env, model, ids, names)
    for name, spec in wanted_fields.items():
        definition = env.store.field_def(model, name)
        kind = definition.get("type")
        relation = definition.get("relation")
        if kind not in RELATIONAL or not isinstance(spec, dict) or not relation:
            continue
        if kind == "many2one":
            if "fields" not in spec:
                for row in rows:
                    value = row.get(name)
                    row[name] = value[0] if isinstance(value, list) and value else value
                continue
            wanted = [row.get(name) for row in rows]
            wanted = [v[0] if isinstance(v, list) and v else v for v in wanted]
            linked = sorted({v for v in wanted if isinstance(v, int) and not isinstance(v, bool)})
            subs = {r["id"]: r for r in _web_read(env, relation, linked, dict(spec["fields"]))}
            for row, value in zip(rows, wanted):
                row[name] = subs.get(value, {"id": value}) if value else False
        else:
            if not spec:
                continue
            for row in rows:
                # The records the field holds, in the related model's own order, as Odoo reads them.
                held = env.store.search(relation, [["id", "in", list(row.get(name) or [])]], context=env.context)
                subs = {r["id"]: r for r in _web_read(env, relation, held, dict(spec.get("fields", {})))}
                row[name] = [subs.get(v, {"id": v}) for v in held]
    return rows


@REGISTRY.generic("web_read", min_version=17)
def web_read(env, model, args, kwargs):
    ids = orm._ids(orm._arg(args, kwargs, 0, "ids", []))
    # Odoo's own name of the argument, when it is given by name.
    wanted_fields = orm._arg(args, kwargs, 1, "specification", {}) or {}
    orm.check_access(env, model, "read")
    return _web_read(env, model, [row["id"] for row in env.store.existing(model, ids)], wanted_fields)


@REGISTRY.generic("get_metadata")
def get_metadata(env, model, args, kwargs):
    """Odoo's get_metadata (its web client's "View Metadata"): each record read as the user reads
    it (a record the user may not read refuses the call), with who made and last wrote it and
    when, and its external ids, read past ir.model.data's own rights as Odoo reads them:
    "xmlids" each {"xmlid", "noupdate"} in the order they were made, "xmlid" and "noupdate" those
    of the first."""
    ids = orm._ids(orm._arg(args, kwargs, 0, "ids", []))
    rows = REGISTRY.find(model, "read", env)(env, model, [ids, ["create_uid", "create_date", "write_uid", "write_date"]], {})
    made = {}
    data = env.store.records.get("ir.model.data", {})
    for row_id in sorted(data):
        entry = data[row_id]
        if entry.get("model") == model:
            made.setdefault(entry.get("res_id"), []).append(
                {"xmlid": f"{entry.get('module')}.{entry.get('name')}", "noupdate": bool(entry.get("noupdate"))})
    for row in rows:
        xmlids = made.get(row["id"], [])
        row["xmlid"] = xmlids[0]["xmlid"] if xmlids else False
        row["noupdate"] = xmlids[0]["noupdate"] if xmlids else False
        row["xmlids"] = xmlids
    return rows
