"""The PLM module's methods as the client sees them, for plm on Odoo 18, 19 and 20.

plm 19 and 20 answer the client through "plm.client"; plm 18 has the "ir.attachment" methods
that stand behind them (and "plm.client" getFileStructure). Only plm 20 answers get_bom_state,
get_recent_documents and get_next_product_code, and keeps a file's content in "raw": a create
with "datas" there stores an empty file and a read or write of "datas" fails.

Documents are "ir.attachment" records with engineering_code, engineering_revision and
engineering_state; a check-out is a "plm.checkout" record (documentid, userid, hostname,
hostpws). The check-out rules: a document is free, held by the calling user, held by another
user, or released (no check-out). A save ("saveSingleLevel") creates a new document checked out
to its saver and refuses a document held by another user, a released one, or one the saver has
not checked out. A bill saved ("saveRelationNew") makes its
parent's document hold its children's documents ("child_document_ids"), which check-in,
check-out and the related documents walk.

Tests script the save's answers through the method "plm.sim" "script" (module "plm"):
    {"save_actions": {"<document code>": "upload" | "jump" | "wait"},
     "can_upload": {"<document code>": ["wait", "upload", ...]},   # answers of clientCanIUpload, in turn
     "reverse_check_out": true,                                   # check-out answers in reverse order
     "check_out_ids": false,                                      # check-out answers name no document
     "refuse_save": {"<code>_<revision>": "<words>"}}             # saveSingleLevel refuses that document
"""

import base64
import html
import json

from ..exceptions import UserError
from ..orm import check_access
from ..orm import create as orm_create
from ..orm import read as orm_read
from ..orm import write as orm_write
from ..registry import REGISTRY, missing_method

MODULE = "plm"
TEMPLATES_MODULE = "plm_client_customprocedure"
CLIENT_KEYS = ("INTEGRATION_FILE_PATH", "PKG_FILES", "PREVIEW_AS_FILE", "PDF_AS_FILE", "EXTRA_FILES")
RELEASED = ("released", "obsoleted", "undermodify")


def _sim(env):
    state = env.state
    sim = getattr(state, "plm_sim", None)
    if sim is None or sim.get("_store") != id(env.store.records):
        sim = {"_store": id(env.store.records), "save_actions": {}, "can_upload": {}, "sequences": {},
               "reverse_check_out": False, "check_out_ids": True, "refuse_save": {}}
        state.plm_sim = sim
    return sim


def _missing(model, method, version=18):
    raise missing_method(model, method, version)


def _need(env, model, method, low=None, high=None):
    if (low is not None and env.version < low) or (high is not None and env.version > high):
        _missing(model, method, env.version)


def _rows(env, model):
    return list(env.store.records.get(model, {}).values())


def _m2o(value):
    if isinstance(value, list):
        return value[0] if value else False
    return value


def _index(env, model, key):
    """A look-up of the model's rows by key(row), rebuilt whenever the table changed size, an ORM
    write went to it, or a row no longer answers to its key: saves of thousands of documents stay
    linear, and a row whose key a write changed (a copy given its code) is found under it."""
    table = env.store.records.setdefault(model, {})
    indexes = _sim(env).setdefault("indexes", {})
    entry = indexes.get(model)
    writes = env.store.writes.get(model, 0)
    if entry is None or entry[0] != len(table) or entry[2] != writes:
        built = {}
        for row in table.values():
            built.setdefault(key(row), row["id"])
        entry = indexes[model] = [len(table), built, writes]
    return table, entry[1]


def _lookup(env, model, key, wanted):
    table, index = _index(env, model, key)
    rid = index.get(wanted)
    row = table.get(rid)
    if row is not None and key(row) == wanted:
        return row
    if rid is not None:
        _sim(env)["indexes"].pop(model, None)  # the row changed its key: look again from scratch
        table, index = _index(env, model, key)
        return table.get(index.get(wanted))
    return None


def _created(env, model, key, row):
    """Keeps an index current over a row this module created."""
    entry = _sim(env).setdefault("indexes", {}).get(model)
    table = env.store.records.get(model, {})
    if entry is not None and entry[0] == len(table) - 1:
        entry[0] = len(table)
        entry[1].setdefault(key(row), row["id"])


def _doc_key(row):
    return (row.get("engineering_code"), row.get("engineering_revision", 0) or 0)


def _document(env, code, revision):
    return _lookup(env, "ir.attachment", _doc_key, (code, revision or 0))


