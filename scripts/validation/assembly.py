#!/usr/bin/env python3
"""Writes the simulated Inventor's fixture of a generated assembly: a top assembly of
`components` part occurrences (10 distinct parts, each used several times when there are more),
each part with its Part Number and Stock Number, and the assembly's drawing."""
import json
import sys


def assembly(components):
    parts = max(1, min(10, components))
    documents = [{
        "path": "top.iam", "open": True, "active": True,
        "propertySets": {"Design Tracking Properties": {"Part Number": "TOP-%d" % components,
                                                         "Stock Number": "Generated assembly"}},
        "occurrences": [{"name": "part%d:%d" % (i % parts, i), "document": "part%d.ipt" % (i % parts)}
                        for i in range(components)]}]
    for p in range(parts):
        documents.append({"path": "part%d.ipt" % p,
                          "propertySets": {"Design Tracking Properties": {"Part Number": "PART-%03d" % p,
                                                                           "Stock Number": "Part %d" % p}}})
    # The assembly's drawing, printed to PDF beside the assembly's product.
    documents.append({"path": "top.idw", "references": ["top.iam"]})
    return {"application": {"major": 28}, "documents": documents}


if __name__ == "__main__":
    json.dump(assembly(int(sys.argv[1]) if len(sys.argv) > 1 else 12), sys.stdout, indent=1)
