"""What the server knows of Odoo's own models, whatever the seed says: each model's description
and default order, the fields every record has, the fields a create cannot do without, the
keys of selection fields, and which user groups may read, write, create or delete the records
the client writes (products, templates, bills of materials and their lines, attachments, the
company's documents, users).

A seed's field definitions are laid over these: a seed declares the fields its models have,
and what it leaves out of a definition Odoo's own is taken for (its string, whether it is
required, its selection keys). Access rights apply to the models of ACCESS only; other models
answer everyone, as before."""

# ---- models -------------------------------------------------------------------------------

# model -> Odoo's _description and _order
MODELS = {
    "product.product": {"description": "Product Variant", "order": "priority desc, default_code, name, id"},
    "product.template": {"description": "Product", "order": "priority desc, name"},
    "product.category": {"description": "Product Category", "order": "complete_name"},
    "mrp.bom": {"description": "Bill of Material", "order": "sequence, id"},
    "mrp.bom.line": {"description": "Bill of Material Line", "order": "sequence, id"},
    "ir.attachment": {"description": "Attachment", "order": "id desc"},
    "ir.ui.view": {"description": "View", "order": "priority,name,id"},
    "res.users": {"description": "User", "order": "name, login"},
    "res.company": {"description": "Companies", "order": "sequence, name"},
    "res.partner": {"description": "Contact", "order": "complete_name ASC, id DESC"},
    "res.partner.category": {"description": "Partner Tags", "order": "name"},
    "res.lang": {"description": "Languages", "order": "active desc,name"},
    "res.groups": {"description": "Access Groups", "order": "name"},
    "mail.message": {"description": "Message", "order": "id desc"},
    "mail.activity": {"description": "Activity", "order": "date_deadline ASC, id ASC"},
    "mail.followers": {"description": "Document Followers", "order": "id"},
    "ir.model.data": {"description": "Model Data", "order": "module, model, name"},
    "ir.model": {"description": "Models", "order": "model"},
    "ir.config_parameter": {"description": "System Parameter", "order": "key"},
}

# The models of Odoo's base and web modules: every database has them, whatever else is installed,
# so a call on one never answers "Object ... doesn't exist" (the client looks its named views up
# in ir.ui.view on any server). A seed that declares none of their fields or records has them
# empty, each taking any field.
BASE_MODELS = frozenset({
    "ir.attachment", "ir.model", "ir.model.data", "ir.model.fields", "ir.ui.view", "ir.ui.menu",
    "ir.actions.act_window", "ir.config_parameter", "res.company", "res.groups", "res.lang", "res.partner",
    "res.users",
})

# Fields Odoo computes on read, from other records: (model, field) -> function(store, row).
def _bom_count(store, row):
    """mrp's product.product.bom_count: the bills of the variant, or of its template for every
    variant."""
    template = row.get("product_tmpl_id")
    template = template[0] if isinstance(template, list) and template else template
    count = 0
    for bom in store.records.get("mrp.bom", {}).values():
        if not bom.get("active", True):
            continue
        product = bom.get("product_id")
        product = product[0] if isinstance(product, list) and product else product
        bom_template = bom.get("product_tmpl_id")
        bom_template = bom_template[0] if isinstance(bom_template, list) and bom_template else bom_template
        if product == row["id"] or (not product and template and bom_template == template):
            count += 1
    return count


def _m2o_id(value):
    return value[0] if isinstance(value, list) and value else value


def _product_document_count(store, row):
    """product.product.product_document_count: Odoo's product documents of the variant and of its
    template, and, with the PLM module, the PLM documents linked to the variant (the product
    form's Documents button counts what the designer saved for the product)."""
    template = _m2o_id(row.get("product_tmpl_id"))
    count = 0
    for document in store.records.get("product.document", {}).values():
        res_id = document.get("res_id")
        if (document.get("res_model") == "product.product" and res_id == row["id"]) or (
                document.get("res_model") == "product.template" and template and res_id == template):
            count += 1
    attachments = store.records.get("ir.attachment", {})
    return count + sum(1 for doc in row.get("linkeddocuments") or [] if doc in attachments)


def _stock_moves(code):
    """stock's product.product.nbr_moves_in and nbr_moves_out: the product's incoming or
    outgoing stock moves (0 where there are none, as Odoo reads an integer)."""
    def count(store, row):
        return sum(1 for move in store.records.get("stock.move", {}).values()
                   if _m2o_id(move.get("product_id")) == row["id"] and move.get("picking_code") == code)
    return count


def _unit_name(name):
    """product's weight_uom_name and volume_uom_name: the name of the unit the database weighs
    and measures in, "kg" and "m³" unless its settings say pounds and cubic feet (no seed does),
    the same on every product and template."""
    return lambda store, row: name


