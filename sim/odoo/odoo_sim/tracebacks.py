"""The server-side tracebacks an error carries (JSON-RPC `data.debug`, the fault string of an
XML-RPC fault for errors that are not Odoo's own), laid out as Odoo 18's are: the frames of the
route the call came in by, of the service, of the place the error was raised, then the error's
own line. Where the error was raised is the error's `site`; an error without one ends at the
service's call of the method."""

_HEADS = {
    "jsonrpc": '''\
  File "/opt/odoo/odoo/http.py", line 1954, in _transactioning
    return service_model.retrying(func, env=self.env)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/service/model.py", line 137, in retrying
    result = func()
             ^^^^^^
  File "/opt/odoo/odoo/http.py", line 1921, in _serve_ir_http
    response = self.dispatcher.dispatch(rule.endpoint, args)
               ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/http.py", line 2168, in dispatch
    result = self.request.registry['ir.http']._dispatch(endpoint)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/addons/base/models/ir_http.py", line 329, in _dispatch
    result = endpoint(**request.params)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/http.py", line 727, in route_wrapper
    result = endpoint(self, *args, **params_ok)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/addons/base/controllers/rpc.py", line 170, in jsonrpc
    return dispatch_rpc(service, method, args)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
''',
    "xmlrpc": '''\
  File "/opt/odoo/odoo/addons/base/controllers/rpc.py", line 151, in xmlrpc_1
    response = self._xmlrpc(service)
               ^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/addons/base/controllers/rpc.py", line 139, in _xmlrpc
    result = dispatch_rpc(service, method, params)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
''',
    "xmlrpc2": '''\
  File "/opt/odoo/odoo/addons/base/controllers/rpc.py", line 161, in xmlrpc_2
    response = self._xmlrpc(service)
               ^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/addons/base/controllers/rpc.py", line 139, in _xmlrpc
    result = dispatch_rpc(service, method, params)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
''',
}

_DISPATCH = '''\
  File "/opt/odoo/odoo/http.py", line 398, in dispatch_rpc
    return dispatch(method, params)
           ^^^^^^^^^^^^^^^^^^^^^^^^
'''

_EXECUTE = '''\
  File "/opt/odoo/odoo/service/model.py", line 39, in dispatch
    res = execute_kw(db, uid, *params[3:])
          ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/service/model.py", line 61, in execute_kw
    return execute(db, uid, obj, method, *args, **kw or {})
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_EXECUTE_CR = '''\
  File "/opt/odoo/odoo/service/model.py", line 68, in execute
    res = execute_cr(cr, uid, obj, method, *args, **kw)
          ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_CALL_KW = '''\
  File "/opt/odoo/odoo/service/model.py", line 52, in execute_cr
    result = retrying(partial(odoo.api.call_kw, recs, method, args, kw), env)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/service/model.py", line 137, in retrying
    result = func()
             ^^^^^^
'''

_METHOD = '''\
  File "/opt/odoo/odoo/api.py", line 517, in call_kw
    result = getattr(recs, name)(*args, **kwargs)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_SEARCH_READ = '''\
  File "/opt/odoo/odoo/models.py", line 6061, in search_read
    records = self.search_fetch(domain or [], fields, offset=offset, limit=limit, order=order)
              ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_SEARCH = '''\
  File "/opt/odoo/odoo/models.py", line 1741, in search_fetch
    query = self._search(domain, offset=offset, limit=limit, order=order or self._order)
            ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_WHERE = '''\
  File "/opt/odoo/odoo/models.py", line 5736, in _search
    query = self._where_calc(domain)
            ^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/models.py", line 5487, in _where_calc
    return expression.expression(domain, self).query
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_CREATE = '''\
  File "<decorator-gen-0>", line 2, in create
  File "/opt/odoo/odoo/api.py", line 480, in _model_create_multi
    return create(self, arg)
           ^^^^^^^^^^^^^^^^^
'''

_CHECK_ACCESS = '''\
  File "/opt/odoo/odoo/models.py", line 4362, in check_access
    raise result[1]()
'''

_NOT_NULL = '''\
  File "/opt/odoo/odoo/models.py", line 4957, in create
    records = self._create(data_list)
              ^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/models.py", line 5141, in _create
    cr.execute(SQL(
  File "/opt/odoo/odoo/sql_db.py", line 354, in execute
    res = self._obj.execute(query, params)
          ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_SITES = {
    "fields": _SEARCH_READ + '''\
  File "/opt/odoo/odoo/models.py", line 1747, in search_fetch
    fields_to_fetch = self._determine_fields_to_fetch(field_names)
                      ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/models.py", line 4111, in _determine_fields_to_fetch
    raise ValueError(f"Invalid field {field_name!r} on model {self._name!r}")
