"""Listens on the accessibility bus and writes what a screen reader would hear of one program:
each accessible-name change ("name: <text>") and each value change ("value: <number>") of the
program's objects, a line each, to the file given. "ready" is its first line once the
listeners are registered. Ends when the given file "<out>.stop" appears."""
import os
import sys

import pyatspi
from gi.repository import GLib

out_path = sys.argv[1]
program = sys.argv[2]
out = open(out_path, "a", buffering=1)
seen = set()


def from_program(source):
    try:
        name = source.get_application().name
    except Exception:  # an object that went away meanwhile
        return False
    if name not in seen:
        seen.add(name)
        out.write("application: %s\n" % name)
    return name == program


def on_name(event):
    if from_program(event.source):
        out.write("name: %s\n" % event.source.name)


def on_value(event):
    if from_program(event.source):
        try:
            out.write("value: %g\n" % event.source.queryValue().currentValue)
        except NotImplementedError:
            out.write("value: ?\n")


def check_stop():
    if os.path.exists(out_path + ".stop"):
        pyatspi.Registry.stop()
        return False
    return True


pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
pyatspi.Registry.registerEventListener(on_value, "object:value-changed")
pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
out.write("ready\n")
GLib.timeout_add(100, check_stop)
pyatspi.Registry.start()