def _product(env, code, revision):
    return _lookup(env, "product.product", _doc_key, (code, revision or 0))


def _checkout(env, doc_id):
    return _lookup(env, "plm.checkout", lambda row: _m2o(row.get("documentid")), doc_id)


def _user_name(env, uid):
    user = env.store.user_by_id(uid) or {}
    return user.get("name") or user.get("login") or str(uid)


def _flag(env, doc):
    """plm's check-out flag of a document for the calling user, and its message."""
    if doc is None:
        return "not_found", "Document not found"
    if doc.get("engineering_state") in RELEASED:
        return "check_out_released", "The document is released"
    held = _checkout(env, doc["id"])
    if held is None:
        return "check_in", ""
    if _m2o(held.get("userid")) == env.uid:
        return "check_out_by_me", ""
    return "check_out_by_user", f"Checked out by {_user_name(env, _m2o(held.get('userid')))}"


def _children(env, doc):
    """The documents that hang off a document: those named in its "child_document_ids"."""
    table = env.store.records.get("ir.attachment", {})
    return [table[i] for i in doc.get("child_document_ids", []) or [] if i in table]


def _tree(env, doc):
    seen, out = set(), []

    def walk(d):
        if d["id"] in seen:
            return
        seen.add(d["id"])
        out.append(d)
        for child in _children(env, d):
            walk(child)

    walk(doc)
    return out


def _take_out(env, doc, host="", pws=""):
    if _checkout(env, doc["id"]) is None:
        rid = env.store.create("plm.checkout", {"documentid": doc["id"], "userid": env.uid, "hostname": host, "hostpws": pws})
        _created(env, "plm.checkout", lambda row: _m2o(row.get("documentid")), env.store.records["plm.checkout"][rid])


# ---- check-out ----------------------------------------------------------------------------

def _can_check_out(env, props_list):
    props = (props_list or [{}])[0]
    doc = _document(env, props.get("engineering_code"), props.get("engineering_revision"))
    flag, message = _flag(env, doc)
    return [doc["id"] if doc else False, flag, message]


def _pre_check_out(env, structure_json):
    request = json.loads(structure_json)
    props = request[0][1]
    doc = _document(env, props.get("engineering_code"), props.get("engineering_revision"))
    if doc is None:
        return json.dumps([])
    entries = []
    for d in _tree(env, doc):
        flag, message = _flag(env, d)
        entries.append({"id": d["id"], "name": d.get("name", ""), "checkout": flag in ("check_in", "check_out_by_me"),
                        "newer": bool(d.get("newer_on_server")), "err_msg": message if flag not in ("check_in", "check_out_by_me") else ""})
    return json.dumps(entries)


def _check_out(env, structure_json, pws, host, force):
    payloads = json.loads(structure_json)
    table = env.store.records.get("ir.attachment", {})
    entries = []
    for payload in payloads:
        doc = table.get(payload.get("id"))
        flag, message = _flag(env, doc)
        stale = bool(doc and doc.get("newer_on_server"))
        allowed = flag in ("check_in", "check_out_by_me") and (force or not stale)
        if allowed:
            _take_out(env, doc, host, pws)
        entries.append({"id": payload.get("id"), "name": (doc or {}).get("name", ""), "checkout": allowed,
                        "newer": stale, "err_msg": "" if allowed else (message or "The file here is not up to date")})
    if _sim(env)["reverse_check_out"]:
        entries.reverse()
    if not _sim(env)["check_out_ids"]:
        for entry in entries:
            del entry["id"]
    return json.dumps(entries)


def _send_request(env, document_id, host, pws):
    env.store.create("plm.checkout.request", {"documentid": document_id, "userid": env.uid, "hostname": host, "hostpws": pws})
    return True


@REGISTRY.method("plm.client", "client_can_check_out", module=MODULE)
def client_can_check_out(env, model, args, kwargs):
    _need(env, model, "client_can_check_out", low=19)
    return _can_check_out(env, args[0])


@REGISTRY.method("ir.attachment", "clientCanCheckOut", module=MODULE)
def clientCanCheckOut(env, model, args, kwargs):
    _need(env, model, "clientCanCheckOut", high=18)
    return _can_check_out(env, args[0])


@REGISTRY.method("plm.client", "pre_check_out_recursive", module=MODULE)
def pre_check_out_recursive(env, model, args, kwargs):
    _need(env, model, "pre_check_out_recursive", low=19)
    return _pre_check_out(env, args[0])


