"""What the client's search window meets on a plm server: the list and search views of
documents and check-outs, the document previews of product templates (the rows of the
bill-of-materials trees), preview cards that show the document's code, name and revision, and
the document model's search that takes ("id", "=", [ids]) as Odoo does, as ("id", "in", ids).

Installed when the seed lists the module "plm_search"; without it every call answers as before.
"""

import html

from ..exceptions import UserError
from ..orm import search_read as orm_search_read
from ..registry import REGISTRY
from . import erp_lists, erp_views, plm_client, plm_forms

MODULE = "plm_search"

ARCHES = {
    "ir.attachment": {
        "list": """<list string="Documents">
  <field name="engineering_code"/>
  <field name="engineering_revision"/>
  <field name="name"/>
  <field name="engineering_state"/>
  <field name="description"/>
</list>""",
        "search": """<search string="Documents">
  <field name="name"/>
  <field name="engineering_code"/>
  <field name="description"/>
</search>""",
    },
    "plm.checkout": {
        "list": """<list string="Check-outs">
  <field name="documentid"/>
  <field name="userid"/>
  <field name="hostname"/>
  <field name="hostpws"/>
</list>""",
        "search": """<search string="Check-outs">
  <field name="documentid"/>
  <field name="hostname"/>
</search>""",
    },
}


def _installed(env):
    return MODULE in env.modules


def _get_views(env, model, args, kwargs):
    requested = args[0] if args else kwargs.get("views", [])
    stored = plm_forms._stored_views(env) if plm_forms.MODULE in env.modules else {}
    if not _installed(env) or model not in ARCHES:
        if model == "ir.attachment":
            return plm_forms._get_views(env, model, args, kwargs)
        raise UserError(f"No views for {model}")
    out = {"views": {}, "models": {model: {"fields": erp_lists._field_defs(env, model)}}}
    for view_id, view_type in requested:
        view = stored.get(view_id)
        if view is not None and view.get("model") == model:
            out["views"][view_type] = {"arch": view["arch"], "id": view_id, "model": model, "name": view["name"]}
            continue
        if view_type not in ARCHES[model]:
            raise UserError(f"No {view_type} view for {model}")
        out["views"][view_type] = {"arch": ARCHES[model][view_type], "id": 700 + sorted(ARCHES).index(model),
                                   "model": model, "name": f"{model}.{view_type}"}
    return out


def _card(doc):
    """A document's preview card: its code, revision and file name, escaped, with some room
    around them."""
    code = html.escape(str(doc.get("engineering_code") or ""))
    name = html.escape(str(doc.get("name") or ""))
    revision = int(doc.get("engineering_revision") or 0)
    return (f'<table cellpadding="6"><tr><td align="center"><b>{code}</b> rev {revision}<br/>{name}</td></tr>'
            f"</table>")


def _card_tooltip(doc):
    description = html.escape(str(doc.get("description") or ""))
    return f"<div><h3>{html.escape(str(doc.get('engineering_code') or ''))}</h3><p>{description}</p></div>"


def _attached(env, products, with_tooltip=True):
    out = []
    for product in products:
        for doc in env.store.browse("ir.attachment", product.get("linkeddocuments", []) or []):
            out.append([doc["id"], product["id"], _card(doc), _card_tooltip(doc) if with_tooltip else ""])
    return out


def _ids(args):
    ids = args[0] if args else []
    return [ids] if isinstance(ids, int) else list(ids or [])


@REGISTRY.method("ir.attachment", "getAttachedHtmlDoucment", module=plm_client.MODULE)
def getAttachedHtmlDoucment(env, model, args, kwargs):
    if not _installed(env):
        return plm_client.getAttachedHtmlDoucment(env, model, args, kwargs)
    # The list carries no hover previews: each button asks for its own on first hover.
    return _attached(env, env.store.browse("product.product", _ids(args)), with_tooltip=False)


# The PLM module answers the documents of templates as it answers those of products, so the
# method is there wherever the module is; this module's own shape (no hover previews) only when
# it is installed. Registered with this module alone, the README's server, which has not got it,
# answered a row chosen in the structure search with "the method does not exist".
@REGISTRY.method("ir.attachment", "getAttachedHtmlDoucmentTemplate", module=plm_client.MODULE)
def getAttachedHtmlDoucmentTemplate(env, model, args, kwargs):
    templates = set(_ids(args))
    products = [p for p in sorted(env.store.records.get("product.product", {}).values(), key=lambda p: p["id"])
                if (p.get("product_tmpl_id")[0] if isinstance(p.get("product_tmpl_id"), list)
                    else p.get("product_tmpl_id")) in templates]
    attached = (_attached(env, products, with_tooltip=False) if _installed(env)
                else plm_client.getAttachedHtmlDoucment(env, "product.product", [[p["id"] for p in products]], {}))
    out = []
    for entry in attached:
        template = next(p for p in products if p["id"] == entry[1]).get("product_tmpl_id")
        entry[1] = template[0] if isinstance(template, list) else template
        out.append(entry)
    return out


@REGISTRY.method("ir.attachment", "getHtmlDocument", module=plm_client.MODULE)
def getHtmlDocument(env, model, args, kwargs):
    if not _installed(env):
        return plm_client.getHtmlDocument(env, model, args, kwargs)
    doc = env.store.browse("ir.attachment", [args[0]])[0]
    return [_card(doc), _card_tooltip(doc)]


@REGISTRY.method("ir.attachment", "getHtmlDocuments", module=plm_client.MODULE)
def getHtmlDocuments(env, model, args, kwargs):
    if not _installed(env):
        return plm_client.getHtmlDocuments(env, model, args, kwargs)
    plm_client._need(env, model, "getHtmlDocuments", low=19)
    ids, with_tooltip = args[0], args[1] if len(args) > 1 else False
    return [[d["id"], _card(d), _card_tooltip(d) if with_tooltip else ""]
            for d in env.store.browse("ir.attachment", ids)]


@REGISTRY.method("ir.attachment", "search_read", module=MODULE)
def attachment_search_read(env, model, args, kwargs):
    """Odoo reads ("id", "=", [ids]) as ("id", "in", [ids])."""
    args = list(args)
    domain = args[0] if args else kwargs.get("domain", [])
    fixed = [["id", "in", leaf[2]] if isinstance(leaf, (list, tuple)) and len(leaf) == 3 and leaf[0] == "id"
             and leaf[1] == "=" and isinstance(leaf[2], list) else leaf for leaf in domain]
    if args:
        args[0] = fixed
    else:
        kwargs = dict(kwargs, domain=fixed)
    return orm_search_read(env, model, args, kwargs)


REGISTRY.method("ir.attachment", "get_views", module=erp_views.MODULE)(_get_views)
REGISTRY.method("plm.checkout", "get_views", module=MODULE)(_get_views)
