"""Odoo's import method, `load(fields, data)`, as every model answers it over the external API.

`fields` names the columns: "id" an external id ("module.name", or a name in the module
"__import__"), ".id" a database id (searched as the user: a record the record rules hide is
not found), a field's name, "field/.id" a relational field by database ids (a many-to-many's
comma-separated), "field/id" by external id; a column naming no field fails the whole call
("Invalid field name 'x'"). `data` holds the rows. Every cell is converted as Odoo's importer
(ir.fields.converter) converts a text: an empty (false) cell is false; char, text, html and
binary cells are taken as they are; integer and float through int() and float(); a boolean's
must be a text, "1", "true" or "yes" (any case) true, "", "0", "false" or "no" false, another
text refused; a selection's must be a key or a label (any case); a date "YYYY-MM-DD", a date and
time "YYYY-MM-DD HH:MM:SS" in the context's time zone (else the user's, else UTC), kept in UTC;
a relational field's database id must exist, looked up without the record rules as Odoo does (an
archived record is not found but under "active_test": false; one of another company is found,
and refused later by the company checks). A cell Odoo cannot read is a message of its row that
names the field ("field", and its label "field_name"; "moreinfo" the selection's labels, or an
action listing the possible records), and the row goes on without that value; a boolean or
selection cell that is no text (a JSON true) fails the whole call, as Python's AttributeError.

A row whose external id names a record is that record (written with the row's values, unless the
context's "mode" is "update" and the id was made with "noupdate"); a row whose ".id" names a
record is that record, written; any other row is created, in one batch, and given its external id
(with "noupdate" from the context; a new product's template gets one too,
"<id>_product_template"). In update mode a row without either is not made, and fails as Odoo's
does (18: a KeyError of its own code; 19: "Cannot update a record without specifying its id or
xml_id"). An external id of another model's record fails its row, naming the ir.model.data row.

The answer is {"ids": [...], "messages": [...], "nextrow": 0}. When the batch fails the rows go
again one by one, each refusal a message ({"rows": {"from", "to"}, "record", "type": "error",
"message"}): Odoo's own errors in their words, the database's as the importer words them (a
required value missing, in each version's words: wording.import_missing_value), others as
"Unknown error during import: ..."; a batch refused by an Odoo error (a UserError) also has that
refusal first, under the first row's place, whichever row it was. After ten errors, one in ten
rows or more, the rows stop with a warning. Any error undoes the whole call: "ids" is then false.
Going row by row costs the server time (Odoo 18 and 19 took eight to ten times as long as for
the batch alone): the configured `retry_cost` per row tried, paid before the answer.

External ids are unique on the server, as ir_model_data's index keeps them: a call that makes an
id another call made and committed after this one began (which it could not see) fails on that
row with PostgreSQL's "could not serialize access due to concurrent update", as Odoo's does
under REPEATABLE READ. The importer catches it as any database error of a row: the call answers
it as that row's message (Odoo's request retry never sees it), and the row is not made twice.
The text is the database's, in the language its server was configured to answer in
(`lc_messages`, wording.concurrent_update)."""

import datetime
from zoneinfo import ZoneInfo, ZoneInfoNotFoundError

from . import odoo_models, wording
from .exceptions import InternalError, ServerError, UserError, ValidationError, value_error
from .registry import REGISTRY

# Odoo's texts for a boolean cell (its translations of them aside): lower-cased.
TRUES = {"1", "true", "yes"}
FALSES = {"", "0", "false", "no"}
DATE_FORMAT = "%Y-%m-%d"
DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S"


class _RowError(Exception):
    """A value of a row that does not convert (Odoo's ValueError of a converter): a message of
    the row, which fails the import; `moreinfo` what the importer offers beside it."""

    def __init__(self, message, moreinfo=None):
        super().__init__(message)
        self.moreinfo = moreinfo


def _arg(args, kwargs, index, name, default=None):
    if name in kwargs:
        return kwargs[name]
    return args[index] if len(args) > index else default


def _text(value):
    return value if isinstance(value, str) else ("" if value in (None, False) else str(value))


def _label(env, model, name):
    definition = env.store.field_def(model, name)
    return definition.get("string") or name


def _not_text(value, attribute):
    """Odoo's converters call a text's own methods on the cell: any other value fails the whole
    call, as Python's error."""
    return InternalError(f"'{type(value).__name__}' object has no attribute '{attribute}'",
                         "builtins.AttributeError")