@REGISTRY.method("ir.attachment", "preCheckOutRecursive", module=MODULE)
def preCheckOutRecursive(env, model, args, kwargs):
    _need(env, model, "preCheckOutRecursive", high=18)
    return _pre_check_out(env, args[0])


@REGISTRY.method("plm.client", "check_out_recursive", module=MODULE)
def check_out_recursive(env, model, args, kwargs):
    _need(env, model, "check_out_recursive", low=19)
    return _check_out(env, args[0], args[1], args[2], args[3])


@REGISTRY.method("ir.attachment", "CheckOutRecursive", module=MODULE)
def CheckOutRecursive(env, model, args, kwargs):
    _need(env, model, "CheckOutRecursive", high=18)
    return _check_out(env, args[0], kwargs["pws_path"], kwargs["hostname"], kwargs.get("force", False))


@REGISTRY.method("plm.client", "send_check_out_request", module=MODULE)
def send_check_out_request(env, model, args, kwargs):
    _need(env, model, "send_check_out_request", low=19)
    return _send_request(env, *args[:3])


@REGISTRY.method("ir.attachment", "sent_check_out_requests", module=MODULE)
def sent_check_out_requests(env, model, args, kwargs):
    _need(env, model, "sent_check_out_requests", high=18)
    return _send_request(env, *args[:3])


# ---- check-in -----------------------------------------------------------------------------

def _entry(env, doc, root):
    flag, message = _flag(env, doc)
    return {"id": doc["id"], "name": doc.get("name", ""), "datas_fname": doc.get("name", ""),
            "document_type": doc.get("document_type", "3d"), "is_root": root,
            "write_date": doc.get("write_date", False), "PLM_DT_DELTA": 10,
            "must_update_from_cad": False, "msg": message,
            "options": {"save_and_check_in": "Save and check in", "keep_and_go": "Keep and go", "discard": "Discard"},
            "flag": flag}


def _pre_check_in(env, request_json):
    request = json.loads(request_json)
    doc = env.store.records.get("ir.attachment", {}).get(request.get("_id"))
    answer = {"to_check_2d": [], "to_check_3d": [], "info": []}
    if doc is None:
        return json.dumps(answer)
    for d in _tree(env, doc):
        entry = _entry(env, d, d is doc)
        if entry["flag"] != "check_out_by_me":
            answer["info"].append(entry)
        elif str(entry["document_type"]).lower() == "2d":
            answer["to_check_2d"].append(entry)
        else:
            answer["to_check_3d"].append(entry)
    return json.dumps(answer)


def _check_in(env, request_json):
    request = json.loads(request_json)
    table = env.store.records.get("ir.attachment", {})
    chosen = [p for p in request.get("to_check_in", []) if p.get("checked")]
    for payload in chosen:
        doc = table.get(payload.get("id"))
        if doc is None or _flag(env, doc)[0] != "check_out_by_me":
            return False
    for payload in chosen:
        held = _checkout(env, payload.get("id"))
        env.store.records["plm.checkout"].pop(held["id"], None)
    return True


@REGISTRY.method("plm.client", "pre_check_in_recursive_all", module=MODULE)
def pre_check_in_recursive_all(env, model, args, kwargs):
    _need(env, model, "pre_check_in_recursive_all", low=19)
    return _pre_check_in(env, args[0])


@REGISTRY.method("ir.attachment", "preCheckInRecursive_all", module=MODULE)
def preCheckInRecursive_all(env, model, args, kwargs):
    _need(env, model, "preCheckInRecursive_all", high=18)
    return _pre_check_in(env, args[0][0])


@REGISTRY.method("plm.client", "check_in_documents", module=MODULE)
def check_in_documents(env, model, args, kwargs):
    _need(env, model, "check_in_documents", low=19)
    return _check_in(env, args[0])


@REGISTRY.method("ir.attachment", "CheckIn2", module=MODULE)
def CheckIn2(env, model, args, kwargs):
    _need(env, model, "CheckIn2", high=18)
    return _check_in(env, args[0][0])


# ---- the save transaction -----------------------------------------------------------------

def _thread_key(attrs):
    code = attrs.get("engineering_code", False)
    rev = attrs.get("engineering_revision", 0)
    return f"{code if code is not None else None}_{rev if rev is not None else 0}"


