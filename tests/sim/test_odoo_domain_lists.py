"""The Odoo-protocol test server reads a domain term "=" or "!=" given a list as Odoo does, as
"in" and "not in": a client that asks for a record by the list of its ids (the search window's
print asks for each product's documents so) finds what Odoo would give it."""

import unittest

import readme_server
from readme_server import SEED

# The README's server's PLM documents: a part and its drawing, then three others.
DOCUMENT, DRAWING = 31, 32
ALL = [31, 32, 33, 34, 35]


class DomainListsReadAsOdooDoes(unittest.TestCase):
    def setUp(self):
        self.server = readme_server.Server(SEED)
        self.addCleanup(self.server.close)

    def found(self, domain):
        return sorted(self.server.call("ir.attachment", "search", domain))

    def test_a_list_under_equal_or_not_equal_is_a_list_under_in_or_not_in(self):
        plm = ["is_plm", "=", True]
        cases = [
            (["id", "=", [DOCUMENT]], [DOCUMENT]),
            (["id", "=", [DOCUMENT, DRAWING]], [DOCUMENT, DRAWING]),
            (["id", "=", []], []),
            (["id", "!=", [DOCUMENT]], [i for i in ALL if i != DOCUMENT]),
            (["id", "!=", [DOCUMENT, DRAWING]], [i for i in ALL if i not in (DOCUMENT, DRAWING)]),
            (["id", "=", DRAWING], [DRAWING]),
            (["id", "!=", DRAWING], [i for i in ALL if i != DRAWING]),
        ]
        for leaf, expected in cases:
            with self.subTest(leaf=leaf):
                self.assertEqual(self.found([plm, leaf]), expected)
                # what "in" finds, the list under "=" finds too, in a count as in a read
                self.assertEqual(self.server.call("ir.attachment", "search_count", [plm, leaf]), len(expected))

    def test_a_documents_list_read_under_equal_gives_its_rows(self):
        """The read of the print: a product's linked documents, asked by "id" "=" their list."""
        rows = self.server.call("ir.attachment", "search_read", [["id", "=", [DRAWING]]], fields=["name"])
        self.assertEqual([(row["id"], row["name"]) for row in rows], [(DRAWING, "bracket.idw")])


if __name__ == "__main__":
    unittest.main()
