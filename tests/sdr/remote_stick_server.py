#!/usr/bin/python3
"""Serves the stick of the SoapySDR test module over the network, as SoapySDRServer does on a
small computer in the loft: remote_stick_server.py PORT [ADDRESS_FILE].

The server announces itself through Avahi and ends when no Avahi daemon answers, so this runs it
with a bus of its own on which a stand-in answers for Avahi. The stand-in plays the local
network's mDNS too: a client whose system bus is this one (its address written to ADDRESS_FILE)
browses for the services announced and resolves them to 127.0.0.1, as Avahi would on a machine
on the same network. SIGTERM ends the server, the bus and this script together."""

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
    <method name="ServiceBrowserNew">
      <arg type="i"/><arg type="i"/><arg type="s"/><arg type="s"/><arg type="u"/>
      <arg direction="out" type="o"/>
    </method>
    <method name="ServiceBrowserPrepare">
      <arg type="i"/><arg type="i"/><arg type="s"/><arg type="s"/><arg type="u"/>
      <arg direction="out" type="o"/>
    </method>
    <method name="ServiceResolverNew">
      <arg type="i"/><arg type="i"/><arg type="s"/><arg type="s"/><arg type="s"/><arg type="i"/>
      <arg type="u"/><arg direction="out" type="o"/>
    </method>
    <method name="ServiceResolverPrepare">
      <arg type="i"/><arg type="i"/><arg type="s"/><arg type="s"/><arg type="s"/><arg type="i"/>
      <arg type="u"/><arg direction="out" type="o"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Avahi.ServiceBrowser">
    <method name="Start"/>
    <method name="Free"/>
  </interface>
  <interface name="org.freedesktop.Avahi.ServiceResolver">
    <method name="Start"/>
    <method name="Free"/>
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
LOOPBACK_INTERFACE = 1
IPV4 = 0

ANSWERS = {
    "GetVersionString": GLib.Variant("(s)", ("avahi 0.8",)),
    "GetAPIVersion": GLib.Variant("(u)", (515,)),
    "GetHostName": GLib.Variant("(s)", ("loft",)),
    "GetHostNameFqdn": GLib.Variant("(s)", ("loft.local",)),
    "GetDomainName": GLib.Variant("(s)", ("local",)),
    "EntryGroupNew": GLib.Variant("(o)", (GROUP_PATH,)),
    "IsEmpty": GLib.Variant("(b)", (False,)),
}


class Network:
    """The services the server announced, and the browsers and resolvers that look for them."""

    def __init__(self, connection, nodes):
        self.connection = connection
        self.nodes = nodes
        self.services = []  # (name, type, domain, port, txt) of each AddService
        self.lookups = 0
        self.registrations = []

    def answer(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "GetState":
            established = interface.endswith("EntryGroup")
            invocation.return_value(
                GLib.Variant("(i)", (GROUP_ESTABLISHED if established else SERVER_RUNNING,)))
        elif method in ANSWERS:
            invocation.return_value(ANSWERS[method])
        elif method.startswith("ServiceBrowser") or method.startswith("ServiceResolver"):
            invocation.return_value(GLib.Variant("(o)", (self.look(sender, method, parameters),)))
        else:
            invocation.return_value(None)
            if method == "AddService":
                _, _, _, name, kind, domain, _, port, txt = parameters.unpack()
                self.services.append((name, kind, domain or "local", port, txt))
            if method == "Commit":
                connection.emit_signal(None, path, interface, "StateChanged",
                                       GLib.Variant("(is)", (GROUP_ESTABLISHED, "")))

    def look(self, client, method, parameters):
        """A browser or resolver object; what it finds is told to the client alone, as Avahi
        does, once it can hear it: at Start after Prepare, else right after this call returns."""
        self.lookups += 1
        browser = method.startswith("ServiceBrowser")
        kind = "ServiceBrowser" if browser else "ServiceResolver"
        path = "/Client1/%s%d" % (kind, self.lookups)
        interface = "org.freedesktop.Avahi." + kind
        args = parameters.unpack()

        def tell():
            for signal, values in (self.browsed(args) if browser else self.resolved(args)):
                self.connection.emit_signal(client, path, interface, signal, values)
            return GLib.SOURCE_REMOVE

        def control(connection, sender, path, interface, method, parameters, invocation):
            invocation.return_value(None)
            if method == "Start":
                GLib.idle_add(tell)

        self.registrations.append(
            self.connection.register_object(path, self.nodes.lookup_interface(interface), control))
        if method.endswith("New"):
            GLib.idle_add(tell)
        return path

    def browsed(self, args):
        _, _, wanted, _, _ = args
        for name, kind, domain, _, _ in self.services:
            if kind == wanted:
                yield "ItemNew", GLib.Variant("(iisssu)", (LOOPBACK_INTERFACE, IPV4, name, kind,
                                                            domain, 0))
        yield "AllForNow", None
        yield "CacheExhausted", None

    def resolved(self, args):
        _, _, wanted, kind, _, _, _ = args
        for name, service_kind, domain, port, txt in self.services:
            if name == wanted and service_kind == kind:
                yield "Found", GLib.Variant("(iissssisqaayu)", (
                    LOOPBACK_INTERFACE, IPV4, name, kind, domain, "loft.local", IPV4,
                    "127.0.0.1", port, txt, 0))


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
    network = Network(connection, nodes)
    connection.register_object("/", nodes.lookup_interface("org.freedesktop.Avahi.Server"),
                               network.answer)
    connection.register_object(GROUP_PATH,
                               nodes.lookup_interface("org.freedesktop.Avahi.EntryGroup"),
                               network.answer)
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "RequestName",
                         GLib.Variant("(su)", ("org.freedesktop.Avahi", 4)), None,
                         Gio.DBusCallFlags.NONE, -1, None)

    if len(sys.argv) > 2:
        with open(sys.argv[2] + ".part", "w") as announced:
            announced.write(address)
        os.rename(sys.argv[2] + ".part", sys.argv[2])
    # Only the test module, whose stand-ins for a sound card and a network search are served too.
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, SOAPY_SDR_ROOT="/nonexistent")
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