''',
    "domain_field": _SEARCH_READ + _SEARCH + _WHERE + '''\
  File "/opt/odoo/odoo/osv/expression.py", line 781, in __init__
    self.expression = domain_combine_anies(domain, model)
                      ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/osv/expression.py", line 599, in domain_combine_anies
    domain_any = _anyfy_leaves(domain, model)
                 ^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/osv/expression.py", line 374, in _anyfy_leaves
    raise ValueError(f"Invalid field {model._name}.{path[0]} in leaf {item}")
''',
    "domain_leaf": _SEARCH_READ + _SEARCH + _WHERE + '''\
  File "/opt/odoo/odoo/osv/expression.py", line 787, in __init__
    self.parse()
  File "/opt/odoo/odoo/osv/expression.py", line 952, in parse
    push(leaf, self.root_model, self.root_alias)
  File "/opt/odoo/odoo/osv/expression.py", line 939, in push
    check_leaf(leaf)
  File "/opt/odoo/odoo/osv/expression.py", line 739, in check_leaf
    raise ValueError("Invalid leaf %s" % str(element))
''',
    "load_field": '''\
  File "/opt/odoo/odoo/models.py", line 1386, in load
    for id, xid, record, info in converted:
  File "/opt/odoo/odoo/models.py", line 1567, in _convert_records
    for stream_index, (record, extras) in enumerate(records):
  File "/opt/odoo/odoo/models.py", line 1452, in _extract_records
    raise ValueError(f'Invalid field name {fname!r}')
''',
    "selection": _CREATE + '''\
  File "/opt/odoo/odoo/models.py", line 4957, in create
    records = self._create(data_list)
              ^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/models.py", line 5124, in _create
    row.append(field.convert_to_column_insert(stored[fname], self, stored))
               ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/fields.py", line 986, in convert_to_column_insert
    value = self.convert_to_column(value, record, values, validate)
            ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/fields.py", line 2966, in convert_to_column
    value = self.convert_to_cache(value, record)
            ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/fields.py", line 2976, in convert_to_cache
    raise ValueError("Wrong value for %s: %r" % (self, value))
''',
    "access_read": _SEARCH_READ + _SEARCH + '''\
  File "/opt/odoo/odoo/models.py", line 5730, in _search
    self.browse().check_access('read')
''' + _CHECK_ACCESS,
    "access_create": _CREATE + '''\
  File "/opt/odoo/odoo/models.py", line 4903, in create
    self.check_access('create')
''' + _CHECK_ACCESS,
    "access_write": '''\
  File "/opt/odoo/odoo/models.py", line 4641, in write
    self.check_access('write')
''' + _CHECK_ACCESS,
    "access_unlink": '''\
  File "/opt/odoo/odoo/models.py", line 3985, in unlink
    self.check_access('unlink')
''' + _CHECK_ACCESS,
    "access_attachment": _CREATE + '''\
  File "/opt/odoo/odoo/addons/base/models/ir_attachment.py", line 654, in create
    Attachments.check('create', values={'res_model':res_model, 'res_id':res_id})
  File "/opt/odoo/odoo/addons/base/models/ir_attachment.py", line 495, in check
    records.check_access(access_mode)
