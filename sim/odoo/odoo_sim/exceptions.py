"""The server's errors, named as Odoo names them on the wire.

Each error may say where it was raised (`site`, see tracebacks.py): the traceback it carries
then has the frames Odoo's has for that place."""


class ServerError(Exception):
    """Base of the errors a model method raises; `odoo_name` is the name the client sees."""

    odoo_name = "odoo.exceptions.UserError"
    xmlrpc_code = 2  # the integer fault code of "/xmlrpc/2/"
    xmlrpc_kind = "UserError"  # the kind "/xmlrpc/<service>" names in its fault code

    def __init__(self, message, *args, site=None, **details):
        super().__init__(message, *args)
        self.message = message
        self.site = site
        for key, value in details.items():
            setattr(self, key, value)


class UserError(ServerError):
    odoo_name = "odoo.exceptions.UserError"
    xmlrpc_code = 2


class ValidationError(ServerError):
    odoo_name = "odoo.exceptions.ValidationError"
    xmlrpc_code = 2


class MissingError(ServerError):
    odoo_name = "odoo.exceptions.MissingError"
    xmlrpc_code = 2
    xmlrpc_kind = "MissingError"


class AccessError(ServerError):
    odoo_name = "odoo.exceptions.AccessError"
    xmlrpc_code = 4
    xmlrpc_kind = "AccessError"


class AccessDenied(ServerError):
    odoo_name = "odoo.exceptions.AccessDenied"
    xmlrpc_code = 3

    def __init__(self, message="Access Denied", **details):
        super().__init__(message, **details)


class InternalError(ServerError):
    """An error that is not one of Odoo's own (a Python or database error inside the server):
    the client gets the traceback with it."""

    odoo_name = "builtins.Exception"
    xmlrpc_code = 1

    def __init__(self, message, python_name="builtins.Exception", **details):
        super().__init__(message, **details)
        self.odoo_name = python_name


def value_error(message, site=None):
    return InternalError(message, "builtins.ValueError", site=site)


def no_database(db, service):
    """What Odoo answers for a database that does not exist: PostgreSQL's refusal to connect."""
    return InternalError(
        'connection to server on socket "/var/run/postgresql/.s.PGSQL.5432" failed: '
        f'FATAL:  database "{db}" does not exist\n',
        "psycopg2.OperationalError", site="database", database=db, service=service)


FAULT_KINDS = {
    "user_error": UserError,
    "validation_error": ValidationError,
    "missing_error": MissingError,
    "access_error": AccessError,
    "access_denied": AccessDenied,
}


def make_fault(kind, message, name=None):
    """The error a control rule asks for; "server_error" is a fault inside the server, a
    ValueError unless `name` names another ("psycopg2.errors.SerializationFailure")."""
    if kind in FAULT_KINDS:
        return FAULT_KINDS[kind](message)
    return InternalError(message, name or "builtins.ValueError")