COMPUTED = {("product.product", "bom_count"): _bom_count,
            ("product.product", "weight_uom_name"): _unit_name("kg"),
            ("product.template", "weight_uom_name"): _unit_name("kg"),
            ("product.product", "volume_uom_name"): _unit_name("m\u00b3"),
            ("product.template", "volume_uom_name"): _unit_name("m\u00b3"),
            ("product.product", "product_document_count"): _product_document_count,
            ("product.product", "nbr_moves_in"): _stock_moves("incoming"),
            ("product.product", "nbr_moves_out"): _stock_moves("outgoing")}

# The followers of a record are records of mail.followers naming its model, its id and the
# partner who follows; a followed model's message_follower_ids, message_partner_ids and
# message_is_follower are computed from them, as Odoo's mail.thread computes them.
FOLLOWER_FIELDS = ("message_follower_ids", "message_partner_ids", "message_is_follower")

# The fields whose records must be of the record's company, or of none (Odoo's check_company),
# in the order Odoo checks them.
COMPANY_CHECKED = {
    "mrp.bom": ("product_tmpl_id", "product_id"),
}

# Stored fields whose value Odoo computes from another one: sorting by them sorts by that one
# where the seed keeps no value of its own.
COMPUTED_SORT = {
    ("res.partner", "complete_name"): "name",
    ("product.category", "complete_name"): "name",
}

# The fields every record of every model has.
MAGIC_FIELDS = {
    "id": {"type": "integer", "string": "ID", "readonly": True},
    "display_name": {"type": "char", "string": "Display Name", "readonly": True, "store": False},
    "create_uid": {"type": "many2one", "relation": "res.users", "string": "Created by", "readonly": True},
    "create_date": {"type": "datetime", "string": "Created on", "readonly": True},
    "write_uid": {"type": "many2one", "relation": "res.users", "string": "Last Updated by", "readonly": True},
    "write_date": {"type": "datetime", "string": "Last Updated on", "readonly": True},
}

# Odoo's own definitions of the fields the client meets, laid under a seed's: (model, field) ->
# attributes. "required" fields without a default here are refused on create when missing.
FIELDS = {
    "product.template": {
        "name": {"type": "char", "string": "Name", "required": True, "translate": True},
        "company_id": {"type": "many2one", "relation": "res.company", "string": "Company"},
        "type": {"type": "selection", "string": "Product Type", "required": True,
                 "selection": [["consu", "Goods"], ["service", "Service"], ["combo", "Combo"]]},
    },
    "product.product": {
        "name": {"type": "char", "string": "Name", "required": True, "translate": True},
        "default_code": {"type": "char", "string": "Internal Reference"},
        "product_tmpl_id": {"type": "many2one", "relation": "product.template", "string": "Product Template",
                            "required": True},
        "active": {"type": "boolean", "string": "Active"},
        # A variant's picture is computed from its template's: neither stored nor searchable.
        "image_1920": {"type": "binary", "string": "Image", "store": False, "searchable": False, "sortable": False,
                       "groupable": False},
        "type": {"type": "selection", "string": "Product Type", "required": True,
                 "selection": [["consu", "Goods"], ["service", "Service"], ["combo", "Combo"]]},
        "barcode": {"type": "char", "string": "Barcode"},
        "engineering_code": {"type": "char", "string": "Engineering Code"},
        "engineering_revision": {"type": "integer", "string": "Revision"},
        "engineering_state": {"type": "selection", "string": "Status", "readonly": True,
                              "selection": [["draft", "Draft"], ["confirmed", "Confirmed"], ["released", "Released"],
                                            ["undermodify", "Under Modify"], ["obsoleted", "Obsoleted"]]},
        "company_id": {"type": "many2one", "relation": "res.company", "string": "Company"},
    },
    "mrp.bom": {
        "product_tmpl_id": {"type": "many2one", "relation": "product.template", "string": "Product", "required": True},
        "product_id": {"type": "many2one", "relation": "product.product", "string": "Product Variant"},
        "product_qty": {"type": "float", "string": "Quantity", "required": True},
        "type": {"type": "selection", "string": "BoM Type", "required": True,
                 "selection": [["normal", "Manufacture this product"], ["phantom", "Kit"]]},
        "active": {"type": "boolean", "string": "Active"},
        "bom_line_ids": {"type": "one2many", "relation": "mrp.bom.line", "string": "BoM Lines"},
        "code": {"type": "char", "string": "Reference"},
        "company_id": {"type": "many2one", "relation": "res.company", "string": "Company"},
    },
    "mrp.bom.line": {
        "product_id": {"type": "many2one", "relation": "product.product", "string": "Component", "required": True},
        "bom_id": {"type": "many2one", "relation": "mrp.bom", "string": "Parent BoM", "required": True},
        "product_qty": {"type": "float", "string": "Quantity", "required": True},
        "product_tmpl_id": {"type": "many2one", "relation": "product.template", "string": "Product Template",
                            "readonly": True},
        "company_id": {"type": "many2one", "relation": "res.company", "string": "Company", "readonly": True},
    },
    "ir.attachment": {
        "name": {"type": "char", "string": "Name", "required": True},
        "type": {"type": "selection", "string": "Type", "required": True,
                 "selection": [["url", "URL"], ["binary", "File"]]},
        "res_model": {"type": "char", "string": "Resource Model"},
        "res_id": {"type": "many2one_reference", "string": "Resource ID"},
        "datas": {"type": "binary", "string": "File Content (base64)"},
        "mimetype": {"type": "char", "string": "Mime Type"},
        "checksum": {"type": "char", "string": "Checksum/SHA1", "readonly": True, "size": 40},
    },
    "res.users": {
        "login": {"type": "char", "string": "Login", "required": True},
        "active": {"type": "boolean", "string": "Active"},
        "name": {"type": "char", "string": "Name"},
        "company_id": {"type": "many2one", "relation": "res.company", "string": "Company", "required": True},
        "company_ids": {"type": "many2many", "relation": "res.company", "string": "Companies"},
    },
    "res.company": {
        "name": {"type": "char", "string": "Company Name", "required": True},
    },
    "mail.followers": {
        "res_model": {"type": "char", "string": "Related Document Model Name", "required": True},
        "res_id": {"type": "many2one_reference", "string": "Related Document ID"},
        "partner_id": {"type": "many2one", "relation": "res.partner", "string": "Related Partner", "required": True},
        "subtype_ids": {"type": "many2many", "relation": "mail.message.subtype", "string": "Subtype"},
        "name": {"type": "char", "string": "Name", "readonly": True},
        "email": {"type": "char", "string": "Email", "readonly": True},
        "is_active": {"type": "boolean", "string": "Is Active", "readonly": True},
    },
}

