"""The generic ORM methods every model answers, and the methods of "res.users" the client
calls at login. Each handler is (env, model, args, kwargs).

They check what Odoo checks: the caller's access rights (odoo_models.ACCESS), the fields read
or written and the fields and operators of a domain, the required fields and selection keys of
a create or a write."""

import base64
import binascii

from . import odoo_models, wording
from .exceptions import AccessError, UserError, ValidationError, value_error
from .registry import REGISTRY

# Every field's attributes in fields_get, and what they are when a definition does not say.
ALWAYS = ("change_default", "company_dependent", "default_export_compatible", "depends", "exportable",
          "groupable", "manual", "name", "readonly", "required", "searchable", "sortable", "store", "string",
          "type")
RELATIONAL = ("many2one", "one2many", "many2many")
TEXTUAL = ("char", "text", "html")
UNSORTED = ("one2many", "many2many", "binary")
SEED_ONLY = ("translations",)  # keys of a seed's definitions the server keeps to itself


def _arg(args, kwargs, index, name, default=None):
    if name in kwargs:
        return kwargs[name]
    if len(args) > index:
        return args[index]
    return default


def _ids(value):
    if isinstance(value, int) and not isinstance(value, bool):
        return [value]
    return list(value or [])


# ---- access rights ------------------------------------------------------------------------

def access_message(model, operation, groups, version):
    names = sorted({odoo_models.group_name(g, version) for g in groups})
    allowed = ("This operation is allowed for the following groups:\n" + "\n".join(f"\t- {n}" for n in names)
               if names else "No group currently allows this operation.")
    return (f"You are not allowed to {odoo_models.OPERATION_WORDS[operation]} "
            f"'{odoo_models.description(model)}' ({model}) records.\n\n{allowed}\n\n"
            "Contact your administrator to request access if necessary.")


def check_access(env, model, operation, site=None):
    """Refuses, with Odoo's AccessError, an operation the calling user's groups do not allow; the
    server logs the refusal, as Odoo's access check does."""
    groups = odoo_models.access(model, operation, env.version)
    if groups is None or env.uid == 1:
        return
    if env.store.groups_of(env.uid) & set(groups):
        return
    env.state.server_log("INFO", "odoo.addons.base.models.ir_model",
                         f"Access Denied by ACLs for operation: {operation}, uid: {env.uid}, model: {model}")
    raise AccessError(access_message(model, operation, groups, env.version), site=site or f"access_{operation}")


def check_company_rule(env, model, ids, operation, through=None):
    """Refuses, as Odoo's multi-company record rules do, records of a company the call does not
    work in; `through` names the model whose record read them (a line reading its component)."""
    if not env.store.company_ruled(model):
        return
    rows = env.store.browse(model, ids)
    seen = {row["id"] for row in env.store.company_rule(model, rows, env.context)}
    bad = [row["id"] for row in rows if row["id"] not in seen]
    if not bad:
        return
    raise AccessError(rule_message(env, model, bad, operation, through), site=f"access_{operation}")


def rule_message(env, model, ids, operation, through=None):
    """Odoo's words for records a record rule hides: a user with the technical features
    (base.group_no_one) is told which records and rules, any other the model only."""
    user = env.user or {}
    head = ("Uh-oh! Looks like you have stumbled upon some top-secret records.\n\n"
            f"Sorry, {user.get('name', user.get('login', ''))} (id={env.uid}) doesn't have '{operation}' access to:\n")
    cookies = ("If you really, really need access, perhaps you can win over your friendly administrator with a batch "
               "of freshly baked cookies.")
    if "base.group_no_one" in env.store.groups_of(env.uid):
        listed = "\n".join(f"- {odoo_models.description(model)}, {env.store.display_name(model, rid)} ({model}: {rid})"
                            for rid in ids)
        text = (f"{head}{listed}\n\nBlame the following rules:\n- {odoo_models.description(model)} multi-company\n\n"
                "Note: this might be a multi-company issue. Switching company may help - in Odoo, not in real life!\n\n"
                + cookies)
    else:
        text = f"{head}- {odoo_models.description(model)} ({model})\n\n{cookies}"
    if through:
        text += f"\n\nImplicitly accessed through '{odoo_models.description(through)}' ({through})."
    return text


