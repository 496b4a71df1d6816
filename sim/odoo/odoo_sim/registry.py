"""The model methods the server answers: generic ORM methods valid on every model, methods of
one model, and methods that server modules add. Later modules register theirs the same way:

    @REGISTRY.method("plm.client", "some_call", module="plm")
    def some_call(env, model, args, kwargs): ...

A handler gets the call's environment (store, user, server version, context), the model name,
the positional and the named arguments, and answers a JSON/XML-RPC value or raises one of the
errors of `exceptions`.
"""

from . import wording
from .exceptions import InternalError


class MethodRegistry:
    def __init__(self):
        self._generic = {}  # method -> handler
        self._by_model = {}  # (model, method) -> (handler, module)
        self._modules = set()

    def generic(self, name, min_version=None, max_version=None, module=None):
        def wrap(func):
            self._generic[name] = (func, min_version, max_version, module)
            if module:
                self._modules.add(module)
            return func

        return wrap

    def method(self, model, name, module=None):
        def wrap(func):
            self._by_model[(model, name)] = (func, module)
            if module:
                self._modules.add(module)
            return func

        return wrap

    def modules(self):
        return sorted(self._modules)

    def find(self, model, name, env):
        """The handler for a call, honouring the modules installed and the server version."""
        entry = self._by_model.get((model, name))
        if entry is not None:
            func, module = entry
            if module is None or module in env.modules:
                return func
        generic = self._generic.get(name)
        if generic is not None:
            func, low, high, module = generic
            installed = module is None or module in env.modules
            if installed and (low is None or env.version >= low) and (high is None or env.version <= high):
                return func
        raise missing_method(model, name, env.version)


def missing_method(model, name, version=18):
    """Odoo's answer to a method the model does not have."""
    return InternalError(wording.missing_method(model, name, version), "builtins.AttributeError", site="method")


REGISTRY = MethodRegistry()
