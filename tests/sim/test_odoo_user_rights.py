"""The Odoo-protocol test server refuses a user the PLM module's calls and Odoo's own actions that
make, change or read records the user's groups may not, as Odoo's access rights refuse the create,
the write or the read behind them: a product copied (Odoo's copy is a create), a product moved on
in the workflow, a document's save that makes or writes its product, a bill of materials saved, a
product's structure read from its bills. The refusal is Odoo's AccessError naming the groups that
may, and the call leaves nothing behind."""

import json
import unittest
import urllib.request

import readme_server
from readme_server import SEED

PRODUCTS = "You are not allowed to create 'Product Variant' (product.product) records."
PRODUCTS_WRITE = "You are not allowed to modify 'Product Variant' (product.product) records."
BILLS = "You are not allowed to create 'Bill of Material' (mrp.bom) records."
BILLS_READ = "You are not allowed to access 'Bill of Material' (mrp.bom) records."


class Server(readme_server.Server):
    def call_as(self, login, password, model, method, *args, **kwargs):
        """The call as that user: its result, or the error's (name, message)."""
        def rpc(service, method_name, call_args):
            body = json.dumps({"jsonrpc": "2.0", "method": "call", "id": 1, "params": {
                "service": service, "method": method_name, "args": call_args}}).encode()
            request = urllib.request.Request(self.url, body, {"Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=10) as answer:
                return json.loads(answer.read())
        uid = rpc("common", "login", ["plm", login, password])["result"]
        reply = rpc("object", "execute_kw", ["plm", uid, password, model, method, list(args), kwargs])
        if "error" in reply:
            return ("error", reply["error"]["data"]["name"], reply["error"]["data"]["message"])
        return reply["result"]


class UserRights(unittest.TestCase):
    def setUp(self):
        self.server = Server(SEED)
        self.addCleanup(self.server.close)
        s = self.server
        # A user with no group but Internal User, as an administrator makes one.
        s.call("res.users", "create", [{"name": "Rita Reader", "login": "reader", "password": "reader-pw",
                                        "company_id": 1}])
        self.thread = s.call("plm.dbthread", "getNewThreadTransaction", [[]])
        # A part and an assembly saved by the administrator, the assembly with its bill.
        self.part, self.part_doc = self.save("admin", "admin", "RT-PART", "part.ipt")
        self.top, self.top_doc = self.save("admin", "admin", "RT-TOP", "top.iam")
        s.call("mrp.bom", "saveRelationNew", [[False, self.top, self.top_doc], [[self.part, self.part_doc, {"product_qty": 2}]]])

    def save(self, login, password, code, file_name, document_code=None):
        """A document saved with its product (the product's code, or a document code of its own)."""
        component = {"engineering_code": code, "default_code": code, "engineering_revision": 0, "name": code}
        document = {"engineering_code": document_code or code, "engineering_revision": 0, "name": file_name}
        answer = self.server.call_as(login, password, "ir.attachment", "saveSingleLevel",
                                     [[component, document, self.thread], "here", "/pws", ""])
        return answer if answer[0] == "error" else (answer[1], answer[2])

    def held(self):
        """What the server holds that the calls could change."""
        s = self.server
        return {model: s.call(model, "search_read", [], fields=fields, order="id")
                for model, fields in [("product.product", ["engineering_code", "engineering_state", "name"]),
                                      ("product.template", ["name"]),
                                      ("mrp.bom", ["product_id"]), ("mrp.bom.line", ["bom_id", "product_id", "product_qty"]),
                                      ("ir.attachment", ["engineering_code", "name"])]}

    def test_a_call_the_users_groups_do_not_allow_is_refused_and_leaves_nothing(self):
        bill = lambda: [[False, self.top, self.top_doc], [[self.part, self.part_doc, {"product_qty": 3}]]]
        cases = [
            # who, the call, the refusal's first line (None: allowed)
            ("reader", lambda who: self.server.call_as(*who, "product.product", "copy", [self.part]), PRODUCTS),
            ("reader", lambda who: self.server.call_as(*who, "product.product", "action_plm_confirm", [self.part]),
             PRODUCTS_WRITE),
            ("engineer", lambda who: self.save(*who, "RT-NEW", "new.ipt"), PRODUCTS),
            ("engineer", lambda who: self.save(*who, "RT-PART", "part.idw", "RT-PART-DRW"), PRODUCTS_WRITE),
            ("stockman", lambda who: self.server.call_as(*who, "mrp.bom", "saveRelationNew", bill()), BILLS),
            ("reader", lambda who: self.server.call_as(*who, "mrp.bom", "saveRelationNew", bill()), BILLS),
            ("reader", lambda who: self.server.call_as(*who, "product.product", "getExpodedBom", [self.top]), BILLS_READ),
            ("reader", lambda who: self.server.call_as(*who, "product.product", "getImplodedBom", [self.part]), BILLS_READ),
            ("stockman", lambda who: self.server.call_as(*who, "product.product", "copy", [self.part]), None),
            ("designer", lambda who: self.server.call_as(*who, "mrp.bom", "saveRelationNew", bill()), None),
        ]
        passwords = {"reader": "reader-pw", "engineer": "engineer-pw", "stockman": "stockman-pw", "designer": "designer"}
        for login, call, refusal in cases:
            with self.subTest(login=login, refusal=refusal):
                before = self.held()
                answer = call((login, passwords[login]))
                if refusal is None:
                    self.assertFalse(isinstance(answer, tuple) and answer[0] == "error", answer)
                    self.assertNotEqual(self.held(), before, "an allowed call changes what the server holds")
                    continue
                self.assertEqual(answer[:2], ("error", "odoo.exceptions.AccessError"), answer)
                self.assertEqual(answer[2].split("\n")[0], refusal)
                self.assertIn("Contact your administrator to request access if necessary.", answer[2])
                self.assertEqual(self.held(), before)


    def test_groups_written_by_commands_are_linked_to_or_taken_from_those_the_user_holds(self):
        s = self.server
        group = {name: s.call("ir.model.data", "search_read", [["model", "=", "res.groups"], ["module", "=", name.split(".")[0]],
                                                               ["name", "=", name.split(".")[1]]], fields=["res_id"])[0]["res_id"]
                 for name in ("mrp.group_mrp_manager", "product.group_product_manager", "stock.group_stock_user")}
        cases = [
            # the write's value, then whether stockman is in each group after it
            ([[4, group["mrp.group_mrp_manager"]]], {"mrp.group_mrp_manager": True, "product.group_product_manager": True,
                                                      "stock.group_stock_user": True}),
            ([[3, group["stock.group_stock_user"]]], {"mrp.group_mrp_manager": True, "product.group_product_manager": True,
                                                       "stock.group_stock_user": False}),
            ([[6, 0, [group["stock.group_stock_user"]]]], {"mrp.group_mrp_manager": False,
                                                            "product.group_product_manager": False,
                                                            "stock.group_stock_user": True}),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                s.call("res.users", "write", [8], {"group_ids": value})
                held = {name: s.call_as("stockman", "stockman-pw", "res.users", "has_group", [8], name) for name in expected}
                self.assertEqual(held, expected)


    def test_a_user_the_administrator_archives_is_refused_until_unarchived(self):
        s = self.server
        ways = [("write", lambda active: s.call("res.users", "write", [8], {"active": active})),
                ("action", lambda active: s.call("res.users", "action_archive" if not active else "action_unarchive", [8]))]
        for way, set_active in ways:
            with self.subTest(way=way):
                set_active(False)
                self.assertEqual(s.call("res.users", "search_read", [["login", "=", "stockman"]], fields=["id"]), [],
                                 "an archived user is left out of a search")
                refused = s.call_as("stockman", "stockman-pw", "res.users", "context_get")
                self.assertEqual(refused[:2], ("error", "odoo.exceptions.AccessDenied"), refused)
                set_active(True)
                self.assertEqual(s.call_as("stockman", "stockman-pw", "res.users", "context_get")["uid"], 8)


    def test_a_bill_a_document_save_makes_is_of_the_company_the_user_works_in(self):
        s = self.server
        second = s.call("res.company", "create", [{"name": "Second Co"}])[0]
        s.call("res.users", "write", [9], {"company_ids": [[6, 0, [1, second]]], "company_id": second})
        bill = [[False, self.top, self.top_doc], [[self.part, self.part_doc, {"product_qty": 1}]]]
        seen = lambda company: [row["company_id"] and row["company_id"][0] for row in s.call_as(
            "designer", "designer", "mrp.bom", "search_read", [["product_id", "=", self.top]], fields=["company_id"],
            context={"allowed_company_ids": [company]})]
        mine = seen(1)  # the administrator's bill, of My Company
        answer = s.call_as("designer", "designer", "mrp.bom", "saveRelationNew", bill,
                           context={"allowed_company_ids": [second]})
        self.assertIs(answer, True, answer)
        self.assertEqual(seen(second), [second], "the bill of the company the user works in, the other's unseen")
        self.assertEqual(seen(1), mine, "My Company's bill stays as it was, and the new one is not seen there")

if __name__ == "__main__":
    unittest.main()
