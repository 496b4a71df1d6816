"""Form views as the client renders them: per-version form arches and the methods behind their
buttons for the product, document, bill of materials, partner and company models, with a
record copy, an onchange that computes values and warnings, and the field-level translation
calls. Installed when the seed lists the module "larkspan_views"."""

import copy

from ..exceptions import UserError
from ..orm import check_access, fields_get
from ..registry import REGISTRY

MODULE = "larkspan_views"

PRODUCT_HEADER = """
  <header>
    <button name="action_confirm" string="Confirm" type="object" invisible="state != 'draft'"/>
    <button name="action_release" string="Release" type="object" invisible="state != 'confirmed'"
            confirm="Release this product? It cannot be edited afterwards."/>
    <button name="action_draft" string="Back to draft" type="object" invisible="state == 'draft'"/>
    <field name="state" widget="statusbar" statusbar_visible="draft,confirmed,released"/>
  </header>"""

PRODUCT_SHEET = """
  <sheet>
    <div class="oe_button_box" name="button_box">
      <button name="action_open_boms" string="Bills of Materials" type="object"/>
    </div>
    <field name="image_1920" widget="image" img_width="96" img_height="96"/>
    <div class="oe_title">
      <label for="name"/>
      <h1><field name="name" placeholder="e.g. Bracket"/></h1>
    </div>
    <group>
      <group string="General Information">
        <field name="default_code"/>
        <field name="engineering_code" readonly="state != 'draft'"/>
        <field name="engineering_revision"/>
        <field name="type"/>
        <field name="categ_id"/>
        <field name="sale_ok"/>
        <field name="list_price" invisible="not sale_ok"/>
      </group>
      <group string="Engineering">
        <field name="weight"/>
        <field name="volume"/>
        <field name="release_date"/>
        <field name="write_date"/>
        {extra}
      </group>
    </group>
    <notebook>
      <page string="Description" name="description">
        <field name="description" nolabel="1"/>
      </page>
      <page string="Engineering Notes" name="engineering" invisible="type == 'service'">
        <group>
          <field name="engineering_notes"/>
          <field name="datas" filename="datas_fname"/>
          <field name="datas_fname" invisible="1"/>
        </group>
      </page>
    </notebook>
  </sheet>"""


def product_arch(version):
    extra = {18: "", 19: '<field name="is_favorite"/>', 20: '<field name="is_favorite"/>\n        <field name="is_storable"/>'}[version]
    chatter = '<div class="oe_chatter"><field name="message_follower_ids"/><field name="message_ids"/></div>' \
        if version == 18 else "<chatter/>"
    return "<form string=\"Product\">" + PRODUCT_HEADER + PRODUCT_SHEET.replace("{extra}", extra) + chatter + "</form>"


def document_arch(version):
    content = "raw" if version >= 20 else "datas"
    return f"""<form string="Document">
  <header>
    <button name="action_checkout" string="Check-Out" type="object" invisible="state not in ('draft', 'confirmed')"/>
    <field name="state" widget="statusbar"/>
  </header>
  <sheet>
    <div class="oe_title"><h1><field name="name"/></h1></div>
    <group>
      <group>
        <field name="engineering_code"/>
        <field name="revisionid"/>
        <field name="{content}" filename="name"/>
      </group>
      <group>
        <field name="mimetype" readonly="1"/>
        <field name="checkout_user"/>
        <field name="is_linkedcomponent"/>
      </group>
    </group>
    <notebook><page string="Description"><field name="description"/></page></notebook>
  </sheet>
</form>"""


def bom_arch(version):
    bom_type = "ebom" if version >= 19 else "normal"
    return f"""<form string="Bill of Materials">
  <sheet>
    <group>
      <group>
        <field name="product_tmpl_id"/>
        <label for="product_qty" string="Quantity"/>
        <div class="o_row"><field name="product_qty"/><field name="product_uom_id"/></div>
        <field name="code"/>
      </group>
      <group>
        <field name="type" widget="radio"/>
        <field name="ready_to_produce" invisible="type != '{bom_type}'"/>
        <field name="active" invisible="1"/>
      </group>
    </group>
  </sheet>
</form>"""


def partner_arch(version):
    return """<form string="Partners">
  <sheet>
    <field name="image_1920" widget="image" img_width="64" img_height="64"/>
    <div class="oe_title">
      <field name="is_company" invisible="1"/>
      <field name="company_type" widget="radio"/>
      <h1><field name="name" required="1"/></h1>
    </div>
    <group>
      <group>
        <span class="o_form_label o_td_label" name="address_name">Address</span>
        <field name="street"/>
        <field name="city"/>
        <field name="zip"/>
      </group>
      <group>
        <field name="phone"/>
        <field name="email"/>
        <field name="website" invisible="not is_company"/>
      </group>
    </group>
    <notebook><page string="Internal Notes"><field name="comment"/></page></notebook>
  </sheet>
</form>"""


