"""What Odoo's product and manufacturing modules do when records are written through the plain
ORM methods: a new product variant gets its product template when none is given, a new bill of
materials is active unless said otherwise, and removing a bill of materials removes its lines."""

from ..exceptions import ValidationError
from ..orm import create as orm_create
from ..orm import unlink as orm_unlink
from ..registry import REGISTRY


def _known(env, model):
    return model in env.store.records or model in env.store.fields


def _vals_list(args, kwargs):
    vals = kwargs.get("vals_list", kwargs.get("vals"))
    if vals is None:
        vals = args[0] if args else {}
    return vals


def _with_template(env, vals):
    vals = dict(vals or {})
    for code in (vals.get("default_code"), vals.get("engineering_code")):
        refused = env.state.refused_products.get(code) if isinstance(code, str) else None
        if refused is not None:
            raise ValidationError(refused)
    if not vals.get("product_tmpl_id") and _known(env, "product.template"):
        template = {"name": vals.get("name") or vals.get("default_code") or vals.get("engineering_code") or ""}
        vals["product_tmpl_id"] = env.store.create("product.template", template)
    return vals


def _active(env, vals):
    vals = dict(vals or {})
    vals.setdefault("active", True)
    return vals


def _create_each(env, model, args, kwargs, prepare):
    vals = _vals_list(args, kwargs)
    if isinstance(vals, list):
        return orm_create(env, model, [[prepare(env, v) for v in vals]], {})
    return orm_create(env, model, [prepare(env, vals)], {})


@REGISTRY.method("product.product", "create")
def product_create(env, model, args, kwargs):
    return _create_each(env, model, args, kwargs, _with_template)


@REGISTRY.method("mrp.bom", "create")
def bom_create(env, model, args, kwargs):
    return _create_each(env, model, args, kwargs, _active)


@REGISTRY.method("mrp.bom", "unlink")
def bom_unlink(env, model, args, kwargs):
    ids = kwargs.get("ids", args[0] if args else [])
    ids = [ids] if isinstance(ids, int) and not isinstance(ids, bool) else list(ids or [])
    answer = orm_unlink(env, model, [ids], {})
    lines = env.store.records.get("mrp.bom.line", {})
    for line_id in [rid for rid, line in lines.items() if _bom_of(line) in ids]:
        lines.pop(line_id, None)
    return answer


def _bom_of(line):
    value = line.get("bom_id")
    return value[0] if isinstance(value, list) and value else value
