"""The archive call the client's connection offers, defined by the company's server module."""

from ..registry import REGISTRY


@REGISTRY.generic("sorvane_archive", module="sorvane")
def sorvane_archive(env, model, args, kwargs):
    ids = args[0] if args else []
    ids = [ids] if isinstance(ids, int) else ids
    for row in env.store.browse(model, ids):
        env.store.write_row(row, {"active": False})
    return True