# Every user is a partner too: res.users.partner_id, required.
USER_PARTNER_FIELD = {"type": "many2one", "relation": "res.partner", "string": "Related Partner", "required": True}

# What Odoo fills in on create when a value is not given: (model) -> field -> value.
DEFAULTS = {
    "product.template": {"type": "consu", "active": True, "priority": "0"},
    "product.product": {"active": True, "type": "consu", "priority": "0", "engineering_revision": 0,
                        "engineering_state": "draft"},
    # consumption: required, "Allowed with warning" unless the create names it (mrp, 18 and 19).
    "mrp.bom": {"product_qty": 1.0, "type": "normal", "active": True, "consumption": "warning"},
    "mrp.bom.line": {"product_qty": 1.0},
    "ir.attachment": {"type": "binary"},
    "res.users": {"active": True},
    "res.company": {"active": True},
}

# The required fields of Odoo's models that have no default: a create without one of them is
# refused (a variant's name is its template's, whose own check speaks of the missing name). Of
# the models not named here, the fields the seed declares required and gives no default.
CREATE_REQUIRED = {
    "product.product": [],
    "product.template": ["name"],
    "mrp.bom": ["product_tmpl_id"],
    "mrp.bom.line": ["product_id", "bom_id"],
    "ir.attachment": ["name"],
    "res.users": ["login"],
    "res.company": ["name"],
    "res.partner": [],
}


# ---- groups and access rights -------------------------------------------------------------

# xml id -> (category, name) as Odoo 18 names them; Odoo 19 renamed some (GROUP_NAMES_19).
GROUPS = {
    "base.group_user": ("User types", "Internal User"),
    "base.group_portal": ("User types", "Portal"),
    "base.group_public": ("User types", "Public"),
    "base.group_erp_manager": ("Administration", "Access Rights"),
    "base.group_system": ("Administration", "Settings"),
    "base.group_partner_manager": ("Extra Rights", "Contact Creation"),
    "base.group_no_one": ("Extra Rights", "Technical Features"),
    "product.group_product_manager": ("Extra Rights", "Product Creation"),
    "stock.group_stock_user": ("Inventory", "User"),
    "stock.group_stock_manager": ("Inventory", "Administrator"),
    "mrp.group_mrp_user": ("Manufacturing", "User"),
    "mrp.group_mrp_manager": ("Manufacturing", "Administrator"),
}
GROUP_NAMES_19 = {
    "base.group_user": ("Role", "User"),
    "base.group_system": ("Role", "Administrator"),
    "base.group_erp_manager": ("", "Access Rights"),
    "product.group_product_manager": ("Products", "Create"),
}

