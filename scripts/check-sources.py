#!/usr/bin/env python3
"""Fails when a .cpp under src/, tests/, bench/ or fuzz/ is named in no CMake list, so a new
source is not left out of the build unnoticed."""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FOLDERS = ("src", "tests", "bench", "fuzz")
SOURCE = re.compile(r"[\w${}/.+-]+\.cpp\b")
# Built by bench/compare_peers.py against peers' sources given on its command line, never by CMake.
UNBUILT = (os.path.join("bench", "anchors"),)


def cmake_files():
    for folder in ("",) + FOLDERS:
        for top, dirs, files in os.walk(os.path.join(ROOT, folder)):
            if folder == "":
                dirs[:] = []  # the top folder alone; the others are walked in turn
            for name in files:
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    yield os.path.join(top, name)


def listed():
    names = set()
    for path in cmake_files():
        here = os.path.dirname(path)
        with open(path, encoding="utf-8") as text:
            for line in text:
                line = line.split("#", 1)[0]
                for token in SOURCE.findall(line):
                    token = (token.replace("${CMAKE_SOURCE_DIR}", ROOT)
                             .replace("${MW_ROOT}", ROOT)
                             .replace("${CMAKE_CURRENT_SOURCE_DIR}", here))
                    names.add(os.path.normpath(os.path.join(here, token)))
    return names


def main():
    names = listed()
    missing = []
    for folder in FOLDERS:
        for top, _, files in os.walk(os.path.join(ROOT, folder)):
            if os.path.relpath(top, ROOT).startswith(UNBUILT):
                continue
            for name in sorted(files):
                path = os.path.join(top, name)
                if name.endswith(".cpp") and path not in names:
                    missing.append(os.path.relpath(path, ROOT))
    for path in missing:
        print(f"{path}: listed in no CMakeLists.txt; add it to its folder's list",
              file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
