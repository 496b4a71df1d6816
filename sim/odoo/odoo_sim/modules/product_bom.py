"""What Odoo's product and manufacturing modules do when records are written through the plain
ORM methods: a new product variant gets its product template when none is given (named as the
variant: a variant without a name is refused as its template is), a new bill of materials is
active unless said otherwise, and removing a bill of materials removes its lines.

A variant's picture is its template's (the client's products are each the one variant of their
template): a picture written on either shows on both. Odoo 19.0 keeps the picture of the first
product only of a batched create, and of a write of one picture to several products (a fault of
that version, mended after it): the others are left without one. A write to several templates
keeps it on each.

A new bill of materials belongs to the call's current company (the first of the context's
allowed companies), and its product and template must be of that company or of none (Odoo's
company check, in each version's words). A new line reads its component: one the record rules
hide is refused as read through the component.

A product's barcode is its own: a create or a write that gives a second product a barcode
another holds is refused, naming the products (Odoo 18 named the product being written first,
Odoo 19 the one that held the barcode, as the recorded servers did)."""

from .. import odoo_models, wording
from ..exceptions import UserError, ValidationError
from ..orm import check_access, check_company_rule, missing_value, prepare_create
from ..orm import create as orm_create
from ..orm import unlink as orm_unlink
from ..orm import write as orm_write
from ..registry import REGISTRY

PICTURE = "image_1920"


def _known(env, model):
    return env.store.exists(model)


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
    if not vals.get("product_tmpl_id") and _known(env, "product.template") \
            and env.store.has_field("product.product", "product_tmpl_id"):
        if not vals.get("name"):
            raise missing_value(env, "product.template", "name")
        # A required field of the company's own ("x_", which Odoo gives no default) comes with
        # the variant's values, as Odoo makes the template of a new variant from them; Odoo's own
        # required fields have their defaults.
        defaults = env.store.defaults.get("product.template", {})
        for name, definition in env.store.fields.get("product.template", {}).items():
            if name.startswith("x_") and definition.get("required") and name not in defaults \
                    and vals.get(name) in (None, False, "", []):
                raise missing_value(env, "product.template", name)
        template = {"name": vals["name"]}
        if vals.get("default_code"):
            template["default_code"] = vals["default_code"]  # a single variant's reference is its template's
        if vals.get(PICTURE) and env.store.has_field("product.template", PICTURE):
            template[PICTURE] = vals[PICTURE]  # the one variant's picture is its template's
        vals["product_tmpl_id"] = env.store.create("product.template", template)
    return vals


def _line(env, vals):
    """A line keeps its component's template and its bill's company (stored related fields on
    Odoo)."""
    vals = dict(vals or {})
    product = vals.get("product_id")
    if product:
        check_company_rule(env, "product.product", [_id(product)], "read", through="product.product")
    bom = vals.get("bom_id")
    if bom and env.store.strict("mrp.bom.line") and env.store.has_field("mrp.bom.line", "company_id"):
        row = env.store.records.get("mrp.bom", {}).get(bom[0] if isinstance(bom, list) else bom)
        vals["company_id"] = (row or {}).get("company_id") or False
    product = vals.get("product_id")
    if product and not vals.get("product_tmpl_id") and env.store.has_field("mrp.bom.line", "product_tmpl_id") \
            and env.store.strict("mrp.bom.line"):
        row = env.store.records.get("product.product", {}).get(product[0] if isinstance(product, list) else product)
        if row is not None and row.get("product_tmpl_id"):
            template = row["product_tmpl_id"]
            vals["product_tmpl_id"] = template[0] if isinstance(template, list) else template
    return vals


def _active(env, vals):
    """A new bill is active, and of the current company unless it names one."""
    vals = dict(vals or {})
    if env.store.has_field("mrp.bom", "active"):
        vals.setdefault("active", True)
    if env.store.strict("mrp.bom") and env.store.has_field("mrp.bom", "company_id") and "company_id" not in vals:
        company = env.store.current_company(env.context)
        if company:
            vals["company_id"] = company
    return vals


def _id(value):
    return value[0] if isinstance(value, list) and value else value


def _company(env, model, rid):
    row = env.store.records.get(model, {}).get(rid) or {}
    return _id(row.get("company_id"))


def _check_companies(env, model, ids):
    """Odoo's company check: a record's related records of the checked fields belong to its
    company or to none."""
    lines = []
    for rid in ids:
        company = _company(env, model, rid)
        if not company:
            continue
        row = env.store.records.get(model, {}).get(rid) or {}
        for name in odoo_models.COMPANY_CHECKED.get(model, ()):
            relation = env.store.field_def(model, name).get("relation")
            related = _id(row.get(name))
            theirs = _company(env, relation, related) if relation and related else None
            if theirs and theirs != company:
                lines.append((env.store.display_name(model, rid), env.store.display_name("res.company", company),
                              env.store.field_def(model, name).get("string") or name, name,
                              env.store.display_name(relation, related)))
    if lines:
        raise UserError(wording.incompatible_companies(lines, env.version))


def _check_barcodes(env, ids):
    """Refuses products that would share a barcode with another of their company, or with one
    of no company."""
    products = env.store.records.get("product.product", {})
    mine = [products[rid] for rid in ids if products.get(rid, {}).get("barcode")]
    duplicates = []
    for barcode in dict.fromkeys(row["barcode"] for row in mine):
        ours = sorted(row["id"] for row in mine if row["barcode"] == barcode)
        companies = {_id(products[rid].get("company_id")) or None for rid in ours}
        theirs = sorted(row["id"] for row in products.values() if row.get("barcode") == barcode and row["id"] not in ours
                        and (None in companies or not _id(row.get("company_id"))
                             or _id(row.get("company_id")) in companies))
        if len(ours) + len(theirs) < 2:
            continue
        order = theirs + ours if env.version >= 19 else ours + theirs
        duplicates.append((barcode, [env.store.display_name("product.product", rid) for rid in order]))
    if duplicates:
        raise ValidationError(wording.barcodes_assigned(duplicates))