@REGISTRY.method("plm.dbthread", "getNewThreadTransaction", module=MODULE)
def getNewThreadTransaction(env, model, args, kwargs):
    documents = (args[0] or [[]])[0]
    keys = [_thread_key(d) for d in documents]
    return env.store.create("plm.dbthread", {"documents": keys, "reports": [], "userid": env.uid})


@REGISTRY.method("plm.dbthread", "notifieDoneToDbThread", module=MODULE)
def notifieDoneToDbThread(env, model, args, kwargs):
    for key, thread, exception in args[0]:
        row = env.store.records.get("plm.dbthread", {}).get(thread)
        if row is None:
            raise UserError(f"No save transaction {thread}")
        row["reports"].append([key, exception])
    return True


def _clean(values):
    return {k: v for k, v in (values or {}).items() if k not in CLIENT_KEYS}


DRAWING_EXTENSIONS = (".idw", ".dwg", ".dxf", ".dft", ".slddrw")


def _document_type(name):
    return "2d" if str(name or "").lower().endswith(DRAWING_EXTENSIONS) else "3d"


@REGISTRY.method("ir.attachment", "saveSingleLevel", module=MODULE)
def saveSingleLevel(env, model, args, kwargs):
    client = args[0]
    component, document, thread = client[0]
    host, pws = client[1], client[2]
    configuration = client[3] if len(client) > 3 else ""
    code = document.get("engineering_code")
    if not code:
        raise UserError("A document without engineering_code cannot be saved")
    revision = document.get("engineering_revision", 0) or 0
    refused = _sim(env)["refuse_save"].get(f"{code}_{revision}")
    if refused:
        raise UserError(refused)
    doc = _document(env, code, revision)
    if doc is None:
        values = _clean(document)
        # plm tells a drawing from a model by its file: the client sends no type, and a drawing
        # left a "3d" was never among a model's drawings nor checked in as a drawing.
        values.setdefault("document_type", _document_type(values.get("name")))
        values.update({"engineering_code": code, "engineering_revision": revision, "type": "binary",
                       "engineering_state": values.get("engineering_state", "draft"),
                       "write_date": env.store.now(), "write_uid": env.uid})
        if env.store.has_field("ir.attachment", "is_plm"):  # a document of the PLM module's own
            values["is_plm"] = True
        doc = env.store.records["ir.attachment"][env.store.create("ir.attachment", values)]
        _created(env, "ir.attachment", _doc_key, doc)
        _take_out(env, doc, host, pws)
    else:
        flag, message = _flag(env, doc)
        if flag == "check_out_released":
            raise UserError(f"Document {code} revision {revision} is released: it cannot be saved")
        if flag == "check_out_by_user":
            raise UserError(f"Document {code} revision {revision} cannot be saved: {message}")
        if flag != "check_out_by_me":
            raise UserError(f"Document {code} revision {revision} is not checked out: check it out first")
        env.store.write_row(doc, env.store.stored_values("ir.attachment", _clean(document)))
    # The module keeps each save from a CAD: the date a file is compared with, which a workflow's
    # move of the document (its write date) leaves alone.
    env.store.create("plm.cad.open", {"document_id": doc["id"], "operation_type": "save", "userid": env.uid})
    product_id = False
    if component and component.get("engineering_code"):
        pcode, prev = component["engineering_code"], component.get("engineering_revision", 0) or 0
        product = _product(env, pcode, prev)
        # plm makes and writes the component's product as the saving user: Odoo's access rights
        # on products apply, and a refusal undoes the whole call (its document too)
        check_access(env, "product.product", "create" if product is None else "write")
        if product is None:
            tmpl = env.store.create("product.template", {"name": component.get("name") or pcode})
            vals = dict(component)
            vals.setdefault("name", pcode)
            vals.update({"engineering_revision": prev, "product_tmpl_id": tmpl, "linkeddocuments": [],
                         "engineering_state": "draft"})
            product = env.store.records["product.product"][env.store.create("product.product", vals)]
            _created(env, "product.product", _doc_key, product)
        else:
            if product.get("engineering_state") in RELEASED:
                raise UserError(f"Product {pcode} revision {prev} is released: it cannot be saved")
            env.store.write_row(product, env.store.stored_values("product.product", component))
        if configuration:
            product["configuration_name"] = configuration
        linked = product.setdefault("linkeddocuments", [])
        if doc["id"] not in linked:
            linked.append(doc["id"])
        product_id = product["id"]
    action = _sim(env)["save_actions"].get(code, "upload")
    return [action, product_id, doc["id"]]