def company_arch(version):
    return """<form string="Company">
  <sheet>
    <field name="logo" widget="image" img_width="80" img_height="80"/>
    <div class="oe_title"><h1><field name="name"/></h1></div>
    <group>
      <group><field name="email"/><field name="phone"/></group>
      <group><field name="company_registry"/><field name="street"/></group>
    </group>
  </sheet>
</form>"""


ARCHES = {
    "product.product": product_arch,
    "ir.attachment": document_arch,
    "mrp.bom": bom_arch,
    "res.partner": partner_arch,
    "res.company": company_arch,
}


def _field_defs(env, model):
    defs = fields_get(env, model, [], {})
    if model == "ir.attachment":
        drop = "datas" if env.version >= 20 else "raw"
        defs.pop(drop, None)
    return defs


def _get_views(env, model, args, kwargs):
    requested = args[0] if args else kwargs.get("views", [])
    out = {"views": {}, "models": {model: {"fields": _field_defs(env, model)}}}
    for view_id, view_type in requested:
        if view_type != "form":
            raise UserError(f"No {view_type} view for {model}")
        out["views"][view_type] = {
            "arch": ARCHES[model](min(max(env.version, 18), 20)),
            "id": 100 + list(ARCHES).index(model),
            "model": model,
            "name": f"{model}.form",
        }
    return out


def _ids_arg(args):
    ids = args[0] if args else []
    return [ids] if isinstance(ids, int) else ids


def _copy(env, model, args, kwargs):
    # Odoo's copy is a create: a user who may not create the model's records may not copy one.
    check_access(env, model, "create")
    ids = _ids_arg(args)
    default = (args[1] if len(args) > 1 else kwargs.get("default")) or {}
    new_ids = []
    for row in env.store.browse(model, ids):
        vals = {k: copy.deepcopy(v) for k, v in row.items() if k != "id"}
        if "name" in vals and "name" not in default:
            vals["name"] = f"{vals['name']} (copy)"
        if model == "product.product" and row.get("product_tmpl_id"):
            # Odoo copies a variant by copying its template, then answers the new template's
            # variant: a product of its own, whose Internal Reference and barcode are not copied.
            for name in ("default_code", "barcode"):
                vals.pop(name, None)
            vals["product_tmpl_id"] = _copy_template(env, _m2o(row["product_tmpl_id"]), vals.get("name"))
        vals.update(default)
        new_ids.append(env.store.create(model, vals))
    return new_ids[0] if len(new_ids) == 1 else new_ids


def _copy_template(env, template_id, name):
    """A new template with the values of that one, named as the copy; False when there is none."""
    source = env.store.records.get("product.template", {}).get(template_id)
    if source is None:
        return False
    vals = {k: copy.deepcopy(v) for k, v in source.items() if k not in ("id", "__translations", "default_code")}
    if name is not None:
        vals["name"] = name
    return env.store.create("product.template", vals)


def _set_state(state, allowed):
    def handler(env, model, args, kwargs):
        # the action writes the record's state, as the user: Odoo's write access applies
        check_access(env, model, "write")
        for row in env.store.browse(model, _ids_arg(args)):
            if allowed and row.get("state", "draft") not in allowed:
                raise UserError(f"The record is {row.get('state')}: it cannot become {state}.")
            env.store.write_row(row, {"state": state})
        return True
    return handler


def _product_onchange(env, model, args, kwargs):
    values = (args[1] if len(args) > 1 else kwargs.get("values")) or {}
    names = (args[2] if len(args) > 2 else kwargs.get("field_names")) or []
    if env.version >= 17 and not isinstance(names, list):
        return {}
    names = names if isinstance(names, list) else [names]
    result = {"value": {}}
    if "name" in names:
        name = values.get("name") or ""
        # The Internal Reference follows the name while it is empty or still the one derived for
        # the record last; one the user typed is left as it is. The record remembers what was
        # derived for it (a new record, which has no id yet, is derived for while it is empty).
        rows = env.store.browse(model, _ids_arg(args)) if args and args[0] else []
        derived = rows[0].get("__derived_code") if rows else None
        code = values.get("default_code")
        if not code or (derived is not None and code == derived):
            result["value"]["default_code"] = name.upper().replace(" ", "-")[:16]
            if rows:
                rows[0]["__derived_code"] = result["value"]["default_code"]
        result["value"]["engineering_code"] = name.upper().replace(" ", "_")
    if "weight" in names:
        weight = values.get("weight") or 0
        result["value"]["volume"] = round(weight / 7.85, 4) if weight else 0
        if weight and weight < 0:
            result["warning"] = {"title": "Weight", "message": "The weight cannot be negative."}
    if "type" in names and values.get("type") == "service":
        result["value"]["sale_ok"] = True
        result["value"]["weight"] = 0
    if "list_price" in names and (values.get("list_price") or 0) < 0:
        result["warning"] = {"title": "Sales Price", "message": "The price is below zero."}
    return result