def _check_writable(env, model):
    """A seed can make a user unable to change a model's records ("readonly_models")."""
    if model in env.user.get("readonly_models", []):
        raise AccessError(access_message(model, "write", ["base.group_system"], env.version), site="access_write")


def _check_attachments(env, model, rows, operation):
    """An attachment is read as its record is read, and written as its record is written."""
    if model != "ir.attachment":
        return
    for res_model in sorted({r.get("res_model") for r in rows if r.get("res_model")}):
        if not env.store.exists(res_model):
            continue
        if env.version >= 19 and operation != "read":
            # Odoo 19 says no more than that, naming neither the record's model nor a group.
            groups = odoo_models.access(res_model, "write", env.version)
            if groups is not None and env.uid != 1 and not env.store.groups_of(env.uid) & set(groups):
                raise AccessError(wording.ATTACHMENT_REFUSED_19, site="access_attachment")
            continue
        check_access(env, res_model, "read" if operation == "read" else "write",
                     site="access_attachment" if operation == "create" else None)


# ---- values -------------------------------------------------------------------------------

def known_values(env, model, vals, commands=True):
    """A create's or a write's values as the columns keep them (a whole number written to a
    decimal field reads back as a decimal, a decimal to an integer field as its whole part, any
    value to a boolean as its truth, none of a field computed at every read), refused as Odoo
    refuses a field the model does not have."""
    vals = dict(vals or {})
    for name, value in vals.items():
        if not env.store.has_field(model, name):
            raise value_error(wording.invalid_field(model, name, env.version, writing=True))
        kind = env.store.field_def(model, name).get("type")
        if kind == "float" and isinstance(value, int) and not isinstance(value, bool):
            vals[name] = float(value)
        elif kind == "integer" and isinstance(value, float):
            vals[name] = int(value)
        elif kind == "boolean" and value is not None and not isinstance(value, bool):
            vals[name] = bool(value)
        elif commands and kind in ("many2many", "one2many") and _is_commands(value):
            vals[name] = _apply_commands([], value)
    return env.store.stored_values(model, vals)


def _is_commands(value):
    return isinstance(value, list) and bool(value) and all(isinstance(c, (list, tuple)) and c for c in value)


def _apply_commands(ids, commands):
    """The ids a relational field holds after Odoo's commands: (6, _, ids) sets them, (5,) clears,
    (4, id) links, (3, id) unlinks; the field keeps ids, not the commands that made them."""
    ids = list(ids)
    for command in commands:
        code = command[0]
        if code == 6:
            ids = [i for i in (command[2] if len(command) > 2 else []) or []]
        elif code == 5:
            ids = []
        elif code == 4 and len(command) > 1 and command[1] not in ids:
            ids.append(command[1])
        elif code == 3 and len(command) > 1:
            ids = [i for i in ids if i != command[1]]
    return ids


def check_selection(env, model, vals):
    """Refuses a selection value that is not one of the field's keys."""
    for name, value in vals.items():
        definition = env.store.field_def(model, name)
        if definition.get("type") != "selection" or not value or "selection" not in definition:
            continue  # an empty value is none, as Odoo takes it
        keys = [item[0] for item in definition.get("selection") or [] if isinstance(item, (list, tuple)) and item]
        if value not in keys:
            owner, field = _stored_on(env, model, name, definition)
            raise value_error(f"Wrong value for {owner}.{field}: {value!r}", site="selection")


def _stored_on(env, model, name, definition):
    """The model and field a related field keeps its value in (a product's "type" is its
    template's), as Odoo names them when it refuses the value."""
    path = definition.get("related")
    if not isinstance(path, str) or "." not in path:
        return model, name
    *through, field = path.split(".")
    owner = model
    for step in through:
        relation = env.store.field_def(owner, step).get("relation")
        if not relation:
            return model, name
        owner = relation
    return owner, field


def required_fields(env, model):
    if model in odoo_models.CREATE_REQUIRED:
        return [f for f in odoo_models.CREATE_REQUIRED[model] if f in env.store.fields.get(model, {})]
    return [name for name, definition in env.store.fields.get(model, {}).items() if definition.get("required")]


