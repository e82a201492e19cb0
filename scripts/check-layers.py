#!/usr/bin/env python3
"""Fails when a source under src/ includes a header of a folder above its own.

model <- importers, exporters <- the format table; model <- the drawing core; all of them <-
document <- platform <- view <- app. The converter stands on the core alone, without the
desktop document; the Python module and the web page's C API on the core and the converter.
The core includes no Qt header.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SRC = os.path.normpath(os.path.join(ROOT, "src"))

CORE = {"model", "importers", "exporters", "formats", "wireframe", "document"}
# What each folder may include besides itself; a folder not named here is refused.
ALLOWED = {
    "model": set(),
    "importers": {"model"},
    "exporters": {"model"},
    "formats": {"model", "importers", "exporters"},
    "wireframe": {"model"},
    "document": {"model", "importers", "exporters", "formats", "wireframe"},
    "convert": CORE,
    "python": CORE | {"convert"},
    "web": CORE | {"convert"},
    "platform": CORE,
    "view": CORE | {"platform"},
    "app": CORE | {"platform", "view"},
}
# Headers a folder may not include although their layer is allowed: the converter converts
# without the desktop document.
REFUSED = {"convert": {"document/CMeshwrightDoc.h"}}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def folder_of(path):
    """The layer folder a path under src/ belongs to: the longest name of ALLOWED it lies in."""
    rel = os.path.relpath(path, SRC).replace(os.sep, "/")
    best = None
    for name in ALLOWED:
        if rel.startswith(name + "/") and (best is None or len(name) > len(best)):
            best = name
    return best


def main():
    faults = []
    for top, _, files in os.walk(SRC):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(top, name)
            mine = folder_of(path)
            shown = os.path.relpath(path, ROOT)
            if mine is None:
                faults.append(f"{shown}: in a folder of no layer")
                continue
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    if kind == "<":
                        if mine in CORE and re.match(r"Q[A-Za-z]", header):
                            faults.append(f"{shown}:{number}: core includes Qt header <{header}>")
                        continue
                    beside = os.path.normpath(os.path.join(top, header))
                    target = beside if os.path.exists(beside) else os.path.normpath(
                        os.path.join(SRC, header))
                    if os.path.relpath(target, SRC).replace(os.sep, "/") in REFUSED.get(mine, ()):
                        faults.append(f"{shown}:{number}: {mine} includes \"{header}\"")
                        continue
                    theirs = folder_of(target)
                    if theirs is None or (theirs != mine and theirs not in ALLOWED[mine]):
                        faults.append(f"{shown}:{number}: {mine} includes \"{header}\" "
                                      f"from {theirs or 'outside src'}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
