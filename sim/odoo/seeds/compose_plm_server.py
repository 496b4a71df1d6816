#!/usr/bin/env python3
"""Writes plm_server.json, the seed of the README's server (scripts/run, the validation run, the
tray under Xvfb): an Odoo 19 with the PLM module, whose every command a designer reaches from the
CAD works on it.

It is made of three parts:
- Odoo 19's own models as a real server answered them, recorded in ../shared/odoo19 beside the
  checkout: every field of the product, its template, the bill of materials and its lines and
  the attachment (03_fields_get), and the stock form, list and search views of the product, its
  template and the bill of materials (views/, served by get_views as Odoo serves them); beside
  them the same views as Odoo 18 answered them (../shared/odoo18/views), which the server serves
  when it is told to answer as Odoo 18: the two versions' arches differ (18's product form names
  the weight's unit in a field of its own, its bill form has no "BoM Overview" action of 19's id);
- the PLM module's fields, models and records the client calls, as the smaller test seed of the
  Odoo backend holds them (tests/fixtures/kestro_erp_odoo/plm_seed.json), with the PLM module's
  document views, which no recording holds (sim/odoo/seeds/erp_views.json's arches);
- the PLM module's workflow views, kept as ir.ui.view records and found by name, as the form
  connector's test seed holds them (tests/fixtures/kestro_plm_core/form_connector_seed.json);
- a few records of what an Odoo 19 database holds from its start (the product category, the
  unit of measure) and a planned activity of the administrator, which the Activities command
  lists; and a designer (login "designer", password "designer") with the groups the README
  names for one. (It holds no bill of materials: the validation runs count those they make.)

Run it again after the recordings or the test seed changed:
    /usr/bin/python3 sim/odoo/seeds/compose_plm_server.py [../shared/odoo19]
"""

import copy
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "sim", "odoo"))

from odoo_sim.modules import erp_lists, erp_views  # noqa: E402

RECORDED_MODELS = ["product.product", "product.template", "mrp.bom", "mrp.bom.line", "ir.attachment"]
VIEWED_MODELS = {"product.product": "product_product.json", "product.template": "product_template.json",
                 "mrp.bom": "mrp_bom.json"}


def recorded_fields(recordings, model):
    path = os.path.join(recordings, "03_fields_get", model.replace(".", "_") + ".all.jsonrpc.json")
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)["answer"]["result"]


def recorded_views(recordings, name):
    with open(os.path.join(recordings, "views", name), encoding="utf-8") as handle:
        answer = json.load(handle)["get_views"]
    return {kind: {"arch": view["arch"], "view_id": view["id"]} for kind, view in answer["views"].items()}


