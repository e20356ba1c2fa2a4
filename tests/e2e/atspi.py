#!/usr/bin/python3
"""Reads and presses Tavrin's windows through the accessibility bus, as a screen reader would.

  atspi.py texts         every name and label text of Tavrin's showing windows, one per line
                         (line breaks inside a text as \\n)
  atspi.py press NAME    presses the showing push button or menu item called NAME
  atspi.py choose NAME   selects the showing list item called NAME, as a click on it does
"""
import sys

import pyatspi


def tavrin():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tavrin":
            return app
    return None


def plain(text):
    """A text as a person reads it: without the invisible marks that isolate a name."""
    return (text or "").replace("\u2068", "").replace("\u2069", "")


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def texts(app):
    for node in walk(app):
        if node is app or not showing(node):
            continue
        words = node.name
        if not words and "Text" in pyatspi.listInterfaces(node):
            words = node.queryText().getText(0, -1)
        if words:
            print(words.replace("\n", "\\n"))


def press(app, name):
    for node in walk(app):
        if plain(node.name) == name and showing(node) and node.getRole() in (
            pyatspi.ROLE_PUSH_BUTTON,
            pyatspi.ROLE_MENU_ITEM,
            pyatspi.ROLE_CHECK_MENU_ITEM,
        ):
            node.queryAction().doAction(0)
            return 0
    print(f"no showing button or menu item {name!r}", file=sys.stderr)
    return 1


def choose(app, name):
    for node in walk(app):
        if plain(node.name) == name and showing(node) and node.getRole() == pyatspi.ROLE_LIST_ITEM:
            # Qt 6.4 gives a list no Selection interface; its cells toggle their selection
            # through their one action.
            if "Selection" in pyatspi.listInterfaces(node.parent):
                node.parent.querySelection().selectChild(node.getIndexInParent())
            else:
                node.queryAction().doAction(0)
            return 0
    print(f"no showing list item {name!r}", file=sys.stderr)
    return 1


def main():
    app = tavrin()
    if app is None:
        print("Tavrin is not on the accessibility bus", file=sys.stderr)
        return 1
    if sys.argv[1] == "texts":
        texts(app)
        return 0
    return (choose if sys.argv[1] == "choose" else press)(app, sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
