"""An in-memory server that speaks Odoo's external protocol for the client's tests.

JSON-RPC 2.0 at "/jsonrpc", XML-RPC under "/xmlrpc/" and "/xmlrpc/2/", the web session route,
and a control route ("/__control/...") through which a test reads the requests the server got,
sets the server version, moves its clock, makes calls slow, refused, broken or dropped.
"""
