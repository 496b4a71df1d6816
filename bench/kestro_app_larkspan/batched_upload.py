#!/usr/bin/env python3
"""The Upload of a generated assembly (scripts/validation/assembly.py) as a Python script writes it
with batched calls: batched_upload.py PORT FIXTURE [DATABASE USER PASSWORD]. With PREVIEW set
in the environment to a picture, every new product carries it as its image (Base64 in
"image_1920", read from the file for each product), as the save form's Upload sends a preview;
with PREVIEW_FOLDER set too, each of those previews is also written there as a file of its own
("<file name>.png"), as the save form's Upload leaves one beside its temporary files.

Logs in over JSON-RPC, then, timed: looks every product up by its code in one search, creates the
missing ones with one create of a list, reads their templates in one read, looks the bills of
materials up in one search, creates the missing ones in one create, reads their lines in one
search and creates the missing lines in one create, and attaches the top assembly's drawing PDF.
Prints "<wall seconds> <requests>"."""
import base64
import http.client
import json
import os
import sys
import time


class Client:
    def __init__(self, port, db, user, password):
        self.conn = http.client.HTTPConnection("127.0.0.1", port)
        self.db, self.password, self.requests = db, password, 0
        self.uid = self.call("common", "login", [db, user, password])

    def call(self, service, method, args):
        body = json.dumps({"jsonrpc": "2.0", "method": "call", "id": 1,
                           "params": {"service": service, "method": method, "args": args}})
        self.conn.request("POST", "/jsonrpc", body, {"Content-Type": "application/json"})
        answer = json.loads(self.conn.getresponse().read())
        self.requests += 1
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer["result"]

    def execute(self, model, method, *args, **kwargs):
        return self.call("object", "execute_kw", [self.db, self.uid, self.password, model, method, list(args), kwargs])


def upload(client, documents):
    props = {d["path"]: d.get("propertySets", {}).get("Design Tracking Properties", {}) for d in documents}
    assemblies = [d for d in documents if d.get("occurrences")]
    products = [d["path"] for d in documents if d["path"].endswith((".iam", ".ipt"))]
    code = {path: props[path].get("Part Number") for path in products}

    found = client.execute("product.product", "search_read", [["default_code", "in", sorted(set(code.values()))]],
                           fields=["default_code", "product_tmpl_id"])
    by_code = {row["default_code"]: (row["id"], row["product_tmpl_id"][0]) for row in found}
    missing = [p for p in products if code[p] not in by_code]
    if missing:
        values = [{"default_code": code[p], "name": props[p].get("Stock Number") or code[p]} for p in missing]
        if os.environ.get("PREVIEW"):
            folder = os.environ.get("PREVIEW_FOLDER")
            for path, value in zip(missing, values):
                with open(os.environ["PREVIEW"], "rb") as picture:
                    data = picture.read()
                if folder:
                    with open(os.path.join(folder, os.path.basename(path) + ".png"), "wb") as kept:
                        kept.write(data)
                value["image_1920"] = base64.b64encode(data).decode()
        ids = client.execute("product.product", "create", values)
        for row in client.execute("product.product", "read", ids, ["default_code", "product_tmpl_id"]):
            by_code[row["default_code"]] = (row["id"], row["product_tmpl_id"][0])

    templates = [by_code[code[a["path"]]][1] for a in assemblies]
    boms = {row["product_tmpl_id"][0]: row["id"] for row in
            client.execute("mrp.bom", "search_read", [["product_tmpl_id", "in", templates]], fields=["product_tmpl_id"])}
    new_boms = [a for a in assemblies if by_code[code[a["path"]]][1] not in boms]
    if new_boms:
        ids = client.execute("mrp.bom", "create", [{"product_id": by_code[code[a["path"]]][0],
                                                    "product_tmpl_id": by_code[code[a["path"]]][1]} for a in new_boms])
        for a, bom in zip(new_boms, ids):
            boms[by_code[code[a["path"]]][1]] = bom

    have = {(row["bom_id"][0], row["product_id"][0]) for row in
            client.execute("mrp.bom.line", "search_read", [["bom_id", "in", list(boms.values())]],
                           fields=["bom_id", "product_id"])}
    lines = []
    for a in assemblies:
        bom = boms[by_code[code[a["path"]]][1]]
        quantities = {}
        for o in a["occurrences"]:
            quantities[o["document"]] = quantities.get(o["document"], 0) + 1
        for child, qty in quantities.items():
            product = by_code[code[child]][0]
            if (bom, product) not in have:
                lines.append({"bom_id": bom, "product_id": product, "product_qty": qty})
    if lines:
        client.execute("mrp.bom.line", "create", lines)

    top = next(d for d in documents if d.get("active"))
    client.execute("ir.attachment", "create", [{
        "name": top["path"].replace(".", "__") + ".pdf", "res_model": "product.template",
        "res_id": by_code[code[top["path"]]][1], "datas": base64.b64encode(b"%PDF-1.4\n%%EOF\n").decode()}])


def main():
    port, fixture = int(sys.argv[1]), sys.argv[2]
    db, user, password = (sys.argv[3:6] + ["plm", "admin", "admin"][len(sys.argv[3:6]):])[:3]
    documents = json.load(open(fixture))["documents"]
    client = Client(port, db, user, password)
    client.requests = 0
    started = time.perf_counter()
    upload(client, documents)
    print("%.6f %d" % (time.perf_counter() - started, client.requests))


if __name__ == "__main__":
    main()
