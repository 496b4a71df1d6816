"""Odoo's words for its refusals, by server version: Odoo 19 rewrote most of them (the recorded
answers beside the project, ../shared/odoo18 and ../shared/odoo19, hold both)."""


def invalid_field(model, name, version, writing=False):
    """A field the model does not have, among the fields read or in a create's or a write's
    values."""
    if version >= 19:
        return f"Invalid field {name!r} {'in' if writing else 'on'} {model!r}"
    return f"Invalid field {name!r} on model {model!r}"


def invalid_domain_field(model, name, leaf_text, version):
    if version >= 19:
        return f"Invalid field {model}.{name} in condition {leaf_text}"
    return f"Invalid field {model}.{name} in leaf {leaf_text}"


def invalid_operator(leaf_text, version):
    if version >= 19:
        return f"Invalid operator in condition {leaf_text}"
    return f"Invalid leaf {leaf_text}"


def not_stored(model, name):
    """Odoo 19's refusal of a domain on a field that is neither stored nor searchable."""
    return f"Cannot convert {model}.{name} to SQL because it is not stored"


def missing_method(model, name, version):
    if version >= 19:
        return f"The method '{model}.{name}' does not exist"
    return f"The method '{name}' does not exist on the model '{model}'"


def private_method(model, name, version):
    if version >= 19:
        return f"Private methods (such as '{model}.{name}') cannot be called remotely."
    return f"Private methods (such as {name}) cannot be called remotely."


def missing_value(description, model, string, name, version):
    """A create that leaves a required field without a value."""
    if version >= 19:
        return (f"The operation cannot be completed: Missing required value for the field '{string}' ({name}).\n"
                f"Model: '{description}' ({model})\n"
                "- create/update: a mandatory field is not set\n"
                "- delete: another model requires the record being deleted, you can archive it instead\n")
    return ("The operation cannot be completed:\n"
            "- Create/update: a mandatory field is not set.\n"
            "- Delete: another model requires the record being deleted. If possible, archive it instead.\n\n"
            f"Model: {description} ({model})\nField: {string} ({name})\n")


# Odoo 19's refusal of an attachment on a record the user may not write (18 names the record's
# model and the groups that may).
ATTACHMENT_REFUSED_19 = "Sorry, you are not allowed to access this document."

# A context naming a company the user does not belong to (evaluated by the record rules).
UNAUTHORIZED_COMPANIES = "Access to unauthorized or invalid companies."

# The log entry Odoo 19 writes at every call of its old external routes, by logger.
DEPRECATED_ROUTES = (
    "The /xmlrpc, /xmlrpc/2 and /jsonrpc endpoints are deprecated in Odoo 19 and scheduled for removal in Odoo 20. "
    "Please report the problem to the client making the request.\n"
    "Mute this logger: --log-handler {logger}:ERROR\n"
    "https://www.odoo.com/documentation/latest/developer/reference/external_api.html#migrating-from-xml-rpc-json-rpc ")