def _get_field_translations(env, model, args, kwargs):
    ids = _ids_arg(args)
    field = args[1] if len(args) > 1 else kwargs.get("field_name")
    langs = [r for r in env.store.records.get("res.lang", {}).values() if r.get("active", True)]
    out = []
    for row in env.store.browse(model, ids):
        stored = row.setdefault("__translations", {}).setdefault(field, {})
        source = row.get(field) or ""
        for lang in langs:
            out.append({"lang": lang["code"], "source": source, "value": stored.get(lang["code"], "")})
    return [out, {"translation_type": "char", "translation_show_source": False}]


def _update_field_translations(env, model, args, kwargs):
    ids = _ids_arg(args)
    field = args[1] if len(args) > 1 else kwargs.get("field_name")
    translations = (args[2] if len(args) > 2 else kwargs.get("translations")) or {}
    for row in env.store.browse(model, ids):
        stored = row.setdefault("__translations", {}).setdefault(field, {})
        stored.update(translations)
        lang = env.context.get("lang")
        if lang in translations:
            row[field] = translations[lang]
    return True


for _model in ARCHES:
    REGISTRY.method(_model, "get_views", module=MODULE)(_get_views)
    REGISTRY.method(_model, "copy", module=MODULE)(_copy)
    REGISTRY.method(_model, "get_field_translations", module=MODULE)(_get_field_translations)
    REGISTRY.method(_model, "update_field_translations", module=MODULE)(_update_field_translations)

REGISTRY.method("product.product", "onchange", module=MODULE)(_product_onchange)
REGISTRY.method("product.product", "action_confirm", module=MODULE)(_set_state("confirmed", ["draft"]))
REGISTRY.method("product.product", "action_release", module=MODULE)(_set_state("released", ["confirmed"]))
REGISTRY.method("product.product", "action_draft", module=MODULE)(_set_state("draft", None))
REGISTRY.method("product.product", "action_open_boms", module=MODULE)(lambda env, model, args, kwargs: {
    "type": "ir.actions.act_window", "res_model": "mrp.bom", "view_mode": "list,form"})


def _view_bom(env, model, args, kwargs):
    """mrp's product.product.action_view_bom: the window action of the product's bills of
    materials, those of the variant or of its whole template, as Odoo 18 and 19 answer it."""
    products = env.store.browse(model, _ids_arg(args))
    ids = [p["id"] for p in products]
    templates = [t for t in (_m2o(p.get("product_tmpl_id")) for p in products) if t]
    return {"type": "ir.actions.act_window", "name": "Bills of Materials", "res_model": "mrp.bom",
            "view_mode": "list,kanban,form", "views": [[False, "list"], [False, "kanban"], [False, "form"]],
            "domain": ["|", ["product_id", "in", ids], "&", ["product_id", "=", False],
                       ["product_tmpl_id", "in", templates]],
            "context": {"default_product_tmpl_id": templates[0] if templates else False,
                        "default_product_id": ids[0] if ids else False}}


def _m2o(value):
    return value[0] if isinstance(value, list) and value else value


def _open_documents(env, model, args, kwargs):
    """The Documents button of a product: the window action of what it counts, the PLM documents
    linked to the products."""
    linked = []
    for product in env.store.browse(model, _ids_arg(args)):
        linked += [doc for doc in product.get("linkeddocuments") or [] if doc not in linked]
    return {"type": "ir.actions.act_window", "name": "Documents", "res_model": "ir.attachment",
            "view_mode": "list,form", "views": [[False, "list"], [False, "form"]],
            "domain": [["id", "in", linked]], "context": {}}


REGISTRY.method("product.product", "action_open_documents", module=MODULE)(_open_documents)


REGISTRY.method("product.product", "action_view_bom", module=MODULE)(_view_bom)
REGISTRY.method("ir.attachment", "action_checkout", module=MODULE)(_set_state("checkedout", None))