# A group holds the groups it implies.
IMPLIED = {
    "base.group_erp_manager": ["base.group_user"],
    "base.group_system": ["base.group_erp_manager"],
    "base.group_partner_manager": ["base.group_user"],
    "product.group_product_manager": ["base.group_user"],
    "stock.group_stock_user": ["base.group_user"],
    "stock.group_stock_manager": ["stock.group_stock_user"],
    "mrp.group_mrp_user": ["base.group_user"],
    "mrp.group_mrp_manager": ["mrp.group_mrp_user"],
}

# The groups of Odoo's administrator, and of a user the seed gives no groups: an internal user.
ADMIN_GROUPS = sorted(GROUPS.keys() - {"base.group_portal", "base.group_public"})
INTERNAL_USER = ["base.group_user"]

_PRODUCT_WRITERS = ["product.group_product_manager", "stock.group_stock_manager", "mrp.group_mrp_manager"]
_PRODUCT_WRITERS_19 = ["product.group_product_manager"]
_BOM_READERS = ["stock.group_stock_user", "mrp.group_mrp_user", "mrp.group_mrp_manager"]
_BOM_WRITERS = ["mrp.group_mrp_manager"]
_ADMINS = ["base.group_erp_manager"]
_EVERYONE = ["base.group_user", "base.group_portal", "base.group_public"]


def _rights(read, write):
    return {"read": read, "write": write, "create": write, "unlink": write}


# model -> operation -> the groups that may (Odoo 18); ACCESS_19 holds what Odoo 19 changed.
ACCESS = {
    "product.product": _rights(_EVERYONE, _PRODUCT_WRITERS),
    "product.template": _rights(_EVERYONE, _PRODUCT_WRITERS),
    "mrp.bom": _rights(_BOM_READERS, _BOM_WRITERS),
    "mrp.bom.line": _rights(_BOM_READERS, _BOM_WRITERS),
    "ir.attachment": _rights(["base.group_user"], ["base.group_user"]),
    "res.users": _rights(_EVERYONE, _ADMINS),
    "res.company": _rights(_EVERYONE, _ADMINS),
    # Followers are read by everyone and changed by the administrator alone: the others follow
    # and leave through the record's message_subscribe and message_unsubscribe.
    "mail.followers": _rights(_EVERYONE, ["base.group_system"]),
    # External ids are the administrators' (Access Rights): anyone else is refused even a read.
    "ir.model.data": _rights(_ADMINS, _ADMINS),
    # The system parameters (the database's identity among them) are the settings administrators'.
    "ir.config_parameter": _rights(["base.group_system"], ["base.group_system"]),
}
ACCESS_19 = {
    "product.product": _rights(_EVERYONE, _PRODUCT_WRITERS_19),
    "product.template": _rights(_EVERYONE, _PRODUCT_WRITERS_19),
}

# The models whose record rules keep a record to its company (or to every company, when it has
# none): a call sees the records of the companies it is allowed; a new bill of materials takes
# the current company, a new line its bill's.
COMPANY_RULES = ("mrp.bom", "mrp.bom.line", "product.product", "product.template")

# Odoo's words for an operation in its access error.
OPERATION_WORDS = {"read": "access", "write": "modify", "create": "create", "unlink": "delete"}


def access(model, operation, version):
    """The groups that may do the operation on the model, or None where the server checks no
    rights for that model."""
    rights = (ACCESS_19.get(model) if version >= 19 else None) or ACCESS.get(model)
    return None if rights is None else rights[operation]


def group_name(xml_id, version):
    """A group's full name as an access error lists it: "Category/Name" (Odoo 19 writes a group
    without a category by its name alone)."""
    category, name = (GROUP_NAMES_19.get(xml_id) if version >= 19 else None) or GROUPS.get(xml_id, ("", xml_id))
    return f"{category}/{name}" if category else name


def closure(groups):
    """The groups with every group they imply."""
    out, todo = set(), list(groups)
    while todo:
        group = todo.pop()
        if group not in out:
            out.add(group)
            todo.extend(IMPLIED.get(group, []))
    return out


def description(model):
    return MODELS.get(model, {}).get("description", model)


def default_order(model):
    return MODELS.get(model, {}).get("order", "id")


def default_string(name):
    """The label Odoo gives a field declared without one."""
    base = name[:-4] if name.endswith("_ids") else name[:-3] if name.endswith("_id") else name
    return base.replace("_", " ").title()
