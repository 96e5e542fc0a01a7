#!/usr/bin/python3
"""Serves the stick of the SoapySDR test module over the network, as SoapySDRServer does on a
small computer in the loft: remote_stick_server.py PORT.

The server announces itself through Avahi and ends when no Avahi daemon answers, so this runs it
with a bus of its own on which a stand-in answers for Avahi. SIGTERM ends the server, the bus
and this script together."""

import os
import signal
import subprocess
import sys

from gi.repository import Gio, GLib

AVAHI = """
<node>
  <interface name="org.freedesktop.Avahi.Server">
    <method name="GetVersionString"><arg direction="out" type="s"/></method>
    <method name="GetAPIVersion"><arg direction="out" type="u"/></method>
    <method name="GetHostName"><arg direction="out" type="s"/></method>
    <method name="GetHostNameFqdn"><arg direction="out" type="s"/></method>
    <method name="GetDomainName"><arg direction="out" type="s"/></method>
    <method name="GetState"><arg direction="out" type="i"/></method>
    <method name="EntryGroupNew"><arg direction="out" type="o"/></method>
  </interface>
  <interface name="org.freedesktop.Avahi.EntryGroup">
    <method name="GetState"><arg direction="out" type="i"/></method>
    <method name="IsEmpty"><arg direction="out" type="b"/></method>
    <method name="AddService">
      <arg type="i"/><arg type="i"/><arg type="u"/><arg type="s"/><arg type="s"/>
      <arg type="s"/><arg type="s"/><arg type="q"/><arg type="aay"/>
    </method>
    <method name="Commit"/>
    <method name="Reset"/>
    <method name="Free"/>
    <signal name="StateChanged"><arg type="i"/><arg type="s"/></signal>
  </interface>
</node>
"""
SERVER_RUNNING = 2
GROUP_ESTABLISHED = 2
GROUP_PATH = "/Client1/EntryGroup1"

ANSWERS = {
    "GetVersionString": GLib.Variant("(s)", ("avahi 0.8",)),
    "GetAPIVersion": GLib.Variant("(u)", (515,)),
    "GetHostName": GLib.Variant("(s)", ("loft",)),
    "GetHostNameFqdn": GLib.Variant("(s)", ("loft.local",)),
    "GetDomainName": GLib.Variant("(s)", ("local",)),
    "EntryGroupNew": GLib.Variant("(o)", (GROUP_PATH,)),
    "IsEmpty": GLib.Variant("(b)", (False,)),
}


def answer(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetState":
        established = interface.endswith("EntryGroup")
        invocation.return_value(
            GLib.Variant("(i)", (GROUP_ESTABLISHED if established else SERVER_RUNNING,)))
    elif method in ANSWERS:
        invocation.return_value(ANSWERS[method])
    else:
        invocation.return_value(None)
        if method == "Commit":
            connection.emit_signal(None, path, interface, "StateChanged",
                                   GLib.Variant("(is)", (GROUP_ESTABLISHED, "")))


def main():
    port = sys.argv[1]
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    connection = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    nodes = Gio.DBusNodeInfo.new_for_xml(AVAHI)
    connection.register_object("/", nodes.lookup_interface("org.freedesktop.Avahi.Server"),
                               answer)
    connection.register_object(GROUP_PATH,
                               nodes.lookup_interface("org.freedesktop.Avahi.EntryGroup"), answer)
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "RequestName",
                         GLib.Variant("(su)", ("org.freedesktop.Avahi", 4)), None,
                         Gio.DBusCallFlags.NONE, -1, None)

    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    server = subprocess.Popen(["SoapySDRServer", "--bind=127.0.0.1:" + port], env=environment)
    loop = GLib.MainLoop()

    def end(*_):
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, end)
    GLib.child_watch_add(GLib.PRIORITY_DEFAULT, server.pid, end)
    loop.run()
    for process in (server, bus):
        if process.poll() is None:
            process.terminate()
            process.wait()
    return server.returncode or 0


if __name__ == "__main__":
    sys.exit(main())