@REGISTRY.method("ir.attachment", "clientCanIUpload", module=MODULE)
def clientCanIUpload(env, model, args, kwargs):
    attachment_id, thread = args[0]
    doc = env.store.records.get("ir.attachment", {}).get(attachment_id) or {}
    answers = _sim(env)["can_upload"].get(doc.get("engineering_code"), [])
    return answers.pop(0) if answers else "upload"


@REGISTRY.method("mrp.bom", "saveRelationNew", module=MODULE)
def saveRelationNew(env, model, args, kwargs):
    (root_document, parent_product, parent_attachment), children = args[0]
    # A drawing of views of models (a layout) has no product of its own: its rows link its
    # document to its models' documents, and no bill of materials is made.
    old = []
    if parent_product:
        # The bill and its lines are made, and the old bill removed, as the saving user: Odoo's
        # access rights on bills of materials apply, before anything is changed.
        for bom_model in ("mrp.bom", "mrp.bom.line"):
            check_access(env, bom_model, "create")
        product = env.store.records["product.product"][parent_product]
        # the old bills the user sees: another company's bill of the product stays its own
        old = [b["id"] for b in env.store.company_rule("mrp.bom", _rows(env, "mrp.bom"), env.context)
               if _m2o(b.get("product_id")) == parent_product and b.get("active", True)]
        if old:
            check_access(env, "mrp.bom", "unlink")
        # The new bill of materials first: the old one goes only once the new one stands.
        values = {"product_id": parent_product, "product_tmpl_id": _m2o(product.get("product_tmpl_id")),
                  "type": "normal", "active": True, "source_document": root_document}
        # made as the saving user: of the company it works in, as every bill Odoo makes, not seen
        # by the users of another company
        company = env.store.current_company(env.context)
        if company and env.store.has_field("mrp.bom", "company_id"):
            values["company_id"] = company
        bom = env.store.create("mrp.bom", values)
        for child_product, child_attachment, relation in children:
            env.store.create("mrp.bom.line", {"bom_id": bom, "product_id": child_product,
                                              "product_qty": (relation or {}).get("product_qty", 1),
                                              "source_document": child_attachment})
    # The parent's document holds its children's documents, as the structure saved them (plm's
    # links between the documents of an assembly and of its parts).
    parent_doc = env.store.records.get("ir.attachment", {}).get(parent_attachment) if parent_attachment else None
    if parent_doc is not None:
        linked = []
        for _child_product, child_attachment, _relation in children:
            if child_attachment and child_attachment != parent_attachment and child_attachment not in linked:
                linked.append(child_attachment)
        parent_doc["child_document_ids"] = linked
    for old_id in old:
        env.store.records["mrp.bom"].pop(old_id, None)
        for line in [l for l in _rows(env, "mrp.bom.line") if _m2o(l.get("bom_id")) == old_id]:
            env.store.records["mrp.bom.line"].pop(line["id"], None)
    return True


# ---- files and lookups --------------------------------------------------------------------

def _is_last(env, doc):
    return not any(r.get("engineering_code") == doc.get("engineering_code")
                   and (r.get("engineering_revision", 0) or 0) > (doc.get("engineering_revision", 0) or 0)
                   for r in _rows(env, "ir.attachment"))


def _file_structure(env, attachment_id):
    doc = env.store.records.get("ir.attachment", {}).get(attachment_id)
    if doc is None:
        return []
    out = []
    for d in _tree(env, doc):
        out.append({"id": d["id"], "file_name": d.get("name", ""), "write_date": d.get("write_date", False),
                    "is_last_version": _is_last(env, d), "collectable": True,
                    "writable": _flag(env, d)[0] == "check_out_by_me"})
    return out


@REGISTRY.method("plm.client", "get_file_structure", module=MODULE)
def get_file_structure(env, model, args, kwargs):
    _need(env, model, "get_file_structure", low=19)
    return _file_structure(env, args[0])


@REGISTRY.method("plm.client", "getFileStructure", module=MODULE)
def getFileStructure(env, model, args, kwargs):
    _need(env, model, "getFileStructure", high=18)
    return _file_structure(env, args[1])


