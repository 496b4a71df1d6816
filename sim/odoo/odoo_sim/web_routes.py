"""The web routes of the PLM module's document transfer, and the standard content and upload
routes: the login page with its CSRF token, the module's login, the four uploads (which check
the session and the token and record their parts; a document's file also sets its attachment's
"checksum", the SHA-1 Odoo keeps of an attachment's data, its preview the attachment's "preview"
and a printout its "printout", where the seed has those fields), the
content of an attachment, the package archive of a document, "/web/content?..." and
"/web/binary/upload_attachment".

Tests give the server what it serves through the control route:
    POST /__control/web_files     {"files": {"<id>": {"content": text} | {"content_b64": b64} | {"size": n}}}
    POST /__control/web_packages  {"packages": {"<id>": {"file_name": "p.zip", "content_b64": b64}}}
    POST /__control/web_config    {"csrf": true|false}   (false: the login answers no token)
    POST /__control/web_uploads   -> {"uploads": [{"route", "fields", "files": {name: {filename, size, content_b64}}}]}
Rules (see README) apply to these routes by "path" prefix; besides drop, http_status and
seconds, the action "truncate" announces the whole body and sends only `bytes` of it.
"""

import base64
import hashlib
import json
import secrets
import time
import urllib.parse
from email.parser import BytesParser
from email.policy import default as default_policy

LOGIN_PAGE = """<!DOCTYPE html><html><head><title>Odoo</title></head><body>
<form class="oe_login_form" method="post" action="/web/login">
<input type="hidden" name="csrf_token" value="{token}"/>
<input type="hidden" name="db" value="{db}"/>
<input type="text" name="login"/><input type="password" name="password"/>
</form></body></html>"""

UPLOAD_ROUTES = {
    "/plm_document_upload/upload": "doc_id",
    "/plm_document_upload/upload_pdf": "doc_id",
    "/plm_document_upload/zip_archive": "attachment_id",
    "/plm_document_upload/extra_file": "related_attachment_id",
}

CHUNK = 64 * 1024

# Odoo's (Werkzeug's) answer to a web route's POST without the page's CSRF token.
CSRF_REFUSED = ("<!doctype html>\n<html lang=en>\n<title>400 Bad Request</title>\n<h1>Bad Request</h1>\n"
                "<p>Session expired (invalid CSRF token)</p>\n")


def _web(state):
    web = getattr(state, "web", None)
    if not web:
        web = {"files": {}, "packages": {}, "uploads": [], "tokens": {}, "csrf": True}
        state.web = web
    return web


def handles(path):
    path = path.split("?", 1)[0]
    return (path in ("/web/login", "/plm_document_upload/login", "/plm_document_upload/get_zip_archive",
                     "/web/content", "/web/binary/upload_attachment")
            or path in UPLOAD_ROUTES or path.startswith("/web/content/"))


def _session_id(handler):
    cookie = handler.headers.get("Cookie", "")
    for part in cookie.split(";"):
        name, _, value = part.strip().partition("=")
        if name == "session_id":
            return value
    return None


def _session_uid(handler):
    sid = _session_id(handler)
    with handler.state.lock:
        return sid, handler.state.sessions.get(sid)


def _pattern(seed, size):
    """Deterministic content of a generated file, in chunks."""
    block = bytes((i * 7 + seed) % 251 for i in range(CHUNK))
    sent = 0
    while sent < size:
        n = min(CHUNK, size - sent)
        yield block[:n]
        sent += n


def _reply_stream(handler, status, chunks, size, headers=(), truncate=None):
    handler.send_response(status)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Length", str(size))
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    sent = 0
    try:
        for chunk in chunks:
            if truncate is not None and sent + len(chunk) > truncate:
                handler.wfile.write(chunk[: truncate - sent])
                handler.wfile.flush()
                handler.close_connection = True
                return
            handler.wfile.write(chunk)
            sent += len(chunk)
    except (BrokenPipeError, ConnectionResetError):
        handler.close_connection = True


