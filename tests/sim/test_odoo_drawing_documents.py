"""The Odoo-protocol test server keeps a drawing's document as the PLM module does: a document
is a drawing or a model by its file, and a drawing made of views of models (a layout), saved
with no product of its own, is linked to its models' documents without a bill of materials.
So a model's drawings are found from the model (getRelatedLyTree, Open related), shown with
their previews, and a check-in from the drawing tells the drawing from its models. Each save from the CAD is
kept (plm.cad.open) as the date a file in the work space is compared with."""

import json
import unittest

import readme_server
from readme_server import SEED


class Server(readme_server.Server):
    def __init__(self, seed):
        super().__init__(seed)
        self.thread = self.call("plm.dbthread", "getNewThreadTransaction", [[]])

    def save(self, code, file_name, product=True):
        """One document as the save sends it, with its product or (a layout) none; its ids."""
        component = {"engineering_code": code, "default_code": code, "engineering_revision": 0} if product else {}
        document = {"engineering_code": code, "engineering_revision": 0, "name": file_name}
        _action, product_id, attachment_id = self.call(
            "ir.attachment", "saveSingleLevel", [[component, document, self.thread], "here", "/pws", ""])
        return product_id, attachment_id

    def read(self, model, ids, fields):
        return self.call(model, "read", ids, fields)


class DrawingDocuments(unittest.TestCase):
    def setUp(self):
        self.server = Server(SEED)
        self.addCleanup(self.server.close)

    def test_a_document_is_a_drawing_or_a_model_by_its_file(self):
        cases = [("frame.iam", "3d"), ("bracket.ipt", "3d"), ("frame.idw", "2d"), ("old.dwg", "2d"),
                 ("TOP.DFT", "2d"), ("top.asm", "3d"), ("top.SLDDRW", "2d"), ("part.SLDPRT", "3d")]
        for n, (file_name, kind) in enumerate(cases):
            with self.subTest(file_name=file_name):
                _product, attachment = self.server.save(f"DOC-{n}", file_name, product=not kind == "2d")
                self.assertEqual(self.server.read("ir.attachment", [attachment], ["document_type"])[0]["document_type"], kind)

    def test_a_save_is_kept_as_the_last_save_from_the_cad_which_a_release_leaves_alone(self):
        s = self.server
        _product, attachment = s.save("FRM-200", "frame.iam")
        saves = s.call("plm.cad.open", "search_read", [["document_id", "in", [attachment]], ["operation_type", "=", "save"]],
                       fields=["write_date"])
        self.assertEqual(len(saves), 1, saves)
        s.call("ir.attachment", "write", [attachment], {"engineering_state": "released"})
        again = s.call("plm.cad.open", "search_read", [["document_id", "in", [attachment]], ["operation_type", "=", "save"]],
                       fields=["write_date"])
        self.assertEqual(again, saves)

    def test_a_layout_saved_without_a_product_is_linked_to_its_models(self):
        s = self.server
        frame, frame_doc = s.save("FRM-200", "frame.iam")
        plate, plate_doc = s.save("PLT-300", "plate.ipt")
        _none, drawing = s.save("frame", "frame.idw", product=False)
        boms_before = s.call("mrp.bom", "search_count", [])
        # The save's rows of a layout: the drawing's own document as the root, no parent product.
        s.call("mrp.bom", "saveRelationNew",
               [[drawing, False, drawing], [[frame, frame_doc, {"link_kind": "LyTree", "product_qty": 1}],
                                            [plate, plate_doc, {"link_kind": "LyTree", "product_qty": 1}]]])
        self.assertEqual(s.call("mrp.bom", "search_count", []), boms_before, "a layout has no bill of materials")
        self.assertEqual(s.read("ir.attachment", [drawing], ["child_document_ids"])[0]["child_document_ids"],
                         [frame_doc, plate_doc])
        for model_doc in (frame_doc, plate_doc):
            self.assertEqual(s.call("ir.attachment", "getRelatedLyTree", model_doc, ["2d"]), [drawing])
        # The chooser of the drawings to revise or clone with a model shows each one's code and preview.
        row = s.read("ir.attachment", [drawing], ["engineering_code", "preview"])[0]
        self.assertEqual((row["engineering_code"], row["preview"]), ("frame", False))
        # Open related: from the model its drawing, from the drawing the models it shows.
        related = lambda code: [r["id"] for r in s.call("plm.client", "get_related_documents",
                                                         {"engineering_code": code, "engineering_revision": 0})["related"]]
        self.assertEqual(related("FRM-200"), [drawing])
        self.assertEqual(related("frame"), [frame_doc, plate_doc])
        analysis = json.loads(s.call("plm.client", "pre_check_in_recursive_all", json.dumps({"_id": drawing})))
        self.assertEqual([e["id"] for e in analysis["to_check_2d"]], [drawing])
        self.assertEqual(sorted(e["id"] for e in analysis["to_check_3d"]), sorted([frame_doc, plate_doc]))


if __name__ == "__main__":
    unittest.main()
