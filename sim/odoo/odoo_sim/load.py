"""Odoo's import method, `load(fields, data)`, as every model answers it over the external API.

`fields` names the columns: "id" an external id ("module.name", or a name in the module
"__import__"), ".id" a database id, a field's name, "field/.id" a relational field by database
ids (a many-to-many's comma-separated), "field/id" by external id. `data` holds the rows, each
value a text (or nothing). Every row is converted from text as Odoo's importer converts it; a row
whose external id names a record is that record (written with the row's values, unless the
context's "mode" is "update" and the id was made with "noupdate"), any other row is created, in
one batch, and given its external id (with "noupdate" from the context).

The answer is {"ids": [...], "messages": [...], "nextrow": 0}. When the batch fails the rows go
again one by one, each refusal a message ({"rows": {"from", "to"}, "record", "type": "error",
"message"}), Odoo's own errors in their words, others as "Unknown error during import: ...";
after ten errors, one in ten rows or more, the rows stop with a warning. Any error undoes the
whole call: "ids" is then false.

External ids are unique on the server, as ir_model_data's index keeps them: a call that makes an
id another call made and committed after this one began (which it could not see) fails on that
row with PostgreSQL's "could not serialize access due to concurrent update", as Odoo's does
under REPEATABLE READ; the row is not made twice."""

from .exceptions import InternalError, ServerError, ValidationError
from .registry import REGISTRY

TRUES = {"1", "true", "yes"}
FALSES = {"", "0", "false", "no"}
CONCURRENT = "could not serialize access due to concurrent update\n"


class _RowError(Exception):
    """A value of a row that does not convert: the row's message."""


def _arg(args, kwargs, index, name, default=None):
    if name in kwargs:
        return kwargs[name]
    return args[index] if len(args) > index else default


def _text(value):
    return value if isinstance(value, str) else ("" if value in (None, False) else str(value))


def _label(env, model, name):
    definition = env.store.field_def(model, name)
    return definition.get("string") or name


def _convert(env, model, name, sub, value):
    """A row's value as the field keeps it, as Odoo's ir.fields.converter makes it."""
    definition = env.store.field_def(model, name)
    kind = definition.get("type", "char")
    label = _label(env, model, name)
    if not value:
        return False
    text = _text(value)
    if kind in ("many2one", "many2many", "one2many"):
        relation = definition.get("relation", "")
        refs = [text] if kind == "many2one" else [t for t in text.split(",") if t]
        ids = []
        for ref in refs:
            ids.append(_relation_id(env, relation, sub, ref.strip(), label))
        if kind == "many2one":
            return ids[0]
        return ids
    if kind == "integer":
        try:
            return int(text)
        except ValueError:
            raise _RowError(f"'{text}' does not seem to be an integer for field '{label}'") from None
    if kind in ("float", "monetary"):
        try:
            return float(text)
        except ValueError:
            raise _RowError(f"'{text}' does not seem to be a number for field '{label}'") from None
    if kind == "boolean":
        return text.lower() not in FALSES
    if kind == "selection":
        for key, shown in definition.get("selection") or []:
            if text in (key, shown):
                return key
        if "selection" not in definition:
            return text
        raise _RowError(f"Value '{text}' not found in selection field '{label}'")
    return text


def _relation_id(env, relation, sub, ref, label):
    if sub == ".id":
        try:
            rid = int(ref)
        except ValueError:
            raise _RowError(f"Invalid database id '{ref}' for the field '{label}'") from None
        if rid not in env.store.records.get(relation, {}):
            raise _RowError(f"No matching record found for database id '{ref}' in field '{label}'")
        return rid
    if sub == "id":
        entry, _ = env.store.xmlid(ref if "." in ref else f"__import__.{ref}", env.snapshot)
        if entry is None or entry["model"] != relation:
            raise _RowError(f"No matching record found for external id '{ref}' in field '{label}'")
        return entry["res_id"]
    found = [rid for rid, row in env.store.records.get(relation, {}).items()
             if row.get("name") == ref or env.store.display_name(relation, rid) == ref]
    if not found:
        raise _RowError(f"No matching record found for name '{ref}' in field '{label}'")
    return found[0]