''' + _CHECK_ACCESS,
    "missing": '''\
  File "/opt/odoo/odoo/models.py", line 6981, in __getitem__
    return self._fields[key].__get__(self)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/fields.py", line 1272, in __get__
    raise MissingError("\\n".join([
''',
}

# Errors raised before the method is looked up: their frames end in the service.
_SERVICE_SITES = {
    "model": _EXECUTE + _EXECUTE_CR + '''\
  File "/opt/odoo/odoo/service/model.py", line 51, in execute_cr
    raise UserError(env._("Object %s doesn't exist", obj))
''',
    "private": _EXECUTE + '''\
  File "/opt/odoo/odoo/service/model.py", line 67, in execute
    check_method_name(method)
  File "/opt/odoo/odoo/models.py", line 158, in check_method_name
    raise AccessError(_lt('Private methods (such as %s) cannot be called remotely.', name))
''',
    "method": _EXECUTE + _EXECUTE_CR + _CALL_KW + '''\
  File "/opt/odoo/odoo/api.py", line 500, in call_kw
    raise AttributeError(f"The method '{name}' does not exist on the model '{model._name}'")
''',
    "credentials": '''\
  File "/opt/odoo/odoo/service/model.py", line 30, in dispatch
    security.check(db, uid, passwd)
  File "/opt/odoo/odoo/service/security.py", line 11, in check
    return res_users.check(db, uid, passwd)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/usr/lib/python3/dist-packages/decorator.py", line 232, in fun
    return caller(func, *(extras + args), **kw)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/tools/cache.py", line 110, in lookup
    value = d[key] = self.method(*args, **kwargs)
                     ^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/addons/base/models/res_users.py", line 994, in check
    self._check_credentials(credential, {'interactive': False})
  File "/opt/odoo/odoo/addons/base/models/res_users.py", line 2284, in _check_credentials
    raise AccessDenied()
''',
}

# A registry method under its lock, as the database frames show it.
_LOCKED = '''\
  File "/usr/lib/python3/dist-packages/decorator.py", line 232, in fun
    return caller(func, *(extras + args), **kw)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/tools/func.py", line 97, in locked
    return func(inst, *args, **kwargs)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_NO_DATABASE_CAUSE = '''\
Traceback (most recent call last):
  File "/opt/odoo/odoo/modules/registry.py", line 104, in __new__
    return cls.registries[db_name]
           ~~~~~~~~~~~~~~^^^^^^^^^
''' + _LOCKED + '''  File "/opt/odoo/odoo/tools/lru.py", line 33, in __getitem__
    a = self.d[obj]
        ~~~~~~^^^^^
KeyError: {db!r}

During handling of the above exception, another exception occurred:

'''

_NO_DATABASE_LOGIN = '''\
  File "/opt/odoo/odoo/service/common.py", line 58, in dispatch
    return g[exp_method_name](*params)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/service/common.py", line 21, in exp_login
    return exp_authenticate(db, login, password, None)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/service/common.py", line 26, in exp_authenticate
    res_users = Registry(db)['res.users']
                ^^^^^^^^^^^^
'''

_NO_DATABASE_OBJECT = '''\
  File "/opt/odoo/odoo/service/model.py", line 30, in dispatch
    security.check(db, uid, passwd)
  File "/opt/odoo/odoo/service/security.py", line 10, in check
    res_users = odoo.registry(db)['res.users']
                ^^^^^^^^^^^^^^^^^
'''

_NO_DATABASE_CONNECT = '''\
  File "/opt/odoo/odoo/modules/registry.py", line 106, in __new__
    return cls.new(db_name)
           ^^^^^^^^^^^^^^^^
''' + _LOCKED + '''  File "/opt/odoo/odoo/modules/registry.py", line 118, in new
    registry.init(db_name)
  File "/opt/odoo/odoo/modules/registry.py", line 210, in init
    with closing(self.cursor()) as cr:
                 ^^^^^^^^^^^^^
  File "/opt/odoo/odoo/modules/registry.py", line 1007, in cursor
    return self._db.cursor()
           ^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/sql_db.py", line 784, in cursor
    return Cursor(self.__pool, self.__dbname, self.__dsn)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/sql_db.py", line 288, in __init__
    self._cnx = pool.borrow(dsn)
                ^^^^^^^^^^^^^^^^
''' + _LOCKED + '''  File "/opt/odoo/odoo/sql_db.py", line 712, in borrow
    result = psycopg2.connect(
             ^^^^^^^^^^^^^^^^^
  File "/usr/lib/python3/dist-packages/psycopg2/__init__.py", line 122, in connect
    conn = _connect(dsn, connection_factory=connection_factory, **kwasync)
           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
'''

_VALIDATION_CAUSE = '''\
psycopg2.errors.NotNullViolation: null value in column "{column}" of relation "{table}" violates not-null constraint
DETAIL:  Failing row contains (null).


The above exception was the direct cause of the following exception:

'''

_VALIDATION_RAISE = '''\
  File "/opt/odoo/odoo/service/model.py", line 52, in execute_cr
    result = retrying(partial(odoo.api.call_kw, recs, method, args, kw), env)
             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
  File "/opt/odoo/odoo/service/model.py", line 156, in retrying
    raise _as_validation_error(env, exc) from exc
'''


def _head(route):
    return "Traceback (most recent call last):\n" + _HEADS.get(route, _HEADS["jsonrpc"]) + _DISPATCH


def _last_line(error):
    name = error.odoo_name
    short = name[len("builtins."):] if name.startswith("builtins.") else name
    return f"{short}: {error.message}\n"


def traceback_text(error, route="jsonrpc"):
    """The traceback of an error answered on a route ("jsonrpc", "xmlrpc" for /xmlrpc/<service>,
    "xmlrpc2" for /xmlrpc/2/<service>)."""
    site = getattr(error, "site", None)
    if site == "database":
        db = getattr(error, "database", "")
        service = _NO_DATABASE_OBJECT if getattr(error, "service", "common") == "object" else _NO_DATABASE_LOGIN
        return (_NO_DATABASE_CAUSE.format(db=db) + _head(route) + service + _NO_DATABASE_CONNECT
                + _last_line(error))
    if site == "required":
        column, table = getattr(error, "column", ""), getattr(error, "table", "")
        cause = (_head(route) + _EXECUTE + _EXECUTE_CR + _CALL_KW + _METHOD + _CREATE + _NOT_NULL
                 + _VALIDATION_CAUSE.format(column=column, table=table))
        return cause + _head(route) + _EXECUTE + _EXECUTE_CR + _VALIDATION_RAISE + _last_line(error)
    if site in _SERVICE_SITES:
        return _head(route) + _SERVICE_SITES[site] + _last_line(error)
    return (_head(route) + _EXECUTE + _EXECUTE_CR + _CALL_KW + _METHOD + _SITES.get(site, "")
            + _last_line(error))
