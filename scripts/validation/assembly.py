#!/usr/bin/env python3
"""Writes the fixture of a generated assembly for a simulated CAD: a top assembly of
`components` part occurrences (10 distinct parts, each used several times when there are more),
each part with its product code and name, and the assembly's drawing.

    assembly.py [COMPONENTS] [inventor|solidedge]"""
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


def solidedge_assembly(components):
    """The same assembly for the simulated Solid Edge: Subject is the product code and Title its
    name (the Solid Edge template's mapping)."""
    parts = max(1, min(10, components))
    documents = [{
        "path": "top.asm", "open": True, "active": True,
        "propertySets": {"SummaryInformation": {"Subject": "TOP-%d" % components, "Title": "Generated assembly"}},
        "occurrences": [{"name": "part%d.par:%d" % (i % parts, i), "document": "part%d.par" % (i % parts)}
                        for i in range(components)]}]
    for p in range(parts):
        documents.append({"path": "part%d.par" % p,
                          "propertySets": {"SummaryInformation": {"Subject": "PART-%03d" % p, "Title": "Part %d" % p}}})
    documents.append({"path": "top.dft", "references": ["top.asm"],
                      "data": {"sheets": [{"name": "Sheet1", "views": [{"model": "top.asm"}]}]}})
    return {"application": {"version": "220.00.00.004"}, "documents": documents}


if __name__ == "__main__":
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    cad = sys.argv[2] if len(sys.argv) > 2 else "inventor"
    json.dump(solidedge_assembly(count) if cad == "solidedge" else assembly(count), sys.stdout, indent=1)
