"""The user groups as records, as Odoo keeps them: each group of odoo_models.GROUPS is a
"res.groups" record with an external id in "ir.model.data" (module "base", name "group_system"
for base.group_system), and a user's groups are fields of the "res.users" record:

- up to Odoo 18 "groups_id", every group the user has, the implied ones included (Odoo writes the
  groups a group implies into the user's groups);
- from Odoo 19 "group_ids", the groups given to the user (the user type among them), and
  "all_group_ids", those with every group they imply; "groups_id" is no field there, as
  "group_ids" and "all_group_ids" are none before.

`has_group` (orm.py) answers by the same groups. The records are made with the store's (Store.reset)
and are the same for every server version."""

from . import odoo_models, orm, wording
from .exceptions import value_error
from .registry import REGISTRY

# The groups' record ids, in the order of odoo_models.GROUPS; each group's external id has the
# same id in ir.model.data.
GROUP_IDS = {xml_id: index + 1 for index, xml_id in enumerate(odoo_models.GROUPS)}

# The user's group fields by the versions that have them: (lowest, highest) version, None for open.
GROUP_FIELDS = {
    "groups_id": (None, 18),
    "group_ids": (19, None),
    "all_group_ids": (19, None),
}


def _has(field, version):
    low, high = GROUP_FIELDS[field]
    return (low is None or version >= low) and (high is None or version <= high)


def ensure_records(store):
    """The res.groups and ir.model.data records of the groups, made once."""
    groups = store.records.setdefault("res.groups", {})
    data = store.records.setdefault("ir.model.data", {})
    for xml_id, rid in GROUP_IDS.items():
        if rid not in groups:
            category, name = odoo_models.GROUPS[xml_id]
            groups[rid] = {"id": rid, "name": name, "full_name": f"{category} / {name}"}
        if rid not in data:
            module, name = xml_id.split(".", 1)
            data[rid] = {"id": rid, "module": module, "name": name, "model": "res.groups", "res_id": rid,
                         "complete_name": xml_id, "noupdate": False}


def user_group_ids(env, uid, field):
    """The ids of the user's groups as the field holds them: a seed's record that holds the field
    (a user as a real server answered it) keeps its own value."""
    record = env.store.records.get("res.users", {}).get(uid) or {}
    if field in record:
        return record[field]
    user = env.store.user_by_id(uid) or {}
    if field == "group_ids":
        given = list(user.get("groups", []))
        if user and not user.get("share"):
            given += odoo_models.INTERNAL_USER
        names = set(given)
    else:
        names = env.store.groups_of(uid)
    return sorted(GROUP_IDS[name] for name in names if name in GROUP_IDS)


@REGISTRY.method("res.users", "read")
def users_read(env, model, args, kwargs):
    ids = orm._ids(orm._arg(args, kwargs, 0, "ids", []))
    fields = orm._arg(args, kwargs, 1, "fields", None)
    for name in fields or []:
        if name in GROUP_FIELDS and not _has(name, env.version):
            raise value_error(wording.invalid_field(model, name, env.version), site="fields")
    asked = [name for name in fields or [] if name in GROUP_FIELDS]
    if not fields:
        asked = [name for name in GROUP_FIELDS if _has(name, env.version)]
    rest = [name for name in fields or [] if name not in GROUP_FIELDS]
    if fields and not rest:
        rest = ["id"]
    named = {k: v for k, v in kwargs.items() if k not in ("ids", "fields")}
    rows = orm.read(env, model, [ids, rest or None], named)
    for row in rows:
        for name in asked:
            row[name] = user_group_ids(env, row["id"], name)
    return rows




def _login_values(env, vals):
    """A create's or a write's values of a user without what the server keeps apart, as Odoo keeps
    them apart from the user's columns: the password (set, never read back) and the groups given
    (the field of the server's version: "groups_id" up to 18, "group_ids" from 19), as their
    external ids; None for either when not given."""
    vals = dict(vals or {})
    password = vals.pop("password", None)
    field = "groups_id" if env.version <= 18 else "group_ids"
    groups = None
    if field in vals:
        groups = vals.pop(field)
    return vals, password, groups


def _groups_after(held, given):
    """The external ids of a user's groups once the value written is applied to the groups the
    user holds: Odoo's commands link to them ((4, id)) or take from them ((3, id)), as they do on
    any many-to-many; a plain list of ids sets them."""
    names = {rid: name for name, rid in GROUP_IDS.items()}
    ids = [GROUP_IDS[name] for name in held if name in GROUP_IDS]
    ids = orm._apply_commands(ids, given) if orm._is_commands(given) else list(given or [])
    return [names[rid] for rid in ids if rid in names]


@REGISTRY.method("res.users", "create")
def users_create(env, model, args, kwargs):
    """A user made over RPC logs in with the password it was given, with the groups given."""
    vals = orm._arg(args, kwargs, 0, "vals_list", None)
    if vals is None:
        vals = orm._arg(args, kwargs, 0, "vals", {})
    batch = vals if isinstance(vals, list) else [vals]
    taken = [_login_values(env, v) for v in batch]
    named = {k: v for k, v in kwargs.items() if k not in ("vals_list", "vals")}
    ids = orm.create(env, model, [[values for values, _, _ in taken]], named)
    for rid, (values, password, groups) in zip(ids, taken):
        login = values.get("login")
        if not login:
            continue
        env.store.users[login] = {"id": rid, "login": login, "password": password, "name": values.get("name", login),
                                  "groups": _groups_after([], groups) if groups is not None else []}
    return ids if isinstance(vals, list) else ids[0]


@REGISTRY.method("res.users", "write")
def users_write(env, model, args, kwargs):
    """A password or groups written take effect at the user's next login (and call)."""
    ids = orm._ids(orm._arg(args, kwargs, 0, "ids", []))
    values, password, groups = _login_values(env, orm._arg(args, kwargs, 1, "vals", {}))
    named = {k: v for k, v in kwargs.items() if k not in ("ids", "vals")}
    result = orm.write(env, model, [ids, values], named)
    for rid in ids:
        user = env.store.user_by_id(rid)
        if user is None:
            continue
        if password is not None:
            user["password"] = password
        if groups is not None:
            user["groups"] = _groups_after(user.get("groups", []), groups)
        if "active" in values:
            # an archived user is refused at the next login and call, as a wrong password is
            user["active"] = bool(values["active"])
        if "login" in values and values["login"] != user["login"]:
            env.store.users.pop(user["login"], None)
            user["login"] = values["login"]
            env.store.users[user["login"]] = user
    return result


def _set_active(active):
    def handler(env, model, args, kwargs):
        """Odoo's Archive and Unarchive of users: the write of "active"."""
        ids = orm._ids(orm._arg(args, kwargs, 0, "ids", []))
        return users_write(env, model, [ids, {"active": active}], {})
    return handler


REGISTRY.method("res.users", "action_archive")(_set_active(False))
REGISTRY.method("res.users", "action_unarchive")(_set_active(True))
