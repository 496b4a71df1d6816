"""List and search views as the client shows them, and the calls behind the relational widgets:
per-version list and search arches for partners, products and messages, posting on a record's
own thread, the planned activities, relation commands on write and create, and the exploded and
imploded bills of materials as a tree. Installed with the module "larkspan_views"."""

import json

from ..exceptions import UserError
from ..orm import DEFAULT_ARCHES, check_access, fields_get
from ..registry import REGISTRY
from . import erp_views

MODULE = erp_views.MODULE


def partner_list(version):
    optional = ' optional="hide"' if version >= 19 else ""
    return f"""<list string="Contacts">
  <field name="name"/>
  <field name="email"/>
  <field name="phone"{optional}/>
  <field name="city"/>
  <field name="category_id" widget="many2many_tags"/>
  <field name="parent_id"/>
  <field name="is_company" column_invisible="True"/>
  <field name="image_1920" widget="image" invisible="not is_company"/>
</list>"""


def partner_search(version):
    extra = '<filter string="Archived" name="inactive" domain="[(\'active\', \'=\', False)]"/>' if version >= 20 else ""
    return f"""<search string="Search Partner">
  <field name="name"/>
  <field name="email"/>
  <field name="city"/>
  <separator/>
  <filter string="Companies" name="type_company" domain="[('is_company', '=', True)]"/>
  <filter string="Individuals" name="type_person" domain="[('is_company', '=', False)]"/>
  <group expand="0" string="Group By">
    <filter string="Sheffield or Leeds" name="north" domain="['|', ('city', '=', 'Sheffield'), ('city', '=', 'Leeds')]"/>
  </group>
  {extra}
</search>"""


def product_list(version):
    return """<list string="Products">
  <field name="default_code"/>
  <field name="name"/>
  <field name="engineering_code"/>
  <field name="engineering_revision"/>
  <field name="categ_id"/>
  <field name="state"/>
  <button name="action_confirm" string="Confirm" type="object" invisible="state != 'draft'"/>
</list>"""


def product_search(version):
    return """<search string="Products">
  <field name="name"/>
  <field name="default_code"/>
  <filter string="Can be Sold" name="sale_ok" domain="[('sale_ok', '=', True)]"/>
  <filter string="Services" name="services" domain="[('type', '=', 'service')]"/>
</search>"""


def simple_list(*names):
    def arch(version):
        return "<list>" + "".join(f'<field name="{n}"/>' for n in names) + "</list>"
    return arch


def simple_search(*names):
    def arch(version):
        return "<search>" + "".join(f'<field name="{n}"/>' for n in names) + "</search>"
    return arch


ARCHES = {
    "res.partner": {"list": partner_list, "search": partner_search},
    "product.product": {"list": product_list, "search": product_search},
    "res.partner.category": {"list": simple_list("name"), "search": simple_search("name"),
                             "form": lambda v: '<form><sheet><group><field name="name"/></group></sheet></form>'},
    "product.category": {"list": simple_list("name"), "search": simple_search("name"),
                         "form": lambda v: '<form><sheet><group><field name="name"/></group></sheet></form>'},
    "mail.message": {"list": simple_list("author_id", "body", "write_date"), "search": simple_search("body")},
}

CHATTER = ('<div class="oe_chatter"><field name="message_follower_ids" widget="mail_followers"/>'
           '<field name="activity_ids" widget="mail_activity"/>'
           '<field name="message_ids" widget="mail_thread"/></div>')

PARTNER_RELATIONS = """
    <group>
      <field name="parent_id"/>
      <field name="category_id" widget="many2many_tags"/>
    </group>
    <field name="child_ids"/>
  </sheet>"""


def _form_arch(model, version):
    if model in erp_views.ARCHES:
        arch = erp_views.ARCHES[model](version)
        if model == "product.product":
            start = arch.find('<div class="oe_chatter">')
            if start < 0:
                start = arch.find("<chatter/>")
                end = start + len("<chatter/>")
            else:
                end = arch.find("</div>", start) + len("</div>")
            arch = arch[:start] + CHATTER + arch[end:]
        if model == "res.partner":
            arch = arch.replace("</sheet>", PARTNER_RELATIONS, 1)
        return arch
    return ARCHES[model]["form"](version)


def _field_defs(env, model):
    defs = fields_get(env, model, [], {})
    if model == "ir.attachment":
        defs.pop("datas" if env.version >= 20 else "raw", None)
    return defs


