"""The Odoo-protocol test server revises, as the PLM module does, only the latest revision of a
code: a released revision 0 whose revision 1 exists is not revisable, else a New revision started
from revision 0's file (a download of an assembly that links it brings it back) would make a
second revision 1."""

import unittest

import readme_server
from readme_server import SEED


class OnlyTheLatestRevisionIsRevisable(unittest.TestCase):
    def setUp(self):
        self.server = readme_server.Server(SEED)
        self.addCleanup(self.server.close)

    def make(self, model, revision, state, code="REV-CASE"):
        values = {"engineering_code": code, "engineering_revision": revision, "engineering_state": state}
        values["name"] = f"{code}-{revision}" + (".ipt" if model == "ir.attachment" else "")
        return self.server.call(model, "create", values)

    def revisable(self, model, rid):
        return self.server.call(model, "canBeRevised", [rid] if model == "product.product" else rid)

    def test_a_released_revision_is_revisable_only_while_no_later_one_exists(self):
        for model in ("ir.attachment", "product.product"):
            with self.subTest(model=model):
                first = self.make(model, 0, "released")
                self.assertTrue(self.revisable(model, first))
                later = self.make(model, 1, "draft")
                self.assertFalse(self.revisable(model, first), "revision 0 once revision 1 exists")
                self.assertFalse(self.revisable(model, later), "a draft")
                self.server.call(model, "write", [later], {"engineering_state": "released"})
                self.assertTrue(self.revisable(model, later))
                self.assertFalse(self.revisable(model, first))
                # another code's later revision does not count
                other = self.make(model, 0, "released", code="REV-OTHER")
                self.make(model, 3, "released", code="REV-THIRD")
                self.assertTrue(self.revisable(model, other))


if __name__ == "__main__":
    unittest.main()