def _parse_multipart(content_type, raw):
    message = BytesParser(policy=default_policy).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\nMIME-Version: 1.0\r\n\r\n" + raw)
    fields, files = [], {}
    if not message.is_multipart():
        return fields, files
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        if part.get_filename() is not None:
            files[name] = {"filename": part.get_filename(), "size": len(data),
                           "content_b64": base64.b64encode(data).decode()}
        else:
            fields.append([name, data.decode("utf-8", "replace")])
    return fields, files


def dispatch(handler, raw):
    """Answers one request of these routes."""
    state = handler.state
    web = _web(state)
    parsed = urllib.parse.urlsplit(handler.path)
    path, query = parsed.path, dict(urllib.parse.parse_qsl(parsed.query))
    content_type = handler.headers.get("Content-Type", "")
    fields, files = [], {}
    if raw and content_type.startswith("multipart/form-data"):
        fields, files = _parse_multipart(content_type, raw)
    elif raw and content_type.startswith("application/x-www-form-urlencoded"):
        fields = [list(pair) for pair in urllib.parse.parse_qsl(raw.decode("utf-8"), keep_blank_values=True)]
    sid, uid = _session_uid(handler)
    call = {"protocol": "web", "route": path, "query": query, "fields": fields,
            "files": {k: {"filename": v["filename"], "size": v["size"]} for k, v in files.items()},
            "session_uid": uid}
    handler.entry(raw if not files else b"", **call)
    call["path"] = handler.path

    truncate = None
    for rule in state.take_rules(call):
        if rule.get("seconds"):
            time.sleep(float(rule["seconds"]))
        action = rule.get("action")
        if action == "drop":
            handler.close_connection = True
            return
        if action == "http_status":
            return handler.reply(int(rule.get("status", 500)), rule.get("body", ""), rule.get("content_type", "text/html"),
                                 [tuple(header) for header in rule.get("headers", [])])
        if action == "truncate":
            truncate = int(rule.get("bytes", 0))

    if path == "/web/login":
        return _login_page(handler, web, sid, query.get("db", ""))
    if path == "/plm_document_upload/login":
        return _module_login(handler, web, sid, dict(fields))
    if path in UPLOAD_ROUTES:
        return _upload(handler, web, sid, uid, path, fields, files)
    if path.startswith("/web/content/"):
        return _content(handler, web, uid, path[len("/web/content/"):], truncate)
    if path == "/web/content":
        return _content(handler, web, uid, query.get("id", ""), truncate)
    if path == "/plm_document_upload/get_zip_archive":
        return _package(handler, web, uid, query.get("ir_attachment_id", ""))
    if path == "/web/binary/upload_attachment":
        # An HTTP route of Odoo's web client: its POST wants the CSRF token of the session's
        # web page (/web/login), as every such route does; anything else is refused before
        # the session is looked at.
        with state.lock:
            token = web["tokens"].get(sid)
        if web["csrf"] and (token is None or dict(fields).get("csrf_token") != token):
            return handler.reply(400, CSRF_REFUSED, "text/html; charset=utf-8")
        if uid is None:
            return handler.reply(403, "Session expired")
        with state.lock:
            web["uploads"].append({"route": path, "fields": fields, "files": files})
        return handler.reply(200, "<script>window.top.callback([])</script>", "text/html")
    return handler.reply(404, "Not Found", "text/html")


def _login_page(handler, web, sid, db):
    headers = []
    state = handler.state
    with state.lock:
        if sid is None or sid not in state.sessions:
            sid = secrets.token_hex(20)
            state.sessions[sid] = None
            headers.append(("Set-Cookie", f"session_id={sid}; HttpOnly; Path=/"))
        token = web["tokens"].setdefault(sid, secrets.token_hex(20))
    body = LOGIN_PAGE.format(token=token, db=db).encode()
    handler.reply(200, body, "text/html; charset=utf-8", headers)


def _module_login(handler, web, sid, form):
    state = handler.state
    uid = state.store.authenticate(form.get("db"), form.get("login"), form.get("password"))
    if not uid:
        return handler.reply(401, "Login refused", "text/html")
    headers = []
    with state.lock:
        if sid is None or sid not in state.sessions:
            # No session from the login page: the module opens one, as Odoo does on login.
            sid = secrets.token_hex(20)
            headers.append(("Set-Cookie", f"session_id={sid}; HttpOnly; Path=/"))
        state.sessions[sid] = uid
        token = web["tokens"].setdefault(sid, secrets.token_hex(20))
        send_token = web["csrf"]
    if send_token:
        headers.append(("x-csrf-token", token))
    handler.reply(200, "", "text/html", headers)