def check_required(env, model, vals):
    """Refuses, with Odoo's several-line ValidationError, a create that leaves a required field
    without a value."""
    defaults = dict(odoo_models.DEFAULTS.get(model, {}), **env.store.defaults.get(model, {}))
    for name in required_fields(env, model):
        value = vals.get(name, defaults.get(name, False))
        if value in (False, None, "", []):
            raise missing_value(env, model, name)


def check_required_kept(env, model, vals):
    """Refuses, as a create missing it, a write that empties a required field: the column is
    NOT NULL, and Odoo answers the violation with the same words. A variant's name is its
    template's column, refused as the template's."""
    owners = [(model, required_fields(env, model))]
    if model == "product.product":
        owners.append(("product.template", [n for n in required_fields(env, "product.template") if n == "name"]))
    for owner, names in owners:
        for name in names:
            if name in vals and vals[name] in (False, None):
                raise missing_value(env, owner, name)


def missing_value(env, model, name):
    definition = env.store.field_def(model, name)
    string = definition.get("string") or odoo_models.FIELDS.get(model, {}).get(name, {}).get("string") \
        or odoo_models.default_string(name)
    return ValidationError(wording.missing_value(odoo_models.description(model), model, string, name, env.version),
                           site="required", column=name, table=model.replace(".", "_"))


def prepare_create(env, model, vals):
    """A create's values as Odoo takes them: known fields only, required ones present, selection
    values among the keys."""
    vals = known_values(env, model, vals)
    check_required(env, model, vals)
    check_selection(env, model, vals)
    return vals


# ---- methods ------------------------------------------------------------------------------

@REGISTRY.generic("search")
def search(env, model, args, kwargs):
    check_access(env, model, "read", site="access_read")
    domain = _arg(args, kwargs, 0, "domain", []) or _arg(args, kwargs, 0, "args", [])
    return env.store.search(
        model, domain, _arg(args, kwargs, 1, "offset", 0), _arg(args, kwargs, 2, "limit"),
        _arg(args, kwargs, 3, "order"), env.context,
    )


@REGISTRY.generic("search_count")
def search_count(env, model, args, kwargs):
    check_access(env, model, "read", site="access_read")
    domain = _arg(args, kwargs, 0, "domain", [])
    return len(env.store.search(model, domain, context=env.context))


@REGISTRY.generic("read")
def read(env, model, args, kwargs):
    ids = _ids(_arg(args, kwargs, 0, "ids", []))
    fields = _arg(args, kwargs, 1, "fields", None)
    load = kwargs.get("load", "_classic_read")
    check_access(env, model, "read")
    env.store.check_fields(model, fields)
    # Odoo reads the records that exist: an id that does not is left out, not refused; one the
    # record rules hide is refused.
    rows = env.store.existing(model, ids)
    check_company_rule(env, model, [row["id"] for row in rows], "read")
    _check_attachments(env, model, rows, "read")
    return _sizes(env, model, [env.store.read_row(model, row, fields, load) for row in rows])


@REGISTRY.generic("search_read")
def search_read(env, model, args, kwargs):
    domain = _arg(args, kwargs, 0, "domain", [])
    fields = _arg(args, kwargs, 1, "fields", None)
    check_access(env, model, "read", site="access_read")
    ids = env.store.search(
        model, domain, _arg(args, kwargs, 2, "offset", 0), _arg(args, kwargs, 3, "limit"),
        _arg(args, kwargs, 4, "order"), env.context,
    )
    env.store.check_fields(model, fields)
    rows = env.store.browse(model, ids)
    _check_attachments(env, model, rows, "read")
    return _sizes(env, model, [env.store.read_row(model, row, fields) for row in rows])


def _sizes(env, model, rows):
    """With "bin_size" in the context Odoo answers a binary field's size, not its content."""
    if not env.context.get("bin_size"):
        return rows
    for row in rows:
        for name, value in row.items():
            if isinstance(value, str) and value and env.store.field_def(model, name).get("type") == "binary":
                row[name] = human_size(_decoded_length(value))
    return rows


def _decoded_length(text):
    try:
        return len(base64.b64decode(text, validate=False))
    except (ValueError, binascii.Error):
        return len(text)


