#!/usr/bin/python3
# A file manager on the session bus for the end-to-end tests: it serves
# org.freedesktop.FileManager1 and appends the URIs of each ShowItems call,
# one a line, to RECORD; "ready" on its output once it owns the name.
# Usage: fake_filemanager.py RECORD
import sys

from gi.repository import Gio, GLib

record = sys.argv[1]
INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def called(connection, sender, path, interface, method, parameters, invocation):
    if method == "ShowItems":
        uris, _startup = parameters.unpack()
        with open(record, "a", encoding="utf-8") as out:
            for uri in uris:
                out.write(uri + "\n")
    invocation.return_value(None)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/FileManager1", node.interfaces[0], called, None, None)


def name_acquired(connection, name):
    print("ready", flush=True)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE, bus_acquired,
                 name_acquired, lambda *args: loop.quit())
loop.run()