def _get_views(env, model, args, kwargs):
    requested = args[0] if args else kwargs.get("views", [])
    version = min(max(env.version, 18), 20)
    out = {"views": {}, "models": {model: {"fields": _field_defs(env, model)}}}
    for view_id, view_type in requested:
        kinds = ARCHES.get(model, {})
        # The views the database holds (the seed's, Odoo's own stock views among them) come first,
        # as Odoo answers with the views its modules installed.
        stored = env.store.views.get(model, {}).get("list" if view_type == "tree" else view_type)
        if stored is not None:
            out["views"][view_type] = {"arch": stored["arch"], "id": stored.get("view_id", False), "model": model,
                                       "name": stored.get("name", f"{model}.{view_type}")}
            continue
        if view_type == "form" and (model in erp_views.ARCHES or "form" in kinds):
            arch = _form_arch(model, version)
        elif view_type in kinds:
            arch = kinds[view_type](version)
        elif view_type in DEFAULT_ARCHES:
            arch = DEFAULT_ARCHES[view_type]  # Odoo's default view of a model without one
        else:
            raise UserError(f"No {view_type} view for {model}")
        out["views"][view_type] = {"arch": arch, "id": 300 + sorted(set(ARCHES) | set(erp_views.ARCHES)).index(model),
                                   "model": model, "name": f"{model}.{view_type}"}
    return out


def _resolve_commands(env, model, vals):
    """x2many values given as the ERP's commands become the list of ids they leave."""
    out = dict(vals)
    for name, value in vals.items():
        definition = env.store.field_def(model, name)
        if definition.get("type") not in ("one2many", "many2many") or not isinstance(value, list):
            continue
        if not value or not isinstance(value[0], (list, tuple)):
            continue
        ids = []
        for command in value:
            code = command[0]
            if code == 6:
                ids = list(command[2] or [])
            elif code == 4 and command[1] not in ids:
                ids.append(command[1])
            elif code in (3, 2) and command[1] in ids:
                ids.remove(command[1])
            elif code == 5:
                ids = []
            elif code == 0:
                ids.append(env.store.create(definition.get("relation"), dict(command[2] or {})))
        out[name] = ids
    return out


def _write(env, model, args, kwargs):
    ids = args[0] if args else kwargs.get("ids", [])
    ids = [ids] if isinstance(ids, int) else ids
    vals = (args[1] if len(args) > 1 else kwargs.get("vals")) or {}
    vals = env.store.stored_values(model, _resolve_commands(env, model, vals))
    for row in env.store.browse(model, ids):
        env.store.write_row(row, vals)
    return True


def _create(env, model, args, kwargs):
    vals = (args[0] if args else kwargs.get("vals_list", kwargs.get("vals"))) or {}
    if isinstance(vals, list):
        return [env.store.create(model, _resolve_commands(env, model, v)) for v in vals]
    new_id = env.store.create(model, _resolve_commands(env, model, vals))
    parent = vals.get("parent_id")
    if model == "res.partner" and parent:
        parent_row = env.store.browse(model, [parent[0] if isinstance(parent, list) else parent])[0]
        parent_row.setdefault("child_ids", []).append(new_id)
    return new_id


def _message_post(env, model, args, kwargs):
    """A message or a note on the record's own thread; the abstract thread model is refused."""
    if model == "mail.thread":
        raise UserError("mail.thread is an abstract model: post on the record's own model.")
    ids = args[0] if args else kwargs.get("ids", [])
    ids = [ids] if isinstance(ids, int) else list(ids or [])
    if len(ids) != 1:
        raise UserError("Expected singleton: %s(%s)" % (model, ", ".join(str(i) for i in ids)))
    row = env.store.browse(model, ids)[0]
    subtype = kwargs.get("subtype_xmlid") or kwargs.get("subtype") or "mail.mt_note"
    author = env.store.partner_of(env.uid)
    message_id = env.store.create("mail.message", {
        "body": kwargs.get("body", ""),
        "author_id": [author, env.store.display_name("res.partner", author)] if author else False,
        "write_date": "2026-12-01 09:00:00",
        "model": model,
        "res_id": ids[0],
        "message_type": kwargs.get("message_type", "comment"),
        "subtype": subtype,
        "attachment_ids": [],
    })
    row["message_ids"] = [message_id] + list(row.get("message_ids") or [])
    return message_id


def _thread_records(env, model, args, kwargs):
    """The records a mail.thread method is called on: they must exist, as Odoo browses them."""
    if model == "mail.thread":
        raise UserError("mail.thread is an abstract model: call it on the record's own model.")
    ids = args[0] if args else kwargs.get("ids", [])
    ids = [ids] if isinstance(ids, int) else list(ids or [])
    return env.store.browse(model, ids)


def _partner_ids(args, kwargs):
    partners = args[1] if len(args) > 1 else kwargs.get("partner_ids")
    return [p for p in (partners or []) if isinstance(p, int) and not isinstance(p, bool)]


def _message_subscribe(env, model, args, kwargs):
    """Odoo's mail.thread.message_subscribe(partner_ids): each partner not yet following each
    record becomes a mail.followers record of it; the caller needs no right on the followers
    themselves (Odoo writes them as the superuser). Answers True."""
    rows = _thread_records(env, model, args, kwargs)
    for partner in _partner_ids(args, kwargs):
        env.store.browse("res.partner", [partner])
        for row in rows:
            if any(_follower_partner(f) == partner for f in env.store.followers(model, row["id"])):
                continue
            person = env.store.records["res.partner"][partner]
            env.store.create("mail.followers", {"res_model": model, "res_id": row["id"], "partner_id": partner,
                                                "name": person.get("name") or False,
                                                "email": person.get("email") or False, "is_active": True})
    return True


