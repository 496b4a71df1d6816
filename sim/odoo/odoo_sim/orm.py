"""The generic ORM methods every model answers, and the methods of "res.users" the client
calls at login. Each handler is (env, model, args, kwargs)."""

from .exceptions import AccessError, UserError
from .registry import REGISTRY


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


@REGISTRY.generic("search")
def search(env, model, args, kwargs):
    domain = _arg(args, kwargs, 0, "domain", []) or _arg(args, kwargs, 0, "args", [])
    return env.store.search(
        model, domain, _arg(args, kwargs, 1, "offset", 0), _arg(args, kwargs, 2, "limit"),
        _arg(args, kwargs, 3, "order"), env.context,
    )


@REGISTRY.generic("search_count")
def search_count(env, model, args, kwargs):
    domain = _arg(args, kwargs, 0, "domain", [])
    return len(env.store.search(model, domain, context=env.context))


@REGISTRY.generic("read")
def read(env, model, args, kwargs):
    ids = _ids(_arg(args, kwargs, 0, "ids", []))
    fields = _arg(args, kwargs, 1, "fields", None)
    load = kwargs.get("load", "_classic_read")
    rows = env.store.browse(model, ids)
    return [env.store.read_row(model, row, fields, load) for row in rows]


@REGISTRY.generic("search_read")
def search_read(env, model, args, kwargs):
    domain = _arg(args, kwargs, 0, "domain", [])
    fields = _arg(args, kwargs, 1, "fields", None)
    ids = env.store.search(
        model, domain, _arg(args, kwargs, 2, "offset", 0), _arg(args, kwargs, 3, "limit"),
        _arg(args, kwargs, 4, "order"), env.context,
    )
    return [env.store.read_row(model, row, fields) for row in env.store.browse(model, ids)]


@REGISTRY.generic("create")
def create(env, model, args, kwargs):
    vals = _arg(args, kwargs, 0, "vals_list", None)
    if vals is None:
        vals = _arg(args, kwargs, 0, "vals", {})
    _check_writable(env, model)
    if isinstance(vals, list):
        return [env.store.create(model, v) for v in vals]
    return env.store.create(model, vals)


@REGISTRY.generic("write")
def write(env, model, args, kwargs):
    ids = _ids(_arg(args, kwargs, 0, "ids", []))
    vals = _arg(args, kwargs, 1, "vals", {})
    _check_writable(env, model)
    for row in env.store.browse(model, ids):
        row.update(vals)
    return True


@REGISTRY.generic("unlink")
def unlink(env, model, args, kwargs):
    ids = _ids(_arg(args, kwargs, 0, "ids", []))
    _check_writable(env, model)
    env.store.browse(model, ids)
    table = env.store.table(model)
    for rid in ids:
        table.pop(rid, None)
    return True


@REGISTRY.generic("fields_get")
def fields_get(env, model, args, kwargs):
    env.store.table(model)
    allfields = _arg(args, kwargs, 0, "allfields", None)
    attributes = _arg(args, kwargs, 1, "attributes", None)
    out = {}
    for name, definition in env.store.fields.get(model, {}).items():
        if allfields and name not in allfields:
            continue
        entry = dict(definition)
        string = entry.get("string", name)
        translations = entry.pop("translations", {})
        entry["string"] = translations.get(env.context.get("lang"), string)
        if attributes:
            entry = {k: v for k, v in entry.items() if k in attributes}
        out[name] = entry
    return out


@REGISTRY.generic("default_get")
def default_get(env, model, args, kwargs):
    fields = _arg(args, kwargs, 0, "fields_list", [])
    defaults = env.store.defaults.get(model, {})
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


def _view(env, model, view_id, view_type):
    views = env.store.views.get(model, {})
    view = views.get(view_type)
    if view is None:
        raise UserError(f"No {view_type} view for {model}")
    if view_id and view.get("view_id") not in (None, view_id):
        for candidate in views.values():
            if candidate.get("view_id") == view_id:
                view = candidate
    return view


@REGISTRY.generic("zav_fields_view_get")
def zav_fields_view_get(env, model, args, kwargs):
    view_id = _arg(args, kwargs, 0, "view_id", False)
    view_type = _arg(args, kwargs, 1, "view_type", "form")
    view = _view(env, model, view_id, view_type)
    return {
        "arch": view["arch"],
        "fields": fields_get(env, model, [], {}),
        "model": model,
        "name": view.get("name", f"{model}.{view_type}"),
        "type": view_type,
        "view_id": view.get("view_id", False),
    }


@REGISTRY.generic("fields_view_get", max_version=16)
def fields_view_get(env, model, args, kwargs):
    return zav_fields_view_get(env, model, args, kwargs)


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
    return dict(env.user.get("context", {"lang": "en_US", "tz": False}))


@REGISTRY.method("res.users", "zav_context_get")
def zav_context_get(env, model, args, kwargs):
    return context_get(env, model, args, kwargs)


def _check_writable(env, model):
    readonly = env.user.get("readonly_models", [])
    if model in readonly:
        raise AccessError(
            f"You are not allowed to modify '{model}' records.\n\n"
            f"This operation is allowed for the following groups:\n\t- Administration/Settings"
        )