@REGISTRY.method("plm.client", "get_bom_state", module=MODULE)
def get_bom_state(env, model, args, kwargs):
    _need(env, model, "get_bom_state", low=20)

    def product_of(pair):
        for row in _rows(env, "product.product"):
            if row.get("engineering_code") == pair[0] and (row.get("engineering_revision", 0) or 0) == pair[1]:
                return row["id"]
        return False

    def document_of(pair):
        doc = _document(env, pair[0], pair[1])
        return doc["id"] if doc else False

    answer = []
    for parent in json.loads(args[0]):
        pid = product_of(parent["product"])
        bom = next((b for b in _rows(env, "mrp.bom") if pid and _m2o(b.get("product_id")) == pid and b.get("active", True)), None)
        lines = [l for l in _rows(env, "mrp.bom.line") if bom and _m2o(l.get("bom_id")) == bom["id"]]
        children, used = [], set()
        for child in parent["children"]:
            cpid = product_of(child["product"])
            line = next((l for l in lines if _m2o(l.get("product_id")) == cpid and l["id"] not in used), None)
            if line:
                used.add(line["id"])
            children.append({"product_id": cpid, "document_id": document_of(child["document"]),
                             "line_id": line["id"] if line else False})
        answer.append({"product_id": pid, "document_id": document_of(parent["document"]),
                       "bom_id": bom["id"] if bom else False, "bom_type": bom.get("type") if bom else False,
                       "children": children, "lines_removed": [l["id"] for l in lines if l["id"] not in used],
                       "bom_removed": False})
    return json.dumps(answer)


@REGISTRY.method("plm.client", "get_next_product_code", module=MODULE)
def get_next_product_code(env, model, args, kwargs):
    _need(env, model, "get_next_product_code", low=20)
    prefix, digits = args[0], int(args[1])
    # plm draws the code from its sequence named "PLM_SEQUENCE_" and the prefix.
    sequences = _sim(env)["sequences"]
    name = "PLM_SEQUENCE_" + prefix
    sequences[name] = sequences.get(name, 0) + 1
    return f"{prefix}{sequences[name]:0{digits}d}"


@REGISTRY.method("plm.client", "get_recent_documents", module=MODULE)
def get_recent_documents(env, model, args, kwargs):
    _need(env, model, "get_recent_documents", low=20)
    rows = sorted(_rows(env, "plm.cad.open"), key=lambda r: r.get("create_date", ""), reverse=True)
    return [{"document_id": _m2o(r.get("document_id"))} for r in rows if _m2o(r.get("userid")) in (env.uid, None, False)][: int(args[0])]


@REGISTRY.method("plm.client", "attachmentCanBeSaved", module=MODULE)
def attachmentCanBeSaved(env, model, args, kwargs):
    attrs = args[0] or {}
    doc = _document(env, attrs.get("engineering_code"), attrs.get("engineering_revision"))
    return doc is None or _flag(env, doc)[0] == "check_out_by_me"


@REGISTRY.method("plm.client", "get_related_documents", module=MODULE)
def get_related_documents(env, model, args, kwargs):
    request = args[0]
    doc = _document(env, request.get("engineering_code"), request.get("engineering_revision"))
    if doc is None:
        return {"document_id": False, "related": []}
    # What hangs off the document (an assembly's parts, a drawing's models), then the drawings
    # made of views of it: the 3D documents first.
    drawings = [d for d in _rows(env, "ir.attachment") if doc["id"] in (d.get("child_document_ids") or [])
                and str(d.get("document_type", "")).lower() == "2d"]
    rows = sorted(_children(env, doc), key=lambda d: str(d.get("document_type", "")).lower() == "2d") + drawings
    related = [{"id": d["id"], "engineering_code": d.get("engineering_code"), "preview": False,
                "engineering_revision": d.get("engineering_revision", 0), "description": d.get("description", False)}
               for d in rows]
    return {"document_id": doc["id"], "related": related}


def _latest_revision(env, model, row):
    """Whether no other record of the row's code holds a later revision: plm revises only the
    latest revision of a code, as a revision of an older one would make a second revision of
    the number after it."""
    code, revision = _doc_key(row)
    if not code:
        return True
    return not any(other.get("engineering_code") == code and (other.get("engineering_revision", 0) or 0) > revision
                   for other in env.store.records.get(model, {}).values())


