#!/usr/bin/python3
"""Reads a running program's windows the way a screen reader does, over AT-SPI.

Usage: accessible-tree.py PROGRAM-NAME SECONDS

Waits at most SECONDS for the application named PROGRAM-NAME to show a window on the
accessibility bus, then writes every object of its windows as one JSON object a line:
"path" (the names from the window down, joined by "/"), "role", "name", "text" (the Text
interface's whole text, or null) and "labelled_by" (the names of the objects that label it).
Exit status 1 when the application did not appear in time.
"""

import json
import sys
import time

import pyatspi


def whole_text(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def labels_of(accessible):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return names


def write_tree(accessible, path):
    here = path + [accessible.name]
    print(json.dumps({"path": "/".join(here), "role": accessible.getRoleName(),
                      "name": accessible.name, "text": whole_text(accessible),
                      "labelled_by": labels_of(accessible)}, ensure_ascii=False))
    for child in accessible:
        if child is not None:
            write_tree(child, here)


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is not None and application.name == name and application.childCount > 0:
            return application
    return None


def main():
    name, seconds = sys.argv[1], float(sys.argv[2])
    deadline = time.monotonic() + seconds
    while True:
        application = find_application(name)
        if application is not None:
            break
        if time.monotonic() >= deadline:
            print(f"accessible-tree.py: no application {name!r} on the bus", file=sys.stderr)
            return 1
        time.sleep(0.2)
    for window in application:
        if window is not None:
            write_tree(window, [])
    return 0


if __name__ == "__main__":
    sys.exit(main())
