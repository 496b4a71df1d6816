"""Documents put in place by id, for tests that pair the server with another ERP: the method
"plm.sim" "mirror_documents" (module "document_mirror") takes a list of "ir.attachment" rows,
each with its "id", and stores each under that id, replacing a record of the same id. It answers
the ids stored, in the order given."""

from ..exceptions import UserError
from ..registry import REGISTRY

MODULE = "document_mirror"


@REGISTRY.method("plm.sim", "mirror_documents", module=MODULE)
def mirror_documents(env, model, args, kwargs):
    rows = args[0] if args else kwargs.get("rows", [])
    table = env.store.table("ir.attachment")
    stored = []
    with env.store.lock:
        for row in rows:
            if not isinstance(row, dict) or not isinstance(row.get("id"), int):
                raise UserError("Every mirrored document needs a whole-number id")
            table[row["id"]] = dict(row)
            env.store.next_id = max(env.store.next_id, row["id"] + 1)
            stored.append(row["id"])
    return stored
