#!/usr/bin/env python3
"""Fails when an #include of the program's sources goes up or across the floors.

The folders of src/ in their order, top first; a folder may include its own
headers and those of folders lower in the list, never higher, and never a
sibling on the same floor:

    app
    pdf, ps, preview   (the output formats, and the plan shown instead)
    plan
    impose, input
    sps
    base

    tests/check_includes.py [SRC]    (default: the src/ beside tests/)

Prints each offending line as file:line: and exits with status 1; exits 0
when every include keeps to the order.
"""
import os
import re
import sys

FLOORS = [("app",), ("pdf", "ps", "preview"), ("plan",), ("impose", "input"), ("sps",), ("base",)]
FLOOR_OF = {folder: n for n, floor in enumerate(FLOORS) for folder in floor}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def problems(src):
    found = []
    for root, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if not name.endswith((".h", ".cc")):
                continue
            path = os.path.join(root, name)
            folder = os.path.relpath(root, src).split(os.sep)[0]
            if folder not in FLOOR_OF:
                found.append("%s: folder `%s' has no floor" % (path, folder))
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1).split("/")[0]
                    where = "%s:%d: %s" % (path, number, line.strip())
                    if "/" not in m.group(1) or target not in FLOOR_OF:
                        found.append(where + "  (not a folder of src/)")
                    elif target == folder:
                        continue
                    elif FLOOR_OF[target] < FLOOR_OF[folder]:
                        found.append(where + "  (goes up: %s above %s)" % (target, folder))
                    elif FLOOR_OF[target] == FLOOR_OF[folder]:
                        found.append(where + "  (goes across: %s beside %s)" % (target, folder))
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    if not os.path.isdir(src):
        print("no such folder: " + src)
        return 1
    found = problems(src)
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
