#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does for what it
speaks without the focus moving: a notification that becomes showing (the
screen reader speaks its name). Prints one line per such event,
"notification: <name>", and "ready" once it listens.

Reads commands from its standard input, one a line:
  press <name>   presses the control of the program named so, shown on the
                 screen, through its accessible action, as a screen
                 reader's user does; prints "pressed <name>" or
                 "no control <name>"
"""
import sys

import pyatspi
from gi.repository import GLib


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def on_showing(event):
    if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
        say("notification: " + (event.source.name or ""))


def find(node, name, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if (node.name == name and node.getState().contains(pyatspi.STATE_SHOWING)
                and node.queryAction().nActions > 0):
            return node
    except NotImplementedError:
        pass
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), name, depth + 1)
        if found is not None:
            return found
    return None


def press(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        target = find(app, name)
        if target is not None:
            target.queryAction().doAction(0)
            say("pressed " + name)
            return
    say("no control " + name)


def on_command(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    command, _, argument = line.rstrip("\n").partition(" ")
    if command == "press":
        press(argument)
    return True


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
# A screen reader also listens for name changes, and the toolkit sends them
# only while someone listens: without them the names read back here would be
# the ones cached before.
pyatspi.Registry.registerEventListener(lambda event: None,
                                       "object:property-change:accessible-name")
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
GLib.idle_add(lambda: say("ready") and False)
pyatspi.Registry.start()