def _columns(env, model, fields):
    out = []
    for column in fields:
        name, _, sub = str(column).partition("/")
        if name not in ("id", ".id") and not env.store.has_field(model, name):
            # Odoo looks the column's field up in the model's fields without a check.
            raise InternalError(repr(name), "builtins.KeyError")
        out.append((name, sub))
    return out


def _message(info, text, kind="error"):
    return dict(info, type=kind, message=text)


def _load_records(env, model, batch, update):
    """Finds or creates the records of the rows (xmlid, values, info); answers their ids. Raises
    what the model raises, or the concurrency failure of a row whose external id another call
    committed meanwhile."""
    store = env.store
    ids = [None] * len(batch)
    create = []
    for index, (xmlid, vals, _info) in enumerate(batch):
        if not xmlid:
            create.append(index)
            continue
        entry, newer = store.xmlid(xmlid, env.snapshot)
        if newer is not None:
            raise InternalError(CONCURRENT, "psycopg2.errors.SerializationFailure")
        if entry is None:
            create.append(index)
            continue
        if entry["model"] != model:
            raise ValidationError(f"For external id {xmlid} when trying to create/update a record of model {model} "
                                  f"found record of different model {entry['model']} ({entry['res_id']})")
        ids[index] = entry["res_id"]
        if not (update and entry.get("noupdate")) and vals:
            REGISTRY.find(model, "write", env)(env, model, [[entry["res_id"]], vals], {})
    if create:
        made = REGISTRY.find(model, "create", env)(env, model, [[batch[i][1] for i in create]], {})
        for index, rid in zip(create, made):
            ids[index] = rid
            xmlid = batch[index][0]
            if xmlid:
                # Two rows of one new external id in one batch: PostgreSQL refuses the second
                # row of the one insert of the ids.
                if sum(1 for i in create if batch[i][0] == xmlid) > 1:
                    raise InternalError("ON CONFLICT DO UPDATE command cannot affect row a second time",
                                        "psycopg2.errors.CardinalityViolation")
                store.add_xmlid(xmlid, model, rid, env.context.get("noupdate", False))
    return ids


@REGISTRY.generic("load")
def load(env, model, args, kwargs):
    fields = list(_arg(args, kwargs, 0, "fields", []) or [])
    data = list(_arg(args, kwargs, 1, "data", []) or [])
    update = env.context.get("mode", "init") == "update"
    module = env.context.get("module", "__import__")
    store = env.store
    store.table(model)
    columns = _columns(env, model, fields)
    messages = []
    batch = []
    for index, row in enumerate(data):
        info = {"rows": {"from": index, "to": index}, "record": index}
        xmlid, vals = None, {}
        for (name, sub), value in zip(columns, list(row) + [""] * (len(columns) - len(row))):
            if name == "id":
                text = _text(value)
                xmlid = (text if "." in text else f"{module}.{text}") if text else None
                continue
            if name == ".id":
                continue
            try:
                vals[name] = _convert(env, model, name, sub, value)
            except _RowError as error:
                messages.append(_message(dict(info, field=name), str(error)))
        batch.append((xmlid, vals, info))

    ids = []
    start = store.savepoint()
    if batch:
        point = store.savepoint()
        try:
            ids = _load_records(env, model, batch, update)
        except ServerError:
            store.rollback_to(point)
            ids = []
            errors = 0
            for count, (xmlid, vals, info) in enumerate(batch, 1):
                point = store.savepoint()
                try:
                    ids.extend(_load_records(env, model, [(xmlid, vals, info)], update))
                except ServerError as error:
                    store.rollback_to(point)
                    errors += 1
                    if isinstance(error, InternalError) and not error.odoo_name.startswith("psycopg2"):
                        kind = error.odoo_name.rsplit(".", 1)[-1]
                        messages.append(dict(_message(info, f"Unknown error during import: <class '{kind}'>: "
                                                            f"{error.message}"), moreinfo="Resolve other errors first"))
                    else:
                        messages.append(_message(info, error.message))
                if errors >= 10 and errors >= count / 10:
                    messages.append({"type": "warning", "message": "Found more than 10 errors and more than one "
                                     "error per 10 records, interrupted to avoid showing too many errors."})
                    break
    if any(m["type"] == "error" for m in messages):
        store.rollback_to(start)
        return {"ids": False, "messages": messages, "nextrow": 0}
    return {"ids": ids, "messages": messages, "nextrow": 0}
