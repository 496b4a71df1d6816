"""The server's errors, named as Odoo names them on the wire."""


class ServerError(Exception):
    """Base of the errors a model method raises; `odoo_name` is the name the client sees."""

    odoo_name = "odoo.exceptions.UserError"
    xmlrpc_code = 2  # the integer fault code of "/xmlrpc/2/"

    def __init__(self, message, *args):
        super().__init__(message, *args)
        self.message = message


class UserError(ServerError):
    odoo_name = "odoo.exceptions.UserError"
    xmlrpc_code = 2


class ValidationError(ServerError):
    odoo_name = "odoo.exceptions.ValidationError"
    xmlrpc_code = 2


class MissingError(ServerError):
    odoo_name = "odoo.exceptions.MissingError"
    xmlrpc_code = 2


class AccessError(ServerError):
    odoo_name = "odoo.exceptions.AccessError"
    xmlrpc_code = 4


class AccessDenied(ServerError):
    odoo_name = "odoo.exceptions.AccessDenied"
    xmlrpc_code = 3

    def __init__(self, message="Access Denied"):
        super().__init__(message)


class InternalError(ServerError):
    """A fault inside the server (a bug): the client gets a traceback."""

    odoo_name = "builtins.Exception"
    xmlrpc_code = 1

    def __init__(self, message, python_name="builtins.Exception"):
        super().__init__(message)
        self.odoo_name = python_name


FAULT_KINDS = {
    "user_error": UserError,
    "validation_error": ValidationError,
    "missing_error": MissingError,
    "access_error": AccessError,
    "access_denied": AccessDenied,
}


def make_fault(kind, message):
    """The error a control rule asks for; "server_error" is a fault inside the server."""
    if kind in FAULT_KINDS:
        return FAULT_KINDS[kind](message)
    return InternalError(message, "builtins.ValueError")


def traceback_text(error):
    """A server-side traceback that ends, as Odoo's do, with the error's own line."""
    short = error.odoo_name.rsplit(".", 1)[-1] if error.odoo_name.startswith("builtins.") else error.odoo_name
    return (
        "Traceback (most recent call last):\n"
        '  File "/opt/odoo/odoo/service/model.py", line 156, in retrying\n'
        "    result = func()\n"
        '  File "/opt/odoo/odoo/service/model.py", line 62, in execute_kw\n'
        "    return execute(db, uid, obj, method, *args, **kw or {})\n"
        f"{short}: {error.message}\n"
    )
