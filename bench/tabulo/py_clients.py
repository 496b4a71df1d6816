#!/usr/bin/env python3
"""Python's standard-library clients against the benchmark server: py_clients.py PORT json|xml
small|large CALLS. JSON-RPC through http.client (one kept connection) and json; XML-RPC through
xmlrpc.client. Prints "<cpu seconds per call> <wall seconds per call> <peak RSS in kB> <peak RSS
in kB once connected, before the first call of the size>".

py_clients.py PORT json numbers 1: one call answered by the list of numbers, once connected;
prints "<kB growth of the peak while the call reads> <kB growth of the peak once the answer is
let go too>"."""
import http.client
import json
import resource
import sys
import time
import xmlrpc.client


def main():
    port, kind, size, calls = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    def arguments(which):
        domain = [["name", "=", which]]
        return ["bench", 2, "pw", "product.product", "search_read", [domain], {"fields": ["name"]}]

    if kind == "json":
        connection = http.client.HTTPConnection("127.0.0.1", port)

        def call(args=arguments(size)):
            body = json.dumps({"jsonrpc": "2.0", "method": "call",
                               "params": {"service": "object", "method": "execute_kw", "args": args}, "id": 1})
            connection.request("POST", "/jsonrpc", body, {"Content-Type": "application/json"})
            answer = json.loads(connection.getresponse().read())
            return answer["result"]
    else:
        proxy = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{port}/xmlrpc/2/object", allow_none=True)

        def call(args=arguments(size)):
            return proxy.execute_kw(*args)

    call(arguments("small"))  # connected, as the benchmark's own clients are before their baseline
    baseline = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    if size == "numbers":
        result = call()
        making = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - baseline
        del result
        print(making, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - baseline)
        return
    call()
    cpu, wall = time.process_time(), time.perf_counter()
    for _ in range(calls):
        result = call()
        del result
    cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{cpu / calls:.9f} {wall / calls:.9f} {peak} {baseline}")


if __name__ == "__main__":
    main()