def human_size(size):
    """Odoo's tools.human_size."""
    units = ("bytes", "Kb", "Mb", "Gb", "Tb")
    s, i = float(size), 0
    while s >= 1024 and i < len(units) - 1:
        s /= 1024
        i += 1
    return "%0.2f %s" % (s, units[i])


@REGISTRY.generic("read_group")
def read_group(env, model, args, kwargs):
    domain = _arg(args, kwargs, 0, "domain", [])
    fields = [f.split(":")[0] for f in _arg(args, kwargs, 1, "fields", []) or []]
    groupby = _arg(args, kwargs, 2, "groupby", []) or []
    groupby = [groupby] if isinstance(groupby, str) else list(groupby)
    offset, limit = _arg(args, kwargs, 3, "offset", 0) or 0, _arg(args, kwargs, 4, "limit")
    orderby = _arg(args, kwargs, 5, "orderby", False)
    lazy = _arg(args, kwargs, 6, "lazy", True)
    check_access(env, model, "read", site="access_read")
    env.store.check_fields(model, fields + [g.split(":")[0] for g in groupby])
    rows = env.store.browse(model, env.store.search(model, domain, context=env.context))
    keys = groupby[:1] if lazy else groupby
    groups = {}
    for row in rows:
        value = tuple(_group_value(row.get(k.split(":")[0])) for k in keys)
        groups.setdefault(value, []).append(row)
    representatives = {value: dict(zip([k.split(":")[0] for k in keys], value), id=members[0]["id"])
                       for value, members in groups.items()}
    order = orderby or ", ".join(k.split(":")[0] for k in keys) or None
    ordered = env.store.sort(model, list(representatives.values()), order)
    out = []
    count_key = f"{keys[0].split(':')[0]}_count" if lazy and keys else "__count"
    for representative in ordered[offset:offset + limit if limit else None]:
        value = tuple(representative[k.split(":")[0]] for k in keys)
        members = groups[value]
        entry = {}
        for key, item in zip(keys, value):
            name = key.split(":")[0]
            entry[name] = env.store.read_row(model, members[0], [name])[name]
        entry[count_key] = len(members)
        for name in fields:
            if name in entry or name in keys:
                continue
            if env.store.field_def(model, name).get("type") in ("integer", "float", "monetary"):
                entry[name] = sum(m.get(name) or 0 for m in members)
        entry["__domain"] = [[k.split(":")[0], "=", v] for k, v in zip(keys, value)] + list(domain or [])
        out.append(entry)
    return out


def _group_value(value):
    if isinstance(value, list):
        return value[0] if value else False
    return value


@REGISTRY.generic("create")
def create(env, model, args, kwargs):
    vals = _arg(args, kwargs, 0, "vals_list", None)
    if vals is None:
        vals = _arg(args, kwargs, 0, "vals", {})
    check_access(env, model, "create")
    _check_writable(env, model)
    batch = vals if isinstance(vals, list) else [vals]
    prepared = [prepare_create(env, model, v) for v in batch]
    _check_attachments(env, model, prepared, "create")
    ids = [env.store.create(model, v) for v in prepared]
    check_company_rule(env, model, ids, "create")
    return ids if isinstance(vals, list) else ids[0]


@REGISTRY.generic("write")
def write(env, model, args, kwargs):
    ids = _ids(_arg(args, kwargs, 0, "ids", []))
    vals = known_values(env, model, _arg(args, kwargs, 1, "vals", {}), commands=False)
    if not ids:
        return True  # Odoo writes nothing on no record, and checks nothing
    if not (model == "res.users" and ids == [env.uid]):  # a user may write some of their own fields
        check_access(env, model, "write")
    _check_writable(env, model)
    rows = env.store.browse(model, ids)
    _check_attachments(env, model, rows, "write")
    check_selection(env, model, vals)
    check_required_kept(env, model, vals)
    env.store.writes[model] = env.store.writes.get(model, 0) + 1
    relational = {name for name, value in vals.items() if _is_commands(value) and
                  env.store.field_def(model, name).get("type") in ("many2many", "one2many")}
    for row in rows:
        row_vals = dict(vals)
        for name in relational:
            held = row.get(name)
            row_vals[name] = _apply_commands(held if isinstance(held, list) else [], vals[name])
        env.store.write_row(row, row_vals)
    return True


