#!/usr/bin/env python3
"""Writes the fixture of a generated assembly for a simulated CAD, as a real one is made:

    assembly.py [COMPONENTS [DEPTH [CAD]]] [--cad CAD]   (or the environment's COMPONENTS, DEPTH, CAD)

For the simulated Inventor (CAD "inventor", the default): COMPONENTS distinct parts (12 by
default), each with its Part Number and Stock Number, in an assembly DEPTH levels deep (3 by
default: the top assembly, its sub-assemblies, their parts). Parts are shared out among the
sub-assemblies of the level above them; every seventh part is used twice where it is (a quantity
of 2), and the first part of each sub-assembly is also used by the next one (a part in two bills
of materials). The top assembly has its drawing.

For the simulated Solid Edge ("solidedge") and SolidWorks ("solidworks"): a top assembly of
COMPONENTS part occurrences (10 distinct parts, each used several times when there are more),
each part with its product code and name, and the assembly's drawing. The codes and names are
in the properties each CAD's default mapping reads, so that a save needs no mapping set up:
Solid Edge's Subject and Title; SolidWorks' custom properties "default_code" and
"product_name", a part's code in its configuration's own properties and its name in its file's."""
import json
import math
import os
import sys


def part_path(p):
    return "part%d.ipt" % p


def assembly(components, depth=3):
    components, depth = max(1, components), max(2, depth)
    parts = list(range(components))
    # Sub-assemblies per assembly so that the parts spread evenly over the levels below the top.
    fan_out = max(2, math.ceil(components ** (1.0 / (depth - 1))))
    documents = []

    def make(path, number, name, level, share, active=False):
        doc = {"path": path,
               "propertySets": {"Design Tracking Properties": {"Part Number": number, "Stock Number": name}},
               "occurrences": []}
        if active:
            doc.update({"open": True, "active": True})
        documents.append(doc)
        if level == depth - 1 or len(share) <= 1:
            for p in share:
                uses = 2 if p % 7 == 3 else 1
                for u in range(uses):
                    doc["occurrences"].append({"name": "part%d:%d" % (p, u + 1), "document": part_path(p)})
            return doc
        size = math.ceil(len(share) / fan_out)
        chunks = [share[i:i + size] for i in range(0, len(share), size)]
        for c, chunk in enumerate(chunks):
            sub = "%s-%d" % (path[:-4], c + 1)
            label = sub[len("top-"):]
            made = make(sub + ".iam", "SUB-" + label, "Sub-assembly " + label, level + 1, chunk)
            doc["occurrences"].append({"name": "%s:1" % sub, "document": made["path"]})
            # The next sub-assembly also uses this one's first part.
            if c + 1 < len(chunks) and level + 1 == depth - 1:
                nxt = chunks[c + 1]
                if chunk[0] not in nxt:
                    nxt.append(chunk[0])
        return doc

    make("top.iam", "TOP-%d" % components, "Generated assembly", 1, parts, active=True)
    for p in parts:
        documents.append({"path": part_path(p),
                          "propertySets": {"Design Tracking Properties": {"Part Number": "PART-%04d" % p,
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


def solidworks_assembly(components):
    """The same assembly for the simulated SolidWorks, in the custom properties the SolidWorks
    template's mapping reads: "default_code" the product code, "product_name" its name."""
    parts = max(1, min(10, components))
    documents = [{
        "path": "top.SLDASM", "open": True, "active": True,
        "propertySets": {"Custom": {"default_code": "TOP-%d" % components, "product_name": "Generated assembly"}},
        "configurations": [{"name": "Default"}], "activeConfiguration": "Default",
        "occurrences": [{"name": "part%d-%d" % (i % parts, i + 1), "document": "part%d.SLDPRT" % (i % parts)}
                        for i in range(components)]}]
    for p in range(parts):
        documents.append({"path": "part%d.SLDPRT" % p,
                          "propertySets": {"Custom": {"product_name": "Part %d" % p}},
                          "configurations": [{"name": "Default",
                                              "propertySets": {"Custom": {"default_code": "PART-%03d" % p}}}],
                          "activeConfiguration": "Default"})
    documents.append({"path": "top.SLDDRW", "references": ["top.SLDASM"],
                      "data": {"views": [{"sheet": "Sheet1", "views": [{"name": "Drawing View1", "model": "top.SLDASM",
                                                                          "configuration": "Default"}]}]}})
    return {"application": {"revision": "31.2.0"}, "documents": documents}


if __name__ == "__main__":
    argv = sys.argv[1:]
    cad = os.environ.get("CAD", "inventor")
    if "--cad" in argv:
        at = argv.index("--cad")
        cad = argv[at + 1] if at + 1 < len(argv) else cad
        del argv[at:at + 2]
    words = [a for a in argv if not a.lstrip("-").isdigit()]
    numbers = [a for a in argv if a.lstrip("-").isdigit()]
    if words:
        cad = words[0]
    count = int(numbers[0]) if numbers else int(os.environ.get("COMPONENTS", 12))
    levels = int(numbers[1]) if len(numbers) > 1 else int(os.environ.get("DEPTH", 3))
    makers = {"inventor": lambda: assembly(count, levels), "solidedge": lambda: solidedge_assembly(count),
              "solidworks": lambda: solidworks_assembly(count)}
    if cad not in makers:
        sys.exit("assembly.py: CAD must be one of %s, not %r" % (", ".join(makers), cad))
    json.dump(makers[cad](), sys.stdout, indent=1)
