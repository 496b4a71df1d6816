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


def import_missing_value(string, name, description, model, version, linked_table=None):
    """The import's words for a required column the database found empty: Odoo 18 names a
    column of another table (a product's template) by its technical name and table; Odoo 19
    writes the create's lines, without their first words, and a linked model as "Unknown"."""
    if version >= 19:
        named = "Unknown" if linked_table else f"'{description}' ({model})"
        return (f"Missing required value for the field '{string}' ({name}).\nModel: {named}\n"
                "- create/update: a mandatory field is not set\n"
                "- delete: another model requires the record being deleted, you can archive it instead\n")
    if linked_table:
        return f"Missing required value for the field '{name}' on a linked model [{linked_table}]"
    return f"Missing required value for the field '{string}' ({name})"


# Odoo 19's refusal of an import row in update mode that names no record (Odoo 18 fails on it
# with a KeyError of its own code).
UPDATE_WITHOUT_ID_19 = "Cannot update a record without specifying its id or xml_id"


def incompatible_companies(lines, version):
    """A record whose related records belong to another company (Odoo's _check_company): one line
    per field, (record's name, its company, the field's label, the field, the related name)."""
    if version >= 19:
        listed = "\n".join(f"- “{record}” belongs to company “{company}” while “{label}” ({field}: '{related}') "
                           "belongs to another company." for record, company, label, field, related in lines)
        return f"Uh-oh! You’ve got some company inconsistencies here:\n{listed}\nTo avoid a mess, no company crossover is allowed!"
    listed = "\n".join(f"- “{record}” belongs to company “{company}” and “{label}” ({field}: '{related}') "
                       "belongs to another company." for record, company, label, field, related in lines)
    return f"Incompatible companies on records:\n{listed}"


def listed(names):
    """Names joined as Odoo's format_list joins them in English: "A and B", "A, B, and C"."""
    names = list(names)
    if len(names) <= 2:
        return " and ".join(names)
    return ", ".join(names[:-1]) + ", and " + names[-1]


def barcodes_assigned(duplicates):
    """Products that share a barcode: (barcode, the products' names in the order to tell)."""
    lines = "\n".join(f"- Barcode \"{barcode}\" already assigned to product(s): {listed(names)}"
                      for barcode, names in duplicates)
    return (f"Barcode(s) already assigned:\n\n{lines}\n\n"
            "Note: products that you don't have access to will not be shown above.")


# PostgreSQL's words for a row another transaction changed since this one began, by the language
# its server answers in (lc_messages), as psycopg2 hands them on: psycopg2 takes the severity off
# an English text ("ERROR:  ") only, so another language's stays in front ("FEHLER:  ").
CONCURRENT_UPDATE = {
    "en": "could not serialize access due to concurrent update\n",
    "de": "FEHLER:  konnte Zugriff nicht serialisieren wegen gleichzeitiger Aktualisierung\n",
}


def concurrent_update(lc_messages):
    """The text for a server whose lc_messages is given ("de_DE.UTF-8", "de"): English for a
    language PostgreSQL is not translated into here, as PostgreSQL answers then."""
    language = str(lc_messages or "en").split(".")[0].split("_")[0].lower()
    return CONCURRENT_UPDATE.get(language, CONCURRENT_UPDATE["en"])