@REGISTRY.generic("unlink")
def unlink(env, model, args, kwargs):
    ids = _ids(_arg(args, kwargs, 0, "ids", []))
    if not ids:
        return True
    check_access(env, model, "unlink")
    _check_writable(env, model)
    rows = env.store.browse(model, ids)
    _check_attachments(env, model, rows, "unlink")
    table = env.store.table(model)
    for rid in ids:
        table.pop(rid, None)
    env.store.drop_xmlids(model, ids)
    if model == "ir.model.data":
        env.store.forget_xmlid_rows(ids)
    return True


def field_attributes(env, model, name, definition):
    """Every attribute Odoo's fields_get gives the field: the always-present ones (their default
    where the definition does not say), then those that apply to its kind."""
    kind = definition.get("type", "char")
    store = definition.get("store", True)
    if "exportable" in definition and "depends" in definition:
        # A definition with Odoo's own attributes (one taken from a real server) is answered as it is.
        return dict(sorted((k, v) for k, v in definition.items() if k not in SEED_ONLY))
    entry = {
        "change_default": False, "company_dependent": False, "default_export_compatible": False, "depends": [],
        "exportable": True, "groupable": bool(store) and kind not in UNSORTED, "manual": False, "name": name,
        "readonly": False, "required": False, "searchable": bool(store) or kind not in ("binary",),
        "sortable": bool(store) and kind not in UNSORTED, "store": store,
        "string": definition.get("string") or odoo_models.default_string(name), "type": kind,
    }
    if kind in TEXTUAL:
        entry["translate"] = False
    if kind in RELATIONAL:
        entry.update({"context": {}, "domain": []})
    for key, value in definition.items():
        if key not in SEED_ONLY:
            entry[key] = value
    translations = definition.get("translations", {})
    entry["string"] = translations.get(env.context.get("lang"), entry["string"])
    return dict(sorted(entry.items()))


@REGISTRY.generic("fields_get")
def fields_get(env, model, args, kwargs):
    env.store.table(model)
    allfields = _arg(args, kwargs, 0, "allfields", None)
    attributes = _arg(args, kwargs, 1, "attributes", None)
    out = {}
    for name, definition in env.store.model_fields(model).items():
        if allfields and name not in allfields:
            continue
        entry = field_attributes(env, model, name, definition)
        if attributes:
            entry = {k: v for k, v in entry.items() if k in attributes}
        out[name] = entry
    return out


@REGISTRY.generic("default_get")
def default_get(env, model, args, kwargs):
    fields = _arg(args, kwargs, 0, "fields_list", [])
    # Odoo answers the defaults a create fills in: the fields' own (a product is active, of type
    # "consu", ...), then the database's; a variant's template fields have the template's.
    declared = env.store.fields.get(model, {})
    defaults = {k: v for k, v in odoo_models.DEFAULTS.get(model, {}).items() if k in declared}
    if model == "product.product":
        defaults.update({k: v for k, v in env.store.defaults.get("product.template", {}).items() if k in declared})
    defaults.update(env.store.defaults.get(model, {}))
    return {k: v for k, v in defaults.items() if not fields or k in fields}


@REGISTRY.generic("name_search")
def name_search(env, model, args, kwargs):
    name = _arg(args, kwargs, 0, "name", "")
    domain = _arg(args, kwargs, 1, "args", None) or _arg(args, kwargs, 1, "domain", None) or []
    operator = _arg(args, kwargs, 2, "operator", "ilike")
    limit = _arg(args, kwargs, 3, "limit", 100)
    if name:
        domain = ["&", ["name", operator, name]] + domain if domain else [["name", operator, name]]
    ids = env.store.search(model, domain, limit=limit, context=env.context)
    return [[rid, env.store.display_name(model, rid)] for rid in ids]