def _template_of(row):
    value = row.get("product_tmpl_id")
    return value[0] if isinstance(value, list) and value else value


def _picture_to_templates(env, products, picture):
    """A variant's picture goes to its template."""
    if not env.store.has_field("product.template", PICTURE):
        return
    templates = env.store.records.get("product.template", {})
    for row in products:
        template = templates.get(_template_of(row))
        if template is not None:
            env.store.write_row(template, {PICTURE: picture})


def _picture_to_variants(env, templates, picture):
    """A template's picture shows on its variants."""
    ids = {row["id"] for row in templates}
    for row in env.store.records.get("product.product", {}).values():
        if _template_of(row) in ids:
            row[PICTURE] = picture


@REGISTRY.method("product.product", "write")
def product_write(env, model, args, kwargs):
    ids = kwargs.get("ids", args[0] if args else [])
    ids = [ids] if isinstance(ids, int) and not isinstance(ids, bool) else list(ids or [])
    vals = dict(kwargs.get("vals", args[1] if len(args) > 1 else {}) or {})
    answer = _write_picture(env, model, ids, vals)
    _to_templates(env, ids, vals)
    if vals.get("barcode"):
        _check_barcodes(env, ids)
    return answer


def _to_templates(env, ids, vals):
    """A variant's name is its template's, and so is the internal reference of a template's one
    variant: written on the variant, they change on the template."""
    shared = {k: vals[k] for k in ("name", "default_code") if k in vals and env.store.has_field("product.template", k)}
    if not shared:
        return
    products = env.store.records.get("product.product", {})
    templates = env.store.records.get("product.template", {})
    variants = {}
    for row in products.values():
        variants[_template_of(row)] = variants.get(_template_of(row), 0) + 1
    for rid in ids:
        template = templates.get(_template_of(products.get(rid) or {}))
        if template is None:
            continue
        changes = {k: v for k, v in shared.items() if k == "name" or variants.get(template["id"]) == 1}
        if changes:
            env.store.write_row(template, changes)


def _write_picture(env, model, ids, vals):
    if PICTURE not in vals or not ids:
        return orm_write(env, model, [ids, vals], {})
    picture = vals[PICTURE]
    keep = ids[:1] if env.version == 19 and len(ids) > 1 else ids
    table = env.store.table(model)
    before = {rid: table[rid].get(PICTURE, False) for rid in ids if rid in table}
    answer = orm_write(env, model, [ids, vals], {})
    rows = env.store.browse(model, ids)
    for row in rows:
        if row["id"] not in keep:
            row[PICTURE] = before.get(row["id"], False)
    _picture_to_templates(env, [r for r in rows if r["id"] in keep], picture)
    return answer


@REGISTRY.method("product.template", "write")
def template_write(env, model, args, kwargs):
    ids = kwargs.get("ids", args[0] if args else [])
    ids = [ids] if isinstance(ids, int) and not isinstance(ids, bool) else list(ids or [])
    vals = dict(kwargs.get("vals", args[1] if len(args) > 1 else {}) or {})
    answer = orm_write(env, model, [ids, vals], {})
    if PICTURE in vals and ids:
        _picture_to_variants(env, env.store.browse(model, ids), vals[PICTURE])
    return answer


def _create_each(env, model, args, kwargs, prepare):
    vals = _vals_list(args, kwargs)
    if isinstance(vals, list):
        return orm_create(env, model, [[prepare(env, v) for v in vals]], {})
    return orm_create(env, model, [prepare(env, vals)], {})


@REGISTRY.method("product.product", "create")
def product_create(env, model, args, kwargs):
    vals = _vals_list(args, kwargs)
    check_access(env, model, "create")
    batch = vals if isinstance(vals, list) else [vals]
    batch = [prepare_create(env, model, v) for v in batch]
    if env.version == 19 and len(batch) > 1:
        batch = batch[:1] + [{k: v for k, v in item.items() if k != PICTURE} for item in batch[1:]]
    made = _create_each(env, model, [batch if isinstance(vals, list) else batch[0]], {}, _with_template)
    _check_barcodes(env, made if isinstance(made, list) else [made])
    return made


@REGISTRY.method("mrp.bom", "create")
def bom_create(env, model, args, kwargs):
    made = _create_each(env, model, args, kwargs, _active)
    _check_companies(env, model, made if isinstance(made, list) else [made])
    return made


@REGISTRY.method("mrp.bom.line", "create")
def bom_line_create(env, model, args, kwargs):
    return _create_each(env, model, args, kwargs, _line)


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


@REGISTRY.method("product.product", "unlink")
def product_unlink(env, model, args, kwargs):
    """Odoo removes a template with its last variant: a copy the clone's form took out again
    leaves no template behind."""
    ids = kwargs.get("ids", args[0] if args else [])
    ids = [ids] if isinstance(ids, int) and not isinstance(ids, bool) else list(ids or [])
    products = env.store.records.get("product.product", {})
    templates = {_template_of(products[rid]) for rid in ids if rid in products}
    answer = orm_unlink(env, model, [ids], {})
    left = {_template_of(row) for row in products.values()}
    table = env.store.records.get("product.template", {})
    gone = [t for t in templates - left - {None, False} if t in table]
    for template in gone:
        table.pop(template, None)
    env.store.drop_xmlids("product.template", gone)
    return answer