def _convert(env, model, name, sub, value):
    """A row's value as the field keeps it, as Odoo's ir.fields.converter makes it from text."""
    definition = env.store.field_def(model, name)
    kind = definition.get("type", "char")
    label = _label(env, model, name)
    if not value:
        return False  # an empty cell (any false value) is false, whatever the field
    if kind in ("many2one", "many2many", "one2many"):
        relation = definition.get("relation", "")
        if kind == "many2one":
            return _relation_id(env, relation, sub, value, label)
        if not isinstance(value, str):
            raise _not_text(value, "split")
        return [_relation_id(env, relation, sub, ref, label) for ref in value.split(",") if ref]
    if kind == "integer":
        return _number(int, value, f"'{value}' does not seem to be an integer for field '{label}'")
    if kind in ("float", "monetary"):
        return _number(float, value, f"'{value}' does not seem to be a number for field '{label}'")
    if kind == "boolean":
        if not isinstance(value, str):
            raise _not_text(value, "lower")
        if value.lower() in TRUES:
            return True
        if value.lower() in FALSES:
            return False
        raise _RowError(f"Unknown value '{value}' for boolean field '{label}'")
    if kind == "selection":
        if not isinstance(value, str):
            raise _not_text(value, "lower")
        # A key or a label, whatever its case.
        for key, shown in definition.get("selection") or []:
            if value.lower() in (str(key).lower(), str(shown).lower()):
                return key
        if "selection" not in definition:
            return value
        raise _RowError(f"Value '{value}' not found in selection field '{label}'",
                        [str(shown) for _key, shown in definition.get("selection") or []])
    if kind == "date":
        return _moment(value, label, "date", env).strftime(DATE_FORMAT)
    if kind == "datetime":
        return _moment(value, label, "datetime", env).strftime(DATETIME_FORMAT)
    return _text(value)  # char, text, html, binary: the cell as it is


def _number(kind, value, refusal):
    try:
        return kind(value)
    except ValueError:
        raise _RowError(refusal) from None
    except TypeError as error:
        raise InternalError(str(error), "builtins.TypeError") from None


def _moment(value, label, kind, env):
    """A date ("YYYY-MM-DD") or a date and time ("YYYY-MM-DD HH:MM:SS", or a date alone at
    midnight), as Odoo reads them. A time is the user's: taken in the context's time zone, else
    the user's, else UTC, and kept in UTC."""
    if not isinstance(value, str):
        raise InternalError(f"'{type(value).__name__}' object is not subscriptable", "builtins.TypeError")
    text = value[:10] if kind == "date" else value[:19]
    if kind == "datetime" and len(text) == 10:
        text += " 00:00:00"
    try:
        parsed = datetime.datetime.strptime(text, DATE_FORMAT if kind == "date" else DATETIME_FORMAT)
    except ValueError:
        raise _RowError(f"'{value}' does not seem to be a valid {kind} for field '{label}'") from None
    if kind == "date":
        return parsed
    zone = datetime.timezone.utc
    user = env.user or {}
    for name in (env.context.get("tz"), user.get("tz"), (user.get("context") or {}).get("tz")):
        if isinstance(name, str) and name:
            try:
                zone = ZoneInfo(name)
                break
            except (ZoneInfoNotFoundError, ValueError):
                continue
    # An hour a change of the clocks makes twice is taken as the later (standard time).
    local = parsed.replace(tzinfo=zone, fold=1)
    return local.astimezone(datetime.timezone.utc).replace(tzinfo=None)


def _found(env, model, rid, rules):
    """Whether the importer finds the record of the id (one row looked at, not the table): an
    archived one only under "active_test": false; with `rules`, as a search of the user finds
    it (the record rules: another company's is not)."""
    row = env.store.records.get(model, {}).get(rid) if model else None
    if row is None:
        return False
    if env.context.get("active_test", True) and not row.get("active", True):
        return False
    return not rules or bool(env.store.company_rule(model, [row], env.context))


def _possible_values(relation, sub):
    """The action the importer offers beside a record it did not find: the related model's
    records, or its external ids."""
    action = {"name": "Possible Values", "type": "ir.actions.act_window", "target": "new", "view_mode": "list,form",
              "views": [[False, "list"], [False, "form"]], "context": {"create": False},
              "help": "See all possible values"}
    if sub in ("id", ".id"):
        action.update(res_model="ir.model.data", domain=[["model", "=", relation]])
    else:
        action["res_model"] = relation
    return action


