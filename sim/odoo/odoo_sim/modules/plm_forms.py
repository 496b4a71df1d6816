"""The plm module's forms and activities as the client's form connector meets them: views kept as
"ir.ui.view" records of the seed (found by name, served by id), the product copy that clears
the name, codes and revision for the clone form, and the user's activities with their actions.

Installed when the seed lists the module "plm_forms". Without it, or for a view the seed does
not keep, every call answers as the list and form views module answers it.
"""

import json

from ..exceptions import UserError
from ..orm import check_access
from ..registry import REGISTRY
from . import erp_lists, erp_views

MODULE = "plm_forms"

ACTIVITY_HEADERS = [
    {"name": "Summary", "key": "summary", "readonly": True},
    {"name": "Document", "key": "res_name", "readonly": True},
    {"name": "Due", "key": "date_deadline", "readonly": True},
    {"name": "Done", "key": "action_done", "type": "BUTTON", "callback": "activitiesCallback"},
]


def _stored_views(env):
    return env.store.records.get("ir.ui.view", {})


def _get_views(env, model, args, kwargs):
    requested = args[0] if args else kwargs.get("views", [])
    stored = _stored_views(env) if MODULE in env.modules else {}
    if not any(vid in stored and stored[vid].get("model") == model for vid, _ in requested):
        return erp_lists._get_views(env, model, args, kwargs)
    out = {"views": {}, "models": {model: {"fields": erp_lists._field_defs(env, model)}}}
    for vid, view_type in requested:
        view = stored.get(vid)
        if view is None or view.get("model") != model:
            raise UserError(f"No view {vid} for {model}")
        out["views"][view_type] = {"arch": view["arch"], "id": vid, "model": model, "name": view["name"]}
    return out


def _copy(env, model, args, kwargs):
    if MODULE not in env.modules or model != "product.product":
        return erp_views._copy(env, model, args, kwargs)
    check_access(env, model, "create")  # a copy is a create, refused as one
    ids = args[0] if args else kwargs.get("ids", [])
    ids = [ids] if isinstance(ids, int) else list(ids or [])
    new_ids = []
    for row in env.store.browse(model, ids):
        vals = {k: v for k, v in row.items() if k not in ("id", "__translations", "linkeddocuments")}
        # the plm copy: a draft with a placeholder code, ready for the form to name it; Odoo's own
        # copy leaves the variant's Internal Reference behind (a template's copy makes the variant)
        vals.update({"name": "", "default_code": False, "engineering_code": "-", "engineering_revision": 0,
                     "engineering_state": "draft", "linkeddocuments": []})
        # Odoo copies a variant by copying its template and answers the new template's variant:
        # the copy is a product of its own, never a second variant of the source's template
        # (whose name it would take, and whose bills its Upload would write).
        template = erp_views._copy_template(env, erp_views._m2o(row.get("product_tmpl_id")), "")
        if template:
            vals["product_tmpl_id"] = template
        new_ids.append(env.store.create(model, vals))
    return new_ids


def _activity_lines(env, only=None):
    lines = []
    for activity in sorted(env.store.records.get("mail.activity", {}).values(), key=lambda a: a["id"]):
        if activity.get("done") or activity.get("user_id") not in (None, env.uid):
            continue
        if only is not None and activity["id"] not in only:
            continue
        lines.append({"id": activity["id"], "summary": activity.get("summary", ""),
                      "res_name": activity.get("res_name", ""), "date_deadline": activity.get("date_deadline", "")})
    return lines


@REGISTRY.method("product.product", "get_user_activities", module=MODULE)
def get_user_activities(env, model, args, kwargs):
    only = None
    if args:
        only = [args[0]] if isinstance(args[0], int) else list(args[0] or [])
    return json.dumps([ACTIVITY_HEADERS, _activity_lines(env, only)])


def _activity_done(env, model, args, kwargs):
    ids = args[0] if args else []
    for row in env.store.browse(model, [ids] if isinstance(ids, int) else ids):
        env.store.write_row(row, {"done": True})
    return True


for _name in ("action_done", "action_feedback"):
    REGISTRY.method("mail.activity", _name, module=MODULE)(_activity_done)

for _model in ("product.product", "ir.attachment"):
    REGISTRY.method(_model, "get_views", module=erp_views.MODULE)(_get_views)
REGISTRY.method("product.product", "copy", module=erp_views.MODULE)(_copy)


def _engineering_state(state):
    def handler(env, model, args, kwargs):
        # plm's workflow writes the record as the user: a user who may not write the product (or
        # the document) is refused the move, as the write itself would be
        check_access(env, model, "write")
        ids = args[0] if args else []
        for row in env.store.browse(model, [ids] if isinstance(ids, int) else ids):
            env.store.write_row(row, {"engineering_state": state})
        return True
    return handler


for _model in ("product.product", "ir.attachment"):
    REGISTRY.method(_model, "action_plm_confirm", module=MODULE)(_engineering_state("confirmed"))
    REGISTRY.method(_model, "action_plm_release", module=MODULE)(_engineering_state("released"))