@REGISTRY.method("ir.attachment", "canBeRevised", module=MODULE)
def document_can_be_revised(env, model, args, kwargs):
    rows = env.store.browse("ir.attachment", [a for a in args if isinstance(a, int)])
    return bool(rows) and all(r.get("engineering_state") == "released" and _latest_revision(env, "ir.attachment", r)
                              for r in rows)


@REGISTRY.method("product.product", "canBeRevised", module=MODULE)
def product_can_be_revised(env, model, args, kwargs):
    ids = [i for a in args for i in (a if isinstance(a, list) else [a])]
    rows = env.store.browse("product.product", ids)
    return bool(rows) and all(r.get("engineering_state") == "released" and _latest_revision(env, "product.product", r)
                              for r in rows)


@REGISTRY.method("product.product", "getUuid", module=MODULE)
def get_uuid(env, model, args, kwargs):
    """The database's identity (its system parameter "database.uuid"), read for any user."""
    for row in env.store.records.get("ir.config_parameter", {}).values():
        if row.get("key") == "database.uuid":
            return row.get("value")
    return False


@REGISTRY.method("ir.attachment", "GetNextDocumentName", module=MODULE)
def GetNextDocumentName(env, model, args, kwargs):
    name = args[0] or "DOC"
    taken = {r.get("engineering_code") for r in _rows(env, "ir.attachment")}
    n = 1
    while f"{name}-{n:03d}" in taken:
        n += 1
    return f"{name}-{n:03d}"


@REGISTRY.method("ir.attachment", "GetRelatedDocs", module=MODULE)
def GetRelatedDocs(env, model, args, kwargs):
    out = []
    for doc in env.store.browse("ir.attachment", args[0]):
        for d in _children(env, doc):
            out.append([d["id"], d.get("engineering_code"), False, d.get("engineering_revision", 0), d.get("description", False)])
    return out


@REGISTRY.method("ir.attachment", "getRelatedLyTree", module=MODULE)
def getRelatedLyTree(env, model, args, kwargs):
    doc = env.store.records.get("ir.attachment", {}).get(args[0]) or {}
    return [d["id"] for d in _rows(env, "ir.attachment")
            if doc and doc["id"] in (d.get("child_document_ids") or []) and str(d.get("document_type", "")).lower() == "2d"]


@REGISTRY.method("ir.attachment", "GetCloneDocumentValues", module=MODULE)
def GetCloneDocumentValues(env, model, args, kwargs):
    source = json.loads(args[0][1])
    code = GetNextDocumentName(env, model, [source.get("engineering_code")], {})
    return json.dumps({"engineering_code": code, "engineering_revision": 0,
                       "name": code + source.get("INTEGRATION_FILE_EXTE", "")})


@REGISTRY.method("plm.temporary", "writeUpdateNode", module=MODULE)
def writeUpdateNode(env, model, args, kwargs):
    values = json.loads(args[0])
    doc_values, product_values = values.get("ir.attachment", {}), values.get("product.product", {})
    doc = _document(env, doc_values.get("engineering_code"), doc_values.get("engineering_revision"))
    product = None
    for row in _rows(env, "product.product"):
        if row.get("engineering_code") == product_values.get("engineering_code") and product_values.get("engineering_code"):
            product = row
    if doc:
        doc.update(doc_values)
    if product:
        product.update(product_values)
    return [doc["id"] if doc else False, product["id"] if product else False]


# ---- previews -----------------------------------------------------------------------------

def _html(doc):
    # A document button's face as the PLM module draws it: the document's stored preview, inline
    # (a client loads no address a face names), above its code. A face of an image alone, at an
    # address of the server's, left the client an empty button no one could see or click.
    code = html.escape(str(doc.get("engineering_code") or ""))
    revision = int(doc.get("engineering_revision") or 0)
    name = html.escape(str(doc.get("name") or ""))
    preview = doc.get("preview")
    image = f'<img height="100" src="data:image/png;base64,{preview}"/>' if isinstance(preview, str) and preview else ""
    return f'<div style="text-align:center">{image}<div><p>Code:</p>{code} rev {revision}<br/>{name}</div></div>'


def _tooltip(doc):
    return f"<div>{doc.get('engineering_code', '')} {doc.get('engineering_revision', 0)}</div>"


@REGISTRY.method("ir.attachment", "getHtmlDocument", module=MODULE)
def getHtmlDocument(env, model, args, kwargs):
    doc = env.store.browse("ir.attachment", [args[0]])[0]
    return [_html(doc), _tooltip(doc)]


