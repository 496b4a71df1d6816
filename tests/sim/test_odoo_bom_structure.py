"""The Odoo-protocol test server answers the PLM module's structure of a product (getExpodedBom
down, getImplodedBom up) from the bills of materials as a save writes them: a bill of the
product or of its template, its lines naming only their bill, their component and quantity.
Its lines know no parent of their own (Odoo's mrp.bom.line has no such field), an archived
bill is no one's, and each row says its product's engineering state and is named by its template. The documents of a row chosen
there are asked of the PLM module by template (getAttachedHtmlDoucmentTemplate), which the
README's server answers as well."""

import unittest

import readme_server
from readme_server import SEED


class Server(readme_server.Server):
    def product(self, code, state="draft"):
        made = self.call("product.product", "create", {"name": f"Product {code}", "default_code": code,
                                                       "engineering_code": code, "engineering_state": state})
        template = self.call("product.product", "read", [made], ["product_tmpl_id"])[0]["product_tmpl_id"][0]
        return made, template

    def bill(self, parent, components, variant=True, active=True):
        """A bill as the save writes it: its product and template, then a line per component."""
        product, template = parent
        vals = {"product_tmpl_id": template, "product_qty": 1.0, "type": "normal", "active": active}
        if variant:
            vals["product_id"] = product
        bom = self.call("mrp.bom", "create", vals)
        for component, qty in components:
            self.call("mrp.bom.line", "create", {"bom_id": bom, "product_id": component[0], "product_qty": qty})
        return bom

    def structure(self, method, product):
        headers, rows = self.call("product.product", method, [product[0]])
        assert headers == {"name": "Product", "default_code": "Reference", "qty": "Quantity", "state": "Status"}, headers
        return rows


def shape(rows):
    """Each row as (code, quantity, state, its own rows)."""
    return [(row[0]["default_code"], row[0]["qty"], row[0]["state"], shape(row[1])) for row in rows]


class StructureOfSavedBills(unittest.TestCase):
    def setUp(self):
        self.server = Server(SEED)
        self.addCleanup(self.server.close)
        s = self.server
        self.top, self.sub, self.part, self.other = (s.product("TOP"), s.product("SUB"),
                                                     s.product("PART", "released"), s.product("OTHER"))

    def test_down_and_up_through_bills_of_variants_and_templates(self):
        """Down from the top and up from the part, with the sub-assembly's bill naming its template
        only (a bill for every variant of it), each row with its product's engineering state."""
        s = self.server
        s.bill(self.top, [(self.sub, 1.0), (self.part, 2.0)])
        s.bill(self.sub, [(self.part, 3.0)], variant=False)
        self.assertEqual(shape(s.structure("getExpodedBom", self.top)),
                         [("TOP", 1.0, "draft", [("SUB", 1.0, "draft", [("PART", 3.0, "released", [])]),
                                                 ("PART", 2.0, "released", [])])])
        self.assertEqual(shape(s.structure("getImplodedBom", self.part)),
                         [("PART", 1.0, "released", [("TOP", 2.0, "draft", []),
                                                     ("SUB", 3.0, "draft", [("TOP", 1.0, "draft", [])])])])
        # Each row is named by its product's template, the id the documents of a chosen row are
        # asked by (this server's templates are not numbered as their products are).
        down = s.structure("getExpodedBom", self.top)
        self.assertNotEqual(self.top[0], self.top[1])
        self.assertEqual([down[0][0]["id"]] + [row[0]["id"] for row in down[0][1]],
                         [self.top[1], self.sub[1], self.part[1]])

    def test_what_holds_no_structure(self):
        """A product of no bill, one used nowhere, and the lines of an archived bill: rows of
        their own product alone."""
        s = self.server
        s.bill(self.other, [(self.part, 1.0)], active=False)
        cases = [("getExpodedBom", self.part, "PART", "released"), ("getImplodedBom", self.top, "TOP", "draft"),
                 ("getExpodedBom", self.other, "OTHER", "draft"), ("getImplodedBom", self.part, "PART", "released")]
        for method, product, code, state in cases:
            with self.subTest(method=method, code=code):
                self.assertEqual(shape(s.structure(method, product)), [(code, 1.0, state, [])])