def _message_unsubscribe(env, model, args, kwargs):
    """Odoo's mail.thread.message_unsubscribe(partner_ids): the followers of those partners
    on the records are removed. Answers True."""
    rows = _thread_records(env, model, args, kwargs)
    partners = set(_partner_ids(args, kwargs))
    table = env.store.records.get("mail.followers", {})
    for row in rows:
        for follower in env.store.followers(model, row["id"]):
            if _follower_partner(follower) in partners:
                table.pop(follower["id"], None)
    return True


def _follower_partner(follower):
    partner = follower.get("partner_id")
    return partner[0] if isinstance(partner, list) else partner


BOM_HEADERS = {"name": "Product", "default_code": "Reference", "qty": "Quantity", "state": "Status"}


def _row_id(product):
    """The id a structure row answers: its product's template, as the PLM module answers it (the
    client asks the documents of the rows by template); the product's own id for a product that
    names no template. The product's id left the strip under Search's BOM pages empty, or showing
    another template's documents, wherever the two ids differ."""
    return erp_views._m2o(product.get("product_tmpl_id")) or product["id"]


def _state_of(product):
    """A product's status in the structure: the PLM module's engineering state where the product
    has one (a released product showed "draft")."""
    return product.get("engineering_state") or product.get("state") or "draft"


def _line_parents(env, line):
    """The products a bill of materials line is a component of. Odoo's lines know their parent
    through their bill only (bom_id): its product, or every variant of its template when the bill
    names no variant; an archived bill is no one's. A line of a hand-made seed may name its
    parent itself (parent_product_id)."""
    if "parent_product_id" in line:
        return [line["parent_product_id"]]
    bom = env.store.records.get("mrp.bom", {}).get(erp_views._m2o(line.get("bom_id")))
    if not bom or bom.get("active") is False:
        return []
    if bom.get("product_id"):
        return [erp_views._m2o(bom["product_id"])]
    template = erp_views._m2o(bom.get("product_tmpl_id"))
    return [p["id"] for p in sorted(env.store.records.get("product.product", {}).values(), key=lambda p: p["id"])
            if template and erp_views._m2o(p.get("product_tmpl_id")) == template]


def _bom_rows(env, product_id, direction, seen):
    lines = env.store.records.get("mrp.bom.line", {}).values()
    rows = []
    for line in sorted(lines, key=lambda l: l["id"]):
        parents, child = _line_parents(env, line), erp_views._m2o(line["product_id"])
        if direction == "down" and product_id in parents:
            others = [child]
        elif direction == "up" and child == product_id:
            others = parents
        else:
            continue
        for other in others:
            if other in seen:
                continue
            product = env.store.browse("product.product", [other])[0]
            attributes = {"id": _row_id(product), "name": product.get("name"), "default_code": product.get("default_code") or "",
                          "qty": line.get("product_qty", 1.0), "state": _state_of(product)}
            rows.append([attributes, _bom_rows(env, other, direction, seen | {other})])
    return rows


def _bom_tree(direction):
    def handler(env, model, args, kwargs):
        # the structure is read from the bills as the user: one who may not read bills of
        # materials is refused, as the read itself would be
        check_access(env, "mrp.bom", "read")
        ids = args[0] if args else kwargs.get("ids", [])
        ids = [ids] if isinstance(ids, int) else list(ids or [])
        rows = []
        for product in env.store.browse("product.product", ids):
            attributes = {"id": _row_id(product), "name": product.get("name"),
                          "default_code": product.get("default_code") or "", "qty": 1.0,
                          "state": _state_of(product)}
            rows.append([attributes, _bom_rows(env, product["id"], direction, {product["id"]})])
        answer = [BOM_HEADERS, rows]
        # plm 18 answers the structure as JSON text, later versions as a value
        return json.dumps(answer) if env.version < 19 else answer
    return handler


for _model in sorted(set(ARCHES) | set(erp_views.ARCHES)):
    REGISTRY.method(_model, "get_views", module=MODULE)(_get_views)
for _model in ("res.partner", "res.partner.category", "mail.message"):
    REGISTRY.method(_model, "write", module=MODULE)(_write)
    REGISTRY.method(_model, "create", module=MODULE)(_create)
REGISTRY.generic("message_post", module=MODULE)(_message_post)
REGISTRY.generic("message_subscribe", module=MODULE)(_message_subscribe)
REGISTRY.generic("message_unsubscribe", module=MODULE)(_message_unsubscribe)
REGISTRY.method("product.product", "getExpodedBom", module=MODULE)(_bom_tree("down"))
REGISTRY.method("product.product", "getImplodedBom", module=MODULE)(_bom_tree("up"))