def compose(recordings):
    with open(os.path.join(ROOT, "tests", "fixtures", "kestro_erp_odoo", "plm_seed.json"), encoding="utf-8") as handle:
        plm = json.load(handle)
    seed = copy.deepcopy(plm)
    seed["modules"] = ["plm", "larkspan_views", "plm_forms"]
    records = seed["records"]
    fields = seed["fields"]
    for model in RECORDED_MODELS:
        own = recorded_fields(recordings, model)
        # The PLM module's fields beside Odoo's own (Odoo's definition where both have one).
        for name, definition in plm["fields"].get(model, {}).items():
            own.setdefault(name, definition)
        fields[model] = own
    # Every model a recorded field relates to is there, as the modules that recorded server had
    # installed make it (its fields unknown here: it takes any).
    for model in RECORDED_MODELS:
        for definition in fields[model].values():
            relation = definition.get("relation")
            if relation and relation not in fields:
                fields[relation] = {}
    fields["product.category"] = {"name": {"type": "char", "string": "Name", "required": True},
                                  "complete_name": {"type": "char", "string": "Complete Name"},
                                  "parent_id": {"type": "many2one", "relation": "product.category",
                                                "string": "Parent Category"}}
    fields["uom.uom"] = {"name": {"type": "char", "string": "Unit", "required": True, "translate": True}}
    fields["mail.activity"] = {
        "activity_type_id": {"type": "many2one", "relation": "mail.activity.type", "string": "Activity Type"},
        "user_id": {"type": "many2one", "relation": "res.users", "string": "Assigned to"},
        "summary": {"type": "char", "string": "Summary"},
        "note": {"type": "html", "string": "Note"},
        "date_deadline": {"type": "date", "string": "Due Date", "required": True},
        "res_model": {"type": "char", "string": "Related Document Model"},
        "res_id": {"type": "many2one_reference", "string": "Related Document ID"},
        "res_name": {"type": "char", "string": "Document Name"},
        "done": {"type": "boolean", "string": "Done"},
    }
    views = {model: recorded_views(recordings, name) for model, name in VIEWED_MODELS.items()}
    views["ir.attachment"] = {
        "form": {"arch": erp_views.document_arch(19), "view_id": 101},
        "list": {"arch": erp_lists.simple_list("name", "engineering_code", "engineering_revision",
                                                "engineering_state", "document_type")(19), "view_id": 102},
        "search": {"arch": erp_lists.simple_search("name", "engineering_code")(19), "view_id": 103},
    }
    seed["views"] = views
    # The views of the other versions recorded, served when the server answers as that version.
    older = os.path.join(os.path.dirname(os.path.abspath(recordings)), "odoo18")
    seed["version_views"] = {"18": {model: recorded_views(older, name) for model, name in VIEWED_MODELS.items()}}
    # and the fields those views name, as 18 defined them (the PLM module's beside them)
    older_fields = {}
    for model in RECORDED_MODELS:
        own = recorded_fields(older, model)
        for name, definition in plm["fields"].get(model, {}).items():
            own.setdefault(name, definition)
        older_fields[model] = own
    for model in RECORDED_MODELS:
        for definition in older_fields[model].values():
            relation = definition.get("relation")
            if relation and relation not in fields and relation not in older_fields:
                older_fields[relation] = {}
    seed["version_fields"] = {"18": older_fields}
    with open(os.path.join(ROOT, "tests", "fixtures", "kestro_plm_core", "form_connector_seed.json"),
              encoding="utf-8") as handle:
        forms = json.load(handle)
    fields["ir.ui.view"] = forms["fields"]["ir.ui.view"]
    records["ir.ui.view"] = [view for view in forms["records"]["ir.ui.view"] if view["name"].endswith(".client.workflow")]
    # What Odoo gives a new product's template when the client names neither: the category
    # "All" and the unit "Units".
    seed["defaults"] = {"product.template": {"categ_id": 1, "uom_id": 1}}
    records["product.category"] = [{"id": 1, "name": "All", "complete_name": "All", "parent_id": False}]
    records["uom.uom"] = [{"id": 1, "name": "Units"}]
    for template in records["product.template"]:
        template.setdefault("categ_id", 1)
        template.setdefault("uom_id", 1)
    # A designer, as the README names one: the groups a designer's save needs on Odoo 19
    # (Products / Create, Manufacturing / Administrator), not the administrator's Settings.
    seed["users"].append({"id": 9, "login": "designer", "password": "designer", "name": "Dana Designer",
                          "company_id": 1, "company_ids": [1],
                          "groups": ["product.group_product_manager", "mrp.group_mrp_manager"],
                          "context": {"lang": "en_US", "tz": "Europe/Brussels"}})
    records["mail.activity"] = [
        {"id": 60, "activity_type_id": False, "user_id": 2, "summary": "Review the bracket drawing",
         "note": "<p>Check the hole pattern before the release.</p>", "date_deadline": "2027-01-15",
         "res_model": "product.product", "res_id": 21, "res_name": "Bracket", "done": False},
    ]
    records.update(button_actions())
    return seed


def button_actions():
    """The actions the recorded forms' buttons of type "action" name by id (mrp's, as its data
    declares them; the two versions' databases numbered them apart): the bill form's "BoM
    Overview", a client action of Odoo's web pages, and the template form's bills of materials,
    a window action. Every action is a row of ir.actions.actions as well (its name and kind), as
    Odoo keeps the actions of each kind: a client reads the kind there, then the action."""
    overview = {"name": "BoM Overview", "type": "ir.actions.client", "tag": "mrp_bom_report", "target": "current",
                "res_model": False, "context": "{'model': 'report.mrp.report_bom_structure'}", "params": False}
    template_boms = {"name": "Bill of Materials", "type": "ir.actions.act_window", "res_model": "mrp.bom",
                     "res_id": 0, "domain": False, "view_mode": "list,kanban,form", "target": "current",
                     "context": "{'default_product_tmpl_id': active_id, 'search_default_product_tmpl_id': active_id}"}
    clients = [dict(overview, id=326), dict(overview, id=329)]       # Odoo 18's id, Odoo 19's
    windows = [dict(template_boms, id=328), dict(template_boms, id=331)]
    common = [{"id": row["id"], "name": row["name"], "type": row["type"]} for row in clients + windows]
    return {"ir.actions.actions": sorted(common, key=lambda row: row["id"]), "ir.actions.client": clients,
            "ir.actions.act_window": windows}


def main():
    recordings = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "odoo19")
    seed = compose(recordings)
    with open(os.path.join(HERE, "plm_server.json"), "w", encoding="utf-8") as handle:
        json.dump(seed, handle, indent=1, ensure_ascii=False, sort_keys=False)
        handle.write("\n")


if __name__ == "__main__":
    main()
