#!/usr/bin/env python3
"""Writes the simulated CAD's fixture of a generated assembly: a top assembly of `components`
part occurrences (10 distinct parts, each used several times when there are more), each part
with its part number and description, and the assembly's drawing.

    assembly.py [components] [--cad inventor|solidworks]
"""
import json
import sys


def inventor_assembly(components):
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


def solidworks_assembly(components):
    parts = max(1, min(10, components))
    documents = [{
        "path": "top.SLDASM", "open": True, "active": True,
        "propertySets": {"Custom": {"PartNumber": "TOP-%d" % components, "Description": "Generated assembly"}},
        "configurations": [{"name": "Default"}], "activeConfiguration": "Default",
        "occurrences": [{"name": "part%d-%d" % (i % parts, i + 1), "document": "part%d.SLDPRT" % (i % parts)}
                        for i in range(components)]}]
    for p in range(parts):
        documents.append({"path": "part%d.SLDPRT" % p,
                          "propertySets": {"Custom": {"PartNumber": "PART-%03d" % p, "Description": "Part %d" % p}}})
    documents.append({"path": "top.SLDDRW", "references": ["top.SLDASM"],
                      "data": {"views": [{"sheet": "Sheet1", "views": [{"name": "Drawing View1", "model": "top.SLDASM",
                                                                          "configuration": "Default"}]}]}})
    return {"application": {"revision": "31.2.0"}, "documents": documents}


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    cad = "solidworks" if "--cad" in sys.argv and sys.argv[sys.argv.index("--cad") + 1] == "solidworks" else "inventor"
    args = [a for a in args if a not in ("inventor", "solidworks")]
    count = int(args[0]) if args else 12
    json.dump(solidworks_assembly(count) if cad == "solidworks" else inventor_assembly(count), sys.stdout, indent=1)
