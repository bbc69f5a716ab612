#!/usr/bin/python3
# What a screen reader sees of one running program: its AT-SPI tree, read through the desktop's
# accessibility bus as any assistive technology reads it. Prints one JSON object with the
# program's windows and every object they show (role, name, description, states, value),
# depth first; the subtree of an object that is not showing is left out, as a screen reader's
# own review leaves it out.
#
#   atspiTree.py PID
import json
import sys

import pyatspi


def node(accessible, depth):
    states = accessible.getState()
    entry = {
        "depth": depth,
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
    }
    try:
        value = accessible.queryValue()
        entry["value"] = value.currentValue
        entry["maximum"] = value.maximumValue
    except NotImplementedError:
        pass
    try:
        action = accessible.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    return entry


def walk(accessible, depth, out):
    out.append(node(accessible, depth))
    if not accessible.getState().contains(pyatspi.STATE_SHOWING):
        return
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.get_process_id() != pid:
            continue
        windows = []
        objects = []
        for window in app:
            if window is None:
                continue
            windows.append(node(window, 0))
            walk(window, 0, objects)
        print(json.dumps({"windows": windows, "objects": objects}, ensure_ascii=False))
        return 0
    print(json.dumps({"error": "no application with process %d" % pid}))
    return 1


if __name__ == "__main__":
    sys.exit(main())