def _relation_id(env, relation, sub, ref, label):
    if sub == ".id":
        if isinstance(ref, str) and ref.lower() in FALSES:
            return False  # "0", "false", ...: no record
        try:
            rid = int(ref)
        except (TypeError, ValueError):
            raise _RowError(f"Invalid database id '{ref}' for the field '{label}'",
                            _possible_values(relation, sub)) from None
        # Odoo asks only whether the id exists (the record rules do not hide it): an archived
        # record is not found but under "active_test": false.
        if not _found(env, relation, rid, rules=False):
            raise _RowError(f"No matching record found for database id '{ref}' in field '{label}'",
                            _possible_values(relation, sub))
        return rid
    ref = _text(ref)
    if sub == "id":
        entry, _ = env.store.xmlid(ref if "." in ref else f"__import__.{ref}", env.snapshot)
        if entry is None or entry["model"] != relation:
            raise _RowError(f"No matching record found for external id '{ref}' in field '{label}'",
                            _possible_values(relation, sub))
        return entry["res_id"]
    found = [rid for rid, row in env.store.records.get(relation, {}).items()
             if row.get("name") == ref or env.store.display_name(relation, rid) == ref]
    if not found:
        raise _RowError(f"No matching record found for name '{ref}' in field '{label}'",
                        _possible_values(relation, sub))
    return found[0]


def _record_id(env, model, ref):
    """The record a row's ".id" names, searched as the user; raises the row's message when the
    search finds none."""
    try:
        rid = int(ref)
    except (TypeError, ValueError):
        rid = None
    if rid is None or not _found(env, model, rid, rules=True):
        raise _RowError(f"Unknown database identifier '{_text(ref)}'")
    return rid


def _columns(env, model, fields):
    out = []
    for column in fields:
        name, _, sub = str(column).partition("/")
        if name not in ("id", ".id") and not env.store.has_field(model, name):
            raise value_error(f"Invalid field name {name!r}", site="load_field")
        out.append((name, sub))
    return out


def _message(info, text, kind="error"):
    return dict(info, type=kind, message=text)


def _concurrent(env):
    """PostgreSQL's refusal of a row another transaction changed since this one began, in the
    words of the server's language, as psycopg2 hands it on."""
    return InternalError(wording.concurrent_update(env.state.lc_messages), "psycopg2.errors.SerializationFailure")


def _add_xmlid(env, name, model, rid, update):
    """Odoo's insert of an external id: one made and committed by a call this one cannot see
    fails it (PostgreSQL's REPEATABLE READ); one it sees is pointed at the record, but in update
    mode when it was made with "noupdate"."""
    entry, newer = env.store.xmlid(name, env.snapshot)
    if newer is not None:
        raise _concurrent(env)
    if entry is not None and update and entry.get("noupdate"):
        return
    env.store.add_xmlid(name, model, rid, env.context.get("noupdate", False))


def _load_records(env, model, batch, update):
    """Finds or creates the records of the rows (xmlid, database id, values, info); answers
    their ids. Raises what the model raises, or the concurrency failure of a row whose external
    id another call committed meanwhile."""
    store = env.store
    ids = [None] * len(batch)
    create = []
    for index, (xmlid, dbid, vals, _info) in enumerate(batch):
        if not xmlid and dbid:
            ids[index] = dbid
            if vals:
                REGISTRY.find(model, "write", env)(env, model, [[dbid], vals], {})
            continue
        if not xmlid:
            if update:
                # Odoo's update mode makes no record without an external id or a database id:
                # Odoo 18 then misses the record in its own code, Odoo 19 says so.
                if env.version >= 19:
                    raise UserError(wording.UPDATE_WITHOUT_ID_19)
                raise InternalError("'record'", "builtins.KeyError")
            create.append(index)
            continue
        entry, newer = store.xmlid(xmlid, env.snapshot)
        if newer is not None:
            raise _concurrent(env)
        if entry is None:
            create.append(index)
            continue
        if entry["model"] != model:
            # Odoo names the external id's own row (its ir.model.data id), not the record.
            raise ValidationError(f"For external id {xmlid} when trying to create/update a record of model {model} "
                                  f"found record of different model {entry['model']} ({entry.get('data_id')})")
        ids[index] = entry["res_id"]
        if not (update and entry.get("noupdate")) and vals:
            REGISTRY.find(model, "write", env)(env, model, [[entry["res_id"]], vals], {})
    if create:
        made = REGISTRY.find(model, "create", env)(env, model, [[batch[i][2] for i in create]], {})
        news = [batch[i][0] for i in create if batch[i][0]]
        if len(set(news)) < len(news):
            # Two rows of one new external id in one batch: PostgreSQL refuses the second row of
            # the one insert of the ids.
            raise InternalError("ON CONFLICT DO UPDATE command cannot affect row a second time",
                                "psycopg2.errors.CardinalityViolation")
        for index, rid in zip(create, made):
            ids[index] = rid
            xmlid = batch[index][0]
            if not xmlid:
                continue
            _add_xmlid(env, xmlid, model, rid, update)
            # A product made with its template: the template gets an external id of its own.
            row = store.records.get(model, {}).get(rid) or {}
            template = row.get("product_tmpl_id")
            if model == "product.product" and template and not batch[index][2].get("product_tmpl_id"):
                template = template[0] if isinstance(template, list) else template
                _add_xmlid(env, f"{xmlid}_product_template", "product.template", template, update)
    return ids


