#!/usr/bin/python3
"""Prints the accessibility tree of the application with the given process id, as a screen reader
reads it over the accessibility bus: one JSON object per line of input, asked for with a line
holding the process id. Each node: role, name, states, the attributes the toolkit sets, its text, children."""
import json
import sys

import pyatspi

# Deeper than any view of the page, and a bound on a tree that refers to itself.
MAX_DEPTH = 60


def node(acc, depth):
    try:
        out = {
            'role': acc.getRoleName(),
            'name': acc.name or '',
            'states': sorted(pyatspi.stateToString(s) for s in acc.getState().getStates()),
        }
        attributes = {}
        for pair in acc.getAttributes() or []:
            key, _, value = pair.partition(':')
            attributes[key] = value
        if attributes:
            out['attributes'] = attributes
        # The text a screen reader reads out of a paragraph or a cell, which names none of them.
        try:
            text = acc.queryText()
            out['text'] = text.getText(0, min(text.characterCount, 400))
        except NotImplementedError:
            pass
    except Exception as error:  # an object gone while it was read
        return {'role': 'gone', 'name': '', 'states': [], 'error': str(error)}
    if depth < MAX_DEPTH:
        children = []
        for i in range(acc.childCount):
            try:
                child = acc.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None:
                children.append(node(child, depth + 1))
        out['children'] = children
    return out


def tree(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                apps.append(node(app, 0))
        except Exception:
            continue
    return {'apps': apps, 'desktop': desktop.childCount}


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            answer = tree(int(line))
        except Exception as error:
            answer = {'error': str(error)}
        sys.stdout.write(json.dumps(answer) + '\n')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