def _upload(handler, web, sid, uid, path, fields, files):
    if uid is None:
        return handler.reply(403, "Session expired", "text/html")
    state = handler.state
    given = dict(fields).get("csrf_token")
    with state.lock:
        token = web["tokens"].get(sid)
        required = web["csrf"]
    if required and given != token:
        return handler.reply(400, "Invalid CSRF token", "text/html")
    with state.lock:
        web["uploads"].append({"route": path, "fields": fields, "files": files})
        if path == "/plm_document_upload/upload" and "mod_file" in files:
            doc = dict(fields).get("doc_id")
            web["files"][str(doc)] = {"content_b64": files["mod_file"]["content_b64"]}
            # The module writes the file as the attachment's data, of which Odoo keeps the
            # digest ("checksum"): the client tells by it a file changed since.
            _keep_checksum(state.store, doc, base64.b64decode(files["mod_file"]["content_b64"]))
        # The module keeps the preview sent with the file, and the printout of the PDF route, on
        # the attachment: the search window's strip shows the one, its print merges the other.
        if path == "/plm_document_upload/upload" and "preview" in files:
            _keep_binary(state.store, dict(fields).get("doc_id"), "preview", files["preview"]["content_b64"])
        if path == "/plm_document_upload/upload_pdf" and "file_stream" in files:
            _keep_binary(state.store, dict(fields).get("doc_id"), "printout", files["file_stream"]["content_b64"])
    handler.reply(200, json.dumps({"ok": True}))


def _keep_binary(store, ident, field, content_b64):
    try:
        row = store.records.get("ir.attachment", {}).get(int(ident))
    except (TypeError, ValueError):
        return
    if row is not None and store.has_field("ir.attachment", field):
        row[field] = content_b64


def _keep_checksum(store, ident, data):
    try:
        row = store.records.get("ir.attachment", {}).get(int(ident))
    except (TypeError, ValueError):
        return
    if row is not None and store.has_field("ir.attachment", "checksum"):
        row["checksum"] = hashlib.sha1(data).hexdigest()


def _content(handler, web, uid, ident, truncate):
    if uid is None:
        return handler.reply(403, "Session expired", "text/html")
    with handler.state.lock:
        item = web["files"].get(str(ident))
    if item is None:
        return handler.reply(404, "Not Found", "text/html")
    if "size" in item:
        size = int(item["size"])
        return _reply_stream(handler, 200, _pattern(int(ident) % 251, size), size, truncate=truncate)
    data = base64.b64decode(item["content_b64"]) if "content_b64" in item else item.get("content", "").encode()
    chunks = (data[i:i + CHUNK] for i in range(0, len(data), CHUNK))
    _reply_stream(handler, 200, chunks, len(data), truncate=truncate)


def _package(handler, web, uid, ident):
    if uid is None:
        return handler.reply(403, "Session expired", "text/html")
    with handler.state.lock:
        package = web["packages"].get(str(ident))
    if package is None:
        return handler.reply(200, b"", "application/octet-stream")
    data = base64.b64decode(package.get("content_b64", ""))
    handler.reply(200, data, "application/zip", [("file_name", package.get("file_name", ""))])


def control(handler, command, body):
    """The control commands of these routes; answers False for a command that is not theirs."""
    state = handler.state
    web = _web(state)
    with state.lock:
        if command == "web_files":
            web["files"].update({str(k): v for k, v in body.get("files", {}).items()})
        elif command == "web_packages":
            web["packages"].update({str(k): v for k, v in body.get("packages", {}).items()})
        elif command == "web_config":
            if "csrf" in body:
                web["csrf"] = bool(body["csrf"])
        elif command == "web_uploads":
            handler.reply(200, json.dumps({"uploads": web["uploads"]}))
            return True
        else:
            return False
    handler.reply(200, json.dumps({"ok": True}))
    return True