@REGISTRY.generic("onchange")
def onchange(env, model, args, kwargs):
    values = _arg(args, kwargs, 1, "values", {}) or {}
    field_names = _arg(args, kwargs, 2, "field_names", [])
    if env.version >= 17 and not isinstance(field_names, list):
        return {}  # the shape of Odoo 16 and earlier: a newer server answers nothing
    names = field_names if isinstance(field_names, list) else [field_names]
    rules = env.store.onchanges.get(model, {})
    result = {"value": {}}
    for name in names:
        rule = rules.get(name)
        if rule:
            result["value"].update(rule.get("value", {}))
            if "warning" in rule:
                result["warning"] = rule["warning"]
    del values
    return result


DEFAULT_ARCHES = {
    "form": '<form><sheet><group><field name="display_name"/></group></sheet></form>',
    "list": '<list><field name="display_name"/></list>',
    "tree": '<tree><field name="display_name"/></tree>',
    "search": '<search><field name="display_name"/></search>',
}


def _view(env, model, view_id, view_type):
    views = env.store.views.get(model, {})
    view = views.get(view_type)
    if view is None and view_type in DEFAULT_ARCHES:
        # A model none of whose views of that type is installed gets Odoo's default view, as
        # every model does (its _get_default_<type>_view): the record's name.
        return {"arch": DEFAULT_ARCHES[view_type], "view_id": False}
    if view is None:
        raise UserError(f"No {view_type} view for {model}")
    if view_id and view.get("view_id") not in (None, view_id):
        for candidate in views.values():
            if candidate.get("view_id") == view_id:
                view = candidate
    return view


def _legacy_view(env, model, view_id, view_type):
    """A view in the shape fields_view_get gives it: from Odoo 17 on read as get_views answers it
    (the modules' views included), before from the stored views."""
    if env.version < 17:
        view = _view(env, model, view_id, view_type)
        return {
            "arch": view["arch"],
            "fields": fields_get(env, model, [], {}),
            "model": model,
            "name": view.get("name", f"{model}.{view_type}"),
            "type": view_type,
            "view_id": view.get("view_id", False),
        }
    handler = REGISTRY.find(model, "get_views", env)
    answer = handler(env, model, [[[view_id, view_type]]], {"options": {}})
    view = answer["views"][view_type]
    fields = answer.get("models", {}).get(model, {})
    return {
        "arch": view["arch"],
        "fields": fields.get("fields", fields) if isinstance(fields, dict) else {},
        "model": view.get("model", model),
        "name": view.get("name", f"{model}.{view_type}"),
        "type": view_type,
        "view_id": view.get("id", False),
    }


# The PLM module's view read, on every server version: a server without it has no such method.
@REGISTRY.generic("zav_fields_view_get", module="plm")
def zav_fields_view_get(env, model, args, kwargs):
    view_id = _arg(args, kwargs, 0, "view_id", False)
    view_type = _arg(args, kwargs, 1, "view_type", "form")
    return _legacy_view(env, model, view_id, view_type)


@REGISTRY.generic("fields_view_get", max_version=16)
def fields_view_get(env, model, args, kwargs):
    view_id = _arg(args, kwargs, 0, "view_id", False)
    view_type = _arg(args, kwargs, 1, "view_type", "form")
    return _legacy_view(env, model, view_id, view_type)


@REGISTRY.generic("get_views", min_version=17)
def get_views(env, model, args, kwargs):
    requested = _arg(args, kwargs, 0, "views", [])
    out = {"views": {}, "models": {model: {"fields": fields_get(env, model, [], {})}}}
    for view_id, view_type in requested:
        view = _view(env, model, view_id, view_type)
        out["views"][view_type] = {"arch": view["arch"], "id": view.get("view_id", False), "model": model}
    return out


@REGISTRY.method("res.users", "context_get")
def context_get(env, model, args, kwargs):
    context = {"lang": "en_US", "tz": False}
    context.update(env.user.get("context", {}))
    context["uid"] = env.uid
    return context


@REGISTRY.method("res.users", "zav_context_get")
def zav_context_get(env, model, args, kwargs):
    return context_get(env, model, args, kwargs)


@REGISTRY.method("res.users", "has_group")
def has_group(env, model, args, kwargs):
    ids = args[0] if args and isinstance(args[0], list) else [env.uid]
    group = args[1] if len(args) > 1 else (args[0] if args and isinstance(args[0], str) else kwargs.get("group_ext_id"))
    return group in env.store.groups_of(ids[0] if ids else env.uid)