class DocumentsOfTemplates(unittest.TestCase):
    def test_the_readme_server_answers_the_documents_of_a_template(self):
        """The Bracket (product 21) is linked to document 31: its template answers that
        document, under the template's id; a template of no document answers nothing."""
        server = Server(SEED)
        self.addCleanup(server.close)
        template = server.call("product.product", "read", [21], ["product_tmpl_id"])[0]["product_tmpl_id"][0]
        _, bare = server.product("BARE")
        answer = server.call("ir.attachment", "getAttachedHtmlDoucmentTemplate", [template, bare])
        self.assertEqual([(entry[0], entry[1]) for entry in answer], [(31, template)])
        self.assertTrue(all(isinstance(entry[2], str) and entry[2] for entry in answer), answer)


class DefaultsOfANewBill(unittest.TestCase):
    def test_a_bill_made_as_the_save_makes_it_reads_odoos_defaults(self):
        """Odoo gives a new bill its required consumption ("Allowed with warning") when the create
        names none, as the save's does: the bill's form shows that choice, not an empty one the
        form's Ok refuses as missing. A value given is kept."""
        server = Server(SEED)
        self.addCleanup(server.close)
        for given, read in [({}, "warning"), ({"consumption": "strict"}, "strict")]:
            parent = server.product(f"BILL-{read}")
            bom = server.bill(parent, [])
            if given:
                server.call("mrp.bom", "write", [bom], given)
            row = server.call("mrp.bom", "read", [bom], ["consumption"])[0]
            self.assertEqual(row["consumption"], read, given)

class SearchingByBills(unittest.TestCase):
    def test_the_product_searchs_bill_filters_find_the_products_of_bills(self):
        """The product search's "Manufactured Products" ([('bom_ids', '!=', False)]: a variant's
        bills are its template's) and a search on the bills a variant names itself
        (variant_bom_ids) find the products that have them, as Odoo computes those one-to-manys."""
        server = Server(SEED)
        self.addCleanup(server.close)
        made, bare = server.product("MADE"), server.product("BARE")
        server.bill(made, [(bare, 1.0)])
        template_only = server.product("TMPL")
        server.bill(template_only, [], variant=False)
        cases = [
            ([("bom_ids", "!=", False)], {made[0], template_only[0]}, set()),
            ([("bom_ids", "=", False)], {bare[0]}, {made[0], template_only[0]}),
            ([("variant_bom_ids", "!=", False)], {made[0]}, {template_only[0], bare[0]}),
        ]
        for domain, present, absent in cases:
            found = set(server.call("product.product", "search", domain))
            self.assertLessEqual(present, found, domain)
            self.assertFalse(absent & found, domain)

class EmptyingARequiredField(unittest.TestCase):
    def test_a_write_that_empties_a_required_field_is_refused_as_odoo_refuses_it(self):
        """A product form's Ok that sends a cleared name (False) is refused with Odoo 19's
        four lines naming the template's field, as the database's NOT NULL answers it; a bill's
        product template likewise. What stays filled is written."""
        server = Server(SEED)
        self.addCleanup(server.close)
        product = server.product("REQ")
        bom = server.bill(product, [])
        cases = [
            ("product.product", product[0], {"name": False}, "Missing required value for the field 'Name' (name)",
             "Model: 'Product' (product.template)"),
            ("mrp.bom", bom, {"product_tmpl_id": False}, "Missing required value for the field 'Product' (product_tmpl_id)",
             "(mrp.bom)"),
        ]
        for model, rid, vals, first, named in cases:
            with self.assertRaises(AssertionError) as refused:
                server.call(model, "write", [rid], vals)
            self.assertIn(first, str(refused.exception), vals)
            self.assertIn(named, str(refused.exception), vals)
        self.assertTrue(server.call("product.product", "write", [product[0]], {"name": "Renamed", "barcode": False}))
        self.assertEqual(server.call("product.product", "read", [product[0]], ["name"])[0]["name"], "Renamed")

if __name__ == "__main__":
    unittest.main()