@REGISTRY.method("ir.attachment", "getHtmlDocuments", module=MODULE)
def getHtmlDocuments(env, model, args, kwargs):
    _need(env, model, "getHtmlDocuments", low=19)
    ids, with_tooltip = args[0], args[1] if len(args) > 1 else False
    return [[d["id"], _html(d), _tooltip(d) if with_tooltip else ""] for d in env.store.browse("ir.attachment", ids)]


@REGISTRY.method("ir.attachment", "getAttachedHtmlDoucment", module=MODULE)
def getAttachedHtmlDoucment(env, model, args, kwargs):
    out = []
    for product in env.store.browse("product.product", args[0]):
        for doc in env.store.browse("ir.attachment", product.get("linkeddocuments", [])):
            out.append([doc["id"], product["id"], _html(doc), _tooltip(doc)])
    return out


# ---- content per version, users, translations ---------------------------------------------

def _content_rules(env, vals):
    vals = dict(vals or {})
    if env.version >= 20 and "datas" in vals:
        vals.pop("datas")  # plm 20 has no "datas": the create only warns, the file stays empty
        vals["raw"] = False
    return vals


@REGISTRY.method("ir.attachment", "create", module=MODULE)
def attachment_create(env, model, args, kwargs):
    vals = args[0] if args else kwargs.get("vals_list", kwargs.get("vals", {}))
    if isinstance(vals, list):
        vals = [_content_rules(env, v) for v in vals]
    else:
        vals = _content_rules(env, vals)
    return orm_create(env, model, [vals], {})


@REGISTRY.method("ir.attachment", "write", module=MODULE)
def attachment_write(env, model, args, kwargs):
    vals = args[1] if len(args) > 1 else kwargs.get("vals", {})
    if env.version >= 20 and "datas" in vals:
        raise UserError("Invalid field 'datas' on model 'ir.attachment'")
    return orm_write(env, model, [args[0] if args else kwargs.get("ids"), vals], {})


@REGISTRY.method("ir.attachment", "read", module=MODULE)
def attachment_read(env, model, args, kwargs):
    fields = args[1] if len(args) > 1 else kwargs.get("fields")
    if env.version >= 20 and fields and "datas" in fields:
        raise UserError("Invalid field 'datas' on model 'ir.attachment'")
    return orm_read(env, model, args, kwargs)


@REGISTRY.method("product.product", "read", module=MODULE)
def product_read(env, model, args, kwargs):
    rows = orm_read(env, model, args, kwargs)
    lang = env.context.get("lang")
    table = env.store.records.get(model, {})
    for row in rows:
        translations = table.get(row["id"], {}).get("__translations", {})
        for name in list(row):
            if name in translations and lang in translations[name]:
                row[name] = translations[name][lang]
    return rows


@REGISTRY.method("plm.sim", "script", module=MODULE)
def script(env, model, args, kwargs):
    """Scripts the save's answers (see the module's text)."""
    sim = _sim(env)
    given = args[0] if args else {}
    for key in ("save_actions", "can_upload", "refuse_save"):
        sim[key].update(given.get(key, {}))
    for key, words in given.get("refuse_save", {}).items():
        if not words:
            sim["refuse_save"].pop(key, None)
    for key in ("reverse_check_out", "check_out_ids"):
        if key in given:
            sim[key] = bool(given[key])
    return True


# ---- frames and title blocks (plm_client_customprocedure) ---------------------------------

@REGISTRY.method("plm.client", "get_sheet_templates", module=TEMPLATES_MODULE)
def get_sheet_templates(env, model, args, kwargs):
    out = []
    for doc in _rows(env, "ir.attachment"):
        if doc.get("sheet_kind"):
            out.append({"id": doc["id"], "kind": doc["sheet_kind"], "file_name": doc.get("name", ""),
                        "engineering_revision": doc.get("engineering_revision", 0), "write_date": doc.get("write_date", False)})
    return out


@REGISTRY.method("plm.client", "get_sheet_template_files", module=TEMPLATES_MODULE)
def get_sheet_template_files(env, model, args, kwargs):
    web = getattr(env.state, "web", None) or {"files": {}}
    out = {}
    for ident in args[0]:
        item = web["files"].get(str(ident))
        if item and "content_b64" in item:
            out[str(ident)] = item["content_b64"]
        elif item and "content" in item:
            out[str(ident)] = base64.b64encode(item["content"].encode()).decode()
    return out
