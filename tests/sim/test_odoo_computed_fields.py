"""The Odoo-protocol test server keeps no value given for a field Odoo computes at every read (not
stored, without an inverse: fields_get's "store": false, "readonly": true), whether a create, a
write or a copy gives it: a product form's create that sends the form's counts (its Documents and
Bill of Materials buttons) as they stood, zero, still reads the documents and the bills Odoo holds
for the product. A non-stored field Odoo can set (a variant's name, its template's) keeps what is
given."""

import copy
import unittest

import readme_server
from readme_server import SEED

# The README's server's Bracket (product 21) is linked to the
# PLM document 31; document 32 is linked to nothing.
BRACKET, DOCUMENT, DRAWING = 21, 31, 32
COUNTS = ["product_document_count", "bom_count", "nbr_moves_in", "nbr_moves_out"]
# What a product form sends of its read-only buttons' counts: what it showed, before the save.
STALE = {"product_document_count": 0, "bom_count": 0, "nbr_moves_in": 4, "nbr_moves_out": 4}


class Server(readme_server.Server):
    def counts(self, product):
        row = self.call("product.product", "read", [product], COUNTS)[0]
        return {name: row[name] for name in COUNTS}

    def bill_for(self, product):
        template = self.call("product.product", "read", [product], ["product_tmpl_id"])[0]["product_tmpl_id"][0]
        return self.call("mrp.bom", "create", {"product_id": product, "product_tmpl_id": template})


def counted(documents, bills):
    return {"product_document_count": documents, "bom_count": bills, "nbr_moves_in": 0, "nbr_moves_out": 0}


class ComputedFieldsKeepNoValue(unittest.TestCase):
    def setUp(self):
        self.server = Server(SEED)
        self.addCleanup(self.server.close)

    def test_a_create_given_the_counts_reads_what_odoo_holds(self):
        """A new revision's product, made by its form with the counts it showed: its document
        and its bill, made with it and after it, are counted."""
        made = self.server.call("product.product", "create",
                                dict(STALE, name="Bracket rev. 1", linkeddocuments=[[6, 0, [DRAWING]]]))
        self.assertEqual(self.server.counts(made), counted(1, 0))
        self.server.bill_for(made)
        self.assertEqual(self.server.counts(made), counted(1, 1))
        self.assertEqual(self.server.call("product.product", "read", [made], ["name"])[0]["name"], "Bracket rev. 1",
                         "a non-stored field Odoo sets through its template lost its value")

    def test_a_write_given_the_counts_changes_none(self):
        before = self.server.counts(BRACKET)
        self.assertEqual(before["product_document_count"], 1)
        self.server.call("product.product", "write", [BRACKET], STALE)
        self.assertEqual(self.server.counts(BRACKET), before)
        self.server.call("product.product", "write", [BRACKET], {"linkeddocuments": [[4, DRAWING]]})
        self.server.bill_for(BRACKET)
        self.assertEqual(self.server.counts(BRACKET), counted(2, before["bom_count"] + 1))

    def test_a_copy_carries_no_count_of_its_source(self):
        """A clone of a product whose record holds counts (as a seed's may) counts its own
        document and bill."""
        seed = copy.deepcopy(SEED)
        for row in seed["records"]["product.product"]:
            if row["id"] == BRACKET:
                row.update(STALE)
        server = Server(seed)
        self.addCleanup(server.close)
        clone = server.call("product.product", "copy", [BRACKET])
        clone = clone[0] if isinstance(clone, list) else clone
        self.assertNotEqual(clone, BRACKET)
        server.call("product.product", "write", [clone], {"linkeddocuments": [[4, DRAWING]]})
        server.bill_for(clone)
        self.assertEqual(server.counts(clone), counted(1, 1))
        held = server.state.store.records["product.product"][clone]
        self.assertFalse(set(COUNTS) & set(held), f"the clone's record holds {sorted(set(COUNTS) & set(held))}")

    def test_the_units_of_weight_and_volume_are_named_as_odoo_names_them(self):
        """A product's and its template's weight and volume units, which Odoo's product form
        shows beside the amounts: "kg" and "m³" (a real Odoo 18 and 19 read them so)."""
        template = self.server.call("product.product", "read", [BRACKET], ["product_tmpl_id"])[0]["product_tmpl_id"][0]
        for model, rid in (("product.product", BRACKET), ("product.template", template)):
            with self.subTest(model=model):
                row = self.server.call(model, "read", [rid], ["weight_uom_name", "volume_uom_name"])[0]
                self.assertEqual((row["weight_uom_name"], row["volume_uom_name"]), ("kg", "m\u00b3"))
                self.server.call(model, "write", [rid], {"weight_uom_name": "lb"})
                self.assertEqual(self.server.call(model, "read", [rid], ["weight_uom_name"])[0]["weight_uom_name"], "kg")


if __name__ == "__main__":
    unittest.main()