def _pg_words(env, model, error):
    """A refusal of the database as the import words it (a value missing from a required column
    is told by the column and the table, "a linked model" when it is another model's)."""
    if getattr(error, "site", None) != "required":
        return {"message": error.message}
    column, table = getattr(error, "column", ""), getattr(error, "table", "")
    if table != model.replace(".", "_"):
        owner = table.replace("_", ".")
        return {"message": wording.import_missing_value(_label(env, owner, column), column, "", owner, env.version,
                                                        linked_table=table)}
    return {"message": wording.import_missing_value(_label(env, model, column), column,
                                                    odoo_models.description(model), model, env.version),
            "field": column}


def _from_database(error):
    """Whether the error is the database's (Odoo's importer tells those apart): a psycopg2
    error, or a required column left empty, which Odoo leaves to the database."""
    return getattr(error, "site", None) == "required" or getattr(error, "odoo_name", "").startswith("psycopg2")


def _user_error(error):
    """Odoo's UserError and its kinds (validation, access, missing record), as opposed to
    Python's own errors and the database's."""
    return not isinstance(error, InternalError) and not _from_database(error)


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
        xmlid, dbid, vals = None, None, {}
        for (name, sub), value in zip(columns, list(row) + [""] * (len(columns) - len(row))):
            if name == "id":
                text = _text(value)
                xmlid = (text if "." in text else f"{module}.{text}") if text else None
                continue
            try:
                if name == ".id":
                    dbid = _record_id(env, model, value) if value else None
                    continue
                vals[name] = _convert(env, model, name, sub, value)
            except _RowError as error:
                # The row goes on without the value; the message names the field and its label.
                message = _message(dict(info, field=name), str(error))
                if error.moreinfo is not None:
                    message["moreinfo"] = error.moreinfo
                if name != ".id":
                    message["field_name"] = _label(env, model, name)
                messages.append(message)
        batch.append((xmlid, dbid, vals, info))

    ids = []
    start = store.savepoint()
    if batch:
        point = store.savepoint()
        try:
            ids = _load_records(env, model, batch, update)
        except ServerError as failure:
            store.rollback_to(point)
            # Odoo keeps the batch's own refusal, when it was a UserError, to put first below.
            batch_refusal = _message(batch[0][3], failure.message) if _user_error(failure) else None
            ids = []
            errors = 0
            for count, row in enumerate(batch, 1):
                info = row[3]
                env.delay += env.state.retry_cost
                point = store.savepoint()
                try:
                    ids.extend(_load_records(env, model, [row], update))
                except ServerError as error:
                    store.rollback_to(point)
                    errors += 1
                    if _from_database(error):
                        messages.append(dict(info, type="error", **_pg_words(env, model, error)))
                    elif isinstance(error, InternalError):
                        kind = error.odoo_name.rsplit(".", 1)[-1]
                        messages.append(dict(_message(info, f"Unknown error during import: <class '{kind}'>: "
                                                            f"{error.message}"), moreinfo="Resolve other errors first"))
                    else:
                        messages.append(_message(info, error.message))
                if errors >= 10 and errors >= count / 10:
                    messages.append({"type": "warning", "message": "Found more than 10 errors and more than one "
                                     "error per 10 records, interrupted to avoid showing too many errors."})
                    break
            if errors and batch_refusal is not None and batch_refusal not in messages:
                # Under the first row's place, whichever row it was.
                messages.insert(0, batch_refusal)
    if any(m["type"] == "error" for m in messages):
        store.rollback_to(start)
        return {"ids": False, "messages": messages, "nextrow": 0}
    return {"ids": ids, "messages": messages, "nextrow": 0}
