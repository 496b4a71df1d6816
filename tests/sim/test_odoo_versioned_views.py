"""The README's server answers the views of the Odoo version it is told to answer as: the forms,
lists and searches of the product, its template and the bill of materials are those a real Odoo
18 or 19 answered (recorded beside the checkout, in odoo18/views and odoo19/views of the folder
LARKSPAN_RECORDINGS names). Told to answer as Odoo 18, it served 19's arches: the product form
the tray drew was not 18's (its weight's unit shown as a field of its own, 18's bill form
offering 19's "BoM Overview" action)."""

import json
import os
import unittest

import readme_server
from readme_server import SEED

RECORDINGS = os.environ.get("LARKSPAN_RECORDINGS") or os.path.join(readme_server.SOURCE, "..", "shared")
MODELS = {"product.product": "product_product.json", "product.template": "product_template.json",
          "mrp.bom": "mrp_bom.json"}
KINDS = ["form", "list", "search"]


def recorded(version, model):
    with open(os.path.join(RECORDINGS, f"odoo{version}", "views", MODELS[model]), encoding="utf-8") as handle:
        return json.load(handle)["get_views"]["views"]


def recorded_fields(version, model):
    path = os.path.join(RECORDINGS, f"odoo{version}", "03_fields_get", model.replace(".", "_") + ".all.jsonrpc.json")
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)["answer"]["result"]


# The PLM module's fields beside Odoo's own (its product codes, revision and state aside).
with open(os.path.join(readme_server.SOURCE, "tests", "fixtures", "kestro_erp_odoo", "plm_seed.json"),
          encoding="utf-8") as plm_seed:
    PLM_FIELDS = {model: set(fields) for model, fields in json.load(plm_seed)["fields"].items()}


class Server(readme_server.Server):
    def answer_as(self, version):
        self.state.configure({"version": version})

    def views(self, model):
        return self.call(model, "get_views", [[False, kind] for kind in KINDS])["views"]


@unittest.skipUnless(os.path.isdir(os.path.join(RECORDINGS, "odoo18", "views")) and
                     os.path.isdir(os.path.join(RECORDINGS, "odoo19", "views")),
                     f"the recorded views of real Odoo 18 and 19 are not here ({RECORDINGS}; "
                     "LARKSPAN_RECORDINGS names another folder)")
class ViewsOfTheVersionAnswered(unittest.TestCase):
    def setUp(self):
        self.server = Server(SEED)
        self.addCleanup(self.server.close)

    def test_each_version_serves_its_recorded_arches(self):
        for version in (18, 19):
            self.server.answer_as(version)
            for model in MODELS:
                served, real = self.server.views(model), recorded(version, model)
                for kind in KINDS:
                    with self.subTest(version=version, model=model, kind=kind):
                        self.assertEqual(served[kind]["arch"], real[kind]["arch"])
                        self.assertEqual(served[kind]["id"], real[kind]["id"])

    def test_each_version_defines_the_fields_its_recorded_models_have(self):
        """The fields a version's views name are that version's: 18's bill form names the
        unit's category, which 19 took away (a list of 18's bills was refused over it)."""
        for version in (18, 19):
            self.server.answer_as(version)
            for model in ["product.product", "product.template", "mrp.bom", "mrp.bom.line"]:
                with self.subTest(version=version, model=model):
                    served = set(self.server.call(model, "fields_get", [], ["type"]))
                    real = set(recorded_fields(version, model))
                    self.assertFalse(real - served, f"fields of Odoo {version} missing")
                    self.assertFalse({name for name in served - real if not name.startswith("engineering_")} -
                                     PLM_FIELDS.get(model, set()), f"fields Odoo {version} has not")
            self.assertEqual("product_uom_category_id" in self.server.call("mrp.bom", "fields_get", [], ["type"]),
                             version == 18)

    def test_the_version_read_after_a_reset_is_the_seeds_again(self):
        """Told 18, then reset: the seed's own version (19) and its views are back."""
        self.server.answer_as(18)
        self.assertEqual(self.server.views("mrp.bom")["form"]["id"], recorded(18, "mrp.bom")["form"]["id"])
        self.server.state.reset()
        self.assertEqual(self.server.views("mrp.bom")["form"]["arch"], recorded(19, "mrp.bom")["form"]["arch"])


if __name__ == "__main__":
    unittest.main()
